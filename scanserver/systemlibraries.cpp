/* SPDX-License-Identifier: ISC */
#include "systemlibraries.h"

#include "contract/installedlayout.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray realPath(const QByteArray &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The owners root's files show with here (rootOwnersFrom), from this
// process's user namespace.
QList<uid_t> rootOwnersHere()
{
    QFile map(QStringLiteral("/proc/self/uid_map"));
    QFile overflow(QStringLiteral("/proc/sys/kernel/overflowuid"));
    bool ok = false;
    const uid_t unmapped = overflow.open(QIODevice::ReadOnly) ? uid_t(overflow.readAll().trimmed().toUInt(&ok)) : 0;
    return rootOwnersFrom(map.open(QIODevice::ReadOnly) ? map.readAll() : QByteArray("0 0 4294967295"), ::geteuid(),
                          ok ? unmapped : 65534);
}

// The bytes of an ELF header that say whose code a file holds: its word
// size, byte order and machine.
QByteArray elfKind(const QByteArray &file)
{
    QFile in(QFile::decodeName(file));
    const QByteArray header = in.open(QIODevice::ReadOnly) ? in.read(20) : QByteArray();
    return header.size() == 20
            && header.startsWith("\x7f"
                                 "ELF")
        ? header.mid(4, 2) + header.mid(18, 2)
        : QByteArray();
}

} // namespace

const QList<QByteArray> &commonPluginLibraries()
{
    // What the VST 2, VST 3 and CLAP plug-ins of Debian's packages link,
    // directly or through a shared library of their own (LSP's), and what
    // those pull in. Their dependencies come along.
    static const QList<QByteArray> names = {
        "libX11.so.6",   "libXext.so.6", "libXrandr.so.2", "libXrender.so.1",  "libXcursor.so.1",    "libXfixes.so.3",
        "libxcb.so.1",   "libGL.so.1",   "libcairo.so.2",  "libfreetype.so.6", "libfontconfig.so.1", "libpng16.so.16",
        "libjpeg.so.62", "libz.so.1",    "libfftw3f.so.3", "libfftw3.so.3",    "libsamplerate.so.0", "libsndfile.so.1",
    };
    return names;
}

QList<QByteArray> systemLibraryFolders()
{
    const QByteArray architecture = ombrel::layout::kLibraryArchitecture;
    QList<QByteArray> folders;
    if (!architecture.isEmpty())
        folders << "/usr/lib/" + architecture << "/lib/" + architecture;
    return folders << "/usr/lib"
                   << "/lib";
}

QList<QByteArray> loaderSearchOrder(const QList<QByteArray> &system)
{
    QList<QByteArray> folders;
    const QDir configuration(QStringLiteral("/etc/ld.so.conf.d"));
    const QStringList files = configuration.entryList(QStringList{QStringLiteral("*.conf")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(configuration.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArray folder = line.trimmed();
            if (folder.startsWith('/') && !folders.contains(folder))
                folders << folder;
        }
    }
    for (const QByteArray &folder : system) {
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QList<uid_t> rootOwnersFrom(const QByteArray &uidMap, uid_t self, uid_t unmapped)
{
    QList<uid_t> owners;
    bool initial = false;
    for (const QByteArray &line : uidMap.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 3)
            continue;
        initial = initial || (words.at(0) == "0" && words.at(1) == "0" && words.at(2) == "4294967295");
        // Who the parent's root is here; the user's own id never passes,
        // but for root itself. (Where the parent is not the first
        // namespace, its root may be a user: the system's folders are then
        // bound read-only, as in the sandbox, or the user is root there.)
        const uid_t inside = uid_t(words.at(0).toULongLong());
        if (words.at(1) == "0" && (inside == 0 || inside != self))
            owners << inside;
    }
    // Every owner the namespace does not map shows as one: root among them.
    if (!initial)
        owners << unmapped;
    return owners;
}

bool onlyRootMayChange(const QByteArray &path, QByteArray *why)
{
    static const QList<uid_t> root = rootOwnersHere();
    // Up to the top folder: "/" itself is the system's, or in a sandbox
    // the one made for this server before any plug-in ran.
    for (QByteArray at = path; at != "/"; at = folderOf(at)) {
        struct stat info = {};
        if (::lstat(at.constData(), &info) != 0) {
            *why = at + ": " + QByteArray(std::strerror(errno));
            return false;
        }
        if (!root.contains(info.st_uid)) {
            *why = at + " is not root's";
            return false;
        }
        if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH))) {
            *why = at + " may be changed by others than root";
            return false;
        }
    }
    return path.startsWith('/');
}

QByteArray trustedLibrary(const QByteArray &soname, const QList<QByteArray> &searched, const QList<QByteArray> &system,
                          QByteArray *why)
{
    QList<QByteArray> realFolders;
    for (const QByteArray &folder : system)
        realFolders << realPath(folder);
    static const QByteArray ownKind = elfKind("/proc/self/exe");
    for (const QByteArray &folder : searched) {
        const QByteArray candidate = folder + '/' + soname;
        // The loader passes over what another word size's folder holds.
        if (::access(candidate.constData(), F_OK) != 0 || elfKind(candidate) != ownKind)
            continue;
        const QByteArray file = realPath(candidate);
        struct stat info = {};
        if (file.isEmpty() || ::stat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            *why = candidate + " is no file";
            return QByteArray();
        }
        // The loader takes the first it finds; a shadowing one elsewhere is not the system's.
        if (!realFolders.contains(folderOf(file))) {
            *why = candidate + " lies outside the system's library folders";
            return QByteArray();
        }
        return onlyRootMayChange(file, why) ? file : QByteArray();
    }
    *why = soname + " is not installed";
    return QByteArray();
}

bool loaderSearchesSystemOnly()
{
    return qEnvironmentVariableIsEmpty("LD_LIBRARY_PATH") && qEnvironmentVariableIsEmpty("LD_PRELOAD");
}

Preload preloadSystemLibraries(const QList<QByteArray> &sonames, const QList<QByteArray> &searched,
                               const QList<QByteArray> &system)
{
    Preload preload;
    for (const QByteArray &soname : sonames) {
        QByteArray why;
        const QByteArray file = trustedLibrary(soname, searched, system, &why);
        if (file.isEmpty()) {
            preload.skipped << why;
        } else if (::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL)) {
            preload.loaded << file;
        } else {
            const char *error = ::dlerror();
            preload.skipped << file + ": " + (error ? error : "cannot be loaded");
        }
    }
    return preload;
}

Preload preloadCommonLibraries()
{
    if (!loaderSearchesSystemOnly())
        return Preload();
    const QList<QByteArray> system = systemLibraryFolders();
    return preloadSystemLibraries(commonPluginLibraries(), loaderSearchOrder(system), system);
}
