#pragma once

#include <sys/types.h>

namespace ombrel {

// A process as /proc/<pid>/stat shows it now: what the launcher and the
// scan server both read when they wait for a scan's processes to end.
struct ProcessStat
{
    bool read = false; // false: gone, or no such file (not Linux)
    char state = 0;    // 'R', 'S', 'D', 'Z' (a zombie), 'X' (dead, being reaped), ...
    pid_t parent = 0;

    // It runs nothing any more: gone, a zombie, or dead.
    bool ended() const { return !read || state == 'Z' || state == 'X'; }
};

ProcessStat readProcessStat(pid_t pid);

} // namespace ombrel
