/* SPDX-License-Identifier: ISC */
#pragma once

// Shared system libraries that plug-ins commonly link (X11, GL, fonts and
// images, FFTW, sound files), mapped once in the scan server before it
// forks its scans: a scan then pays only for the plug-in's own code, not
// for mapping, relocating and initialising the same system code again in
// every child. Only files of the system's own library folders that root
// alone can change are ever loaded; never a plug-in's file, never one from
// a folder a plug-in lives in or a user can write.

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// The libraries looked for, by the name plug-ins link them by (their
// soname). A fixed list, not what the plug-ins of a run name: what the
// server loads must not depend on a plug-in's file.
const QList<QByteArray> &commonPluginLibraries();

// The folders the system's dynamic loader takes its own libraries from for
// this build's word size (Debian: /usr/lib/<multiarch>, /lib/<multiarch>,
// /usr/lib, /lib).
QList<QByteArray> systemLibraryFolders();

// The folders the loader looks in for a name, in its order: those its
// configuration names (where a library built locally may shadow the
// system's), then `system`.
QList<QByteArray> loaderSearchOrder(const QList<QByteArray> &system);

// The owners root's files may show with in a user namespace whose map
// (/proc/self/uid_map) is `uidMap`, for a process whose own id there is
// `self`, where ids the map leaves out show as `unmapped`: 0 in the first
// namespace; else `unmapped` (root is not mapped: a user's sandbox), and
// the id the parent's root is mapped to, unless that is the user's own.
QList<uid_t> rootOwnersFrom(const QByteArray &uidMap, uid_t self, uid_t unmapped);

// Whether `path` and every folder above it can be changed by root alone:
// owned by root (or, in a user namespace that does not map root, by an
// owner from outside it) and writable by neither group nor others. False,
// with *why said, otherwise.
bool onlyRootMayChange(const QByteArray &path, QByteArray *why);

// The file the loader would take for `soname`: the first of this word
// size in `searched`, as its real path, if that lies in one of `system`
// and only root may change it; empty, with *why said, otherwise.
QByteArray trustedLibrary(const QByteArray &soname, const QList<QByteArray> &searched, const QList<QByteArray> &system,
                          QByteArray *why);

// Whether the dynamic loader would take the preloaded libraries' own
// dependencies from the system's folders only: not when LD_LIBRARY_PATH or
// LD_PRELOAD point it elsewhere.
bool loaderSearchesSystemOnly();

// What a preload did: the files loaded, and each library left out with why.
struct Preload
{
    QList<QByteArray> loaded;
    QList<QByteArray> skipped;
};

// Loads each trusted library of `sonames`, resolving its symbols now
// (RTLD_NOW) and keeping them out of the global scope (RTLD_LOCAL), so
// that a plug-in's own symbols resolve as they would without the preload;
// never unloaded. Their ELF constructors run here, once.
Preload preloadSystemLibraries(const QList<QByteArray> &sonames, const QList<QByteArray> &searched,
                               const QList<QByteArray> &system);

// The server's preload: the common libraries from the system's folders,
// nothing where the loader's environment points elsewhere.
Preload preloadCommonLibraries();
