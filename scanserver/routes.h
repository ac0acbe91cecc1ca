/* SPDX-License-Identifier: ISC */
#pragma once

#include "scanserver/serverroute.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class Reaper;
class SyscallFilter;

// The routes this server knows (routes.cpp), by name, each made with the
// server and kept while it runs.
class ServerRoutes
{
public:
    // `inSandbox`: the server is the init of a sandbox's PID namespace.
    ServerRoutes(bool inSandbox, const QByteArray &storeBase, const SyscallFilter &filter);
    ~ServerRoutes();

    // The route of that name; null where this server knows none (no route
    // at all included).
    ServerRoute *find(const QString &name) const;

    // What every route keeps running between scans.
    std::vector<pid_t> kept() const;
    // After every scan: whether every route's kept processes are as they
    // were; where one's are not, every route's are to be ended (end()).
    bool unchanged(const Reaper &reaper);
    void end();

private:
    std::vector<std::pair<QString, std::unique_ptr<ServerRoute>>> m_routes;
};

// Why a scan (or a boot) through `name` is not run: the scan server knows
// no such route (a launcher of another build).
QByteArray unknownRoute(const QString &name);

// The server's argument (after --namespace-init) that starts it ahead for
// the one scan of a route whose scanner maps none of the libraries other
// scans share (systemlibraries.h), as the launcher writes it.
const char *standbyArgument();
