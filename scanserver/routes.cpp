/* SPDX-License-Identifier: ISC */
#include "scanserver/routes.h"

#include "scanserver/wine/wineroute.h"

namespace {

template <class Route>
std::unique_ptr<ServerRoute> make(bool inSandbox, const QByteArray &storeBase, const SyscallFilter &filter)
{
    return std::make_unique<Route>(inSandbox, storeBase, filter);
}

// The routes, by the name a ScanFrame gives: a route is a folder and a row.
const struct
{
    const char *name;
    std::unique_ptr<ServerRoute> (*make)(bool, const QByteArray &, const SyscallFilter &);
} kRoutes[] = {
    {WineRoute::kName, make<WineRoute>},
};

} // namespace

ServerRoutes::ServerRoutes(bool inSandbox, const QByteArray &storeBase, const SyscallFilter &filter)
{
    for (const auto &row : kRoutes)
        m_routes.emplace_back(QString::fromLatin1(row.name), row.make(inSandbox, storeBase, filter));
}

ServerRoutes::~ServerRoutes() = default;

ServerRoute *ServerRoutes::find(const QString &name) const
{
    for (const auto &[its, route] : m_routes) {
        if (its == name)
            return route.get();
    }
    return nullptr;
}

std::vector<pid_t> ServerRoutes::kept() const
{
    std::vector<pid_t> all;
    for (const auto &[name, route] : m_routes) {
        const std::vector<pid_t> its = route->kept();
        all.insert(all.end(), its.begin(), its.end());
    }
    return all;
}

bool ServerRoutes::unchanged(const Reaper &reaper)
{
    bool all = true;
    for (const auto &[name, route] : m_routes)
        all = route->unchanged(reaper) && all;
    return all;
}

void ServerRoutes::end()
{
    for (const auto &[name, route] : m_routes)
        route->end();
}

QByteArray unknownRoute(const QString &name)
{
    return "the scan server does not know the route \"" + name.toUtf8() + '"';
}

const char *standbyArgument()
{
    return WineRoute::kStandbyArgument;
}
