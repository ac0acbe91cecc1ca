/* SPDX-License-Identifier: ISC */
#include "launcher/run/sandboxpaths.h"

#include "launcher/core/systemerror.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// As many links as the kernel follows on one path before it calls it a loop.
constexpr int kMaxLinks = 40;

QString readLink(const QByteArray &path, int *error)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (size < 0) {
        *error = errno;
        return QString();
    }
    return QFile::decodeName(target.left(int(size)));
}

QString parentOf(const QString &real)
{
    const int slash = real.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : real.left(slash);
}

bool inside(const QString &path, const QString &folder)
{
    return path == folder || folder == QLatin1String("/")
        || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

bool insideAny(const QString &path, const QStringList &folders)
{
    return std::any_of(folders.begin(), folders.end(), [&path](const QString &folder) { return inside(path, folder); });
}

} // namespace

PathWalk walkPath(const QString &path)
{
    PathWalk walk;
    QStringList pending
        = (QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path).split(QLatin1Char('/'));
    QString real; // "" is the root
    int followed = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!real.isEmpty())
                walk.left << real;
            real = parentOf(real.isEmpty() ? QStringLiteral("/") : real);
            if (real == QLatin1String("/"))
                real.clear();
            continue;
        }
        const QString next = real + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(next);
        struct stat info = {};
        if (::lstat(encoded.constData(), &info) != 0) {
            walk.problem = QStringLiteral("%1: %2").arg(next, systemError(errno));
            return walk;
        }
        if (!S_ISLNK(info.st_mode)) {
            real = next;
            continue;
        }
        if (++followed > kMaxLinks) {
            walk.problem = QStringLiteral("%1: more than %2 links on the way (a loop)").arg(path).arg(kMaxLinks);
            return walk;
        }
        int error = 0;
        const QString target = readLink(encoded, &error);
        if (error != 0) {
            walk.problem = QStringLiteral("%1: %2").arg(next, systemError(error));
            return walk;
        }
        walk.links.append({next, target});
        if (target.startsWith(QLatin1Char('/')))
            real.clear();
        pending = target.split(QLatin1Char('/')) + pending;
    }
    walk.real = real.isEmpty() ? QStringLiteral("/") : real;
    return walk;
}

SandboxBinds sandboxBinds(const QStringList &folders, const QStringList &files, const QStringList &system,
                          const QStringList &privateFolders)
{
    QSet<QString> real;
    QSet<QString> left;
    QList<PathLink> links;
    const auto reach = [&](const QString &path, bool holder) {
        const PathWalk walk = walkPath(path);
        if (walk.real.isEmpty())
            return;
        // A file right in the home (or a bundle that is ~/.lv2 itself) is
        // bound alone: its folder would bring the user's files over the
        // private home, and the scans' stores with it.
        const QString folder = parentOf(walk.real);
        const bool covers = std::any_of(privateFolders.begin(), privateFolders.end(),
                                        [&folder](const QString &mount) { return inside(mount, folder); });
        real.insert(holder && !covers ? folder : walk.real);
        links << walk.links;
        for (const QString &passed : walk.left)
            left.insert(passed);
    };
    for (const QString &folder : folders)
        reach(folder, false);
    for (const QString &file : files)
        reach(file, true);

    SandboxBinds binds;
    QStringList sorted(real.begin(), real.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    for (const QString &folder : sorted) {
        // The root is never bound whole: it would bring the user's files.
        if (folder != QLatin1String("/") && !insideAny(folder, system) && !insideAny(folder, binds.folders))
            binds.folders << folder;
    }
    // A folder a path goes up from must be there for the path to lead on.
    for (const QString &folder : left) {
        if (!insideAny(folder, system) && !insideAny(folder, binds.folders))
            binds.made << folder;
    }
    std::sort(binds.made.begin(), binds.made.end());
    // A link inside what is bound comes with it; the others are made.
    QSet<QString> made;
    for (const PathLink &link : links) {
        if (insideAny(link.location, system) || insideAny(link.location, binds.folders) || made.contains(link.location))
            continue;
        made.insert(link.location);
        binds.links << link;
    }
    return binds;
}

} // namespace ombrel
