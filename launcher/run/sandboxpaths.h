/* SPDX-License-Identifier: ISC */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// A symbolic link met on the way to a path: where it lies (every folder
// above it real) and what it says, as it says it (relative or not).
struct PathLink
{
    QString location;
    QString target;
    bool operator==(const PathLink &other) const { return location == other.location && target == other.target; }
};

// A path followed one name at a time, as the kernel follows it.
struct PathWalk
{
    QString real;          // where it leads, every link resolved; empty when it leads nowhere
    QList<PathLink> links; // the links met on the way, in order
    QStringList left;      // real folders a ".." went up from: the path passes through them
    QString problem;       // when `real` is empty: why
};

// Follows `path` (relative ones from the working folder) to what it names.
// Ends at a missing name, an unreadable folder or a link loop, with the
// cause: it never hangs.
PathWalk walkPath(const QString &path);

// What a sandbox binds and makes so that paths reach inside what they
// reach outside. bwrap cannot bind onto a link, so only real folders are
// bound, each once, none inside another or inside the system's own
// mounts; a path reached through links works inside because each link on
// its way is either inside a bound folder already or made again where it
// lies.
struct SandboxBinds
{
    QStringList folders;   // real folders (or files) to bind read-only, shortest first
    QStringList made;      // folders to make (empty) where none is bound: a ".." goes up from them
    QList<PathLink> links; // links to make, after every mount
};

// `folders` are bound themselves, `files` by the folder that really holds
// them, but for a file whose folder holds one of `privateFolders` (the
// sandbox's empty home, /tmp, ...), which is bound alone, so that those
// stay private; all stay reachable by the paths given. `system` names what
// the sandbox mounts anyway (/usr, /etc, ...). A path that leads nowhere
// is left out: its scan fails on its own.
SandboxBinds sandboxBinds(const QStringList &folders, const QStringList &files, const QStringList &system,
                          const QStringList &privateFolders = {});

} // namespace ombrel
