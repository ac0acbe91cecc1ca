/* SPDX-License-Identifier: ISC */
#include "sandboxsetup.h"

#include <climits>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nftw() passes no context to its callback; the server is single-threaded.
SandboxSetup *g_setup = nullptr;

std::string linkTarget(const char *path)
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path, target, sizeof target);
    return size < 0 ? std::string() : std::string(target, size_t(size));
}

int recordEntry(const char *path, const struct stat *, int type, struct FTW *at)
{
    if (at->level == 0)
        return 0; // the folder itself: a mount point
    if (type == FTW_D)
        g_setup->folders.emplace_back(path);
    else if (type == FTW_SL)
        g_setup->links.emplace_back(path, linkTarget(path));
    return 0;
}

} // namespace

SandboxSetup recordSetup(const QByteArray &folder)
{
    SandboxSetup setup;
    g_setup = &setup;
    ::nftw(folder.constData(), recordEntry, 16, FTW_PHYS | FTW_MOUNT);
    g_setup = nullptr;
    return setup;
}

void restoreSetup(const SandboxSetup &setup)
{
    for (const std::string &folder : setup.folders)
        ::mkdir(folder.c_str(), 0755);
    for (const auto &[location, target] : setup.links) {
        if (linkTarget(location.c_str()) == target)
            continue;
        ::unlink(location.c_str());
        [[maybe_unused]] const int made = ::symlink(target.c_str(), location.c_str());
    }
}
