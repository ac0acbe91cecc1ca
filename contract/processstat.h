/* SPDX-License-Identifier: ISC */
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace ombrel {

// A process as /proc/<pid>/stat shows it now: what the launcher and the
// scan server (its reaper and Wine's kept session) all read when they wait
// for a scan's processes to end or ask whether one still runs.
struct ProcessStat
{
    bool read = false; // false: gone, or no such file (not Linux)
    char state = 0;    // 'R', 'S', 'D', 'Z' (a zombie), 'X' (dead, being reaped), ...
    pid_t parent = 0;

    // It runs nothing any more: gone, a zombie, or dead.
    bool ended() const { return !read || state == 'Z' || state == 'X'; }
};

ProcessStat readProcessStat(pid_t pid);

// What the text of a /proc/<pid>/stat file says (`size` bytes of it); apart
// from the read so the states the kernel shows only for an instant are
// tested too. Not read (`read` false) when the text is cut before the state.
ProcessStat parseProcessStat(const char *fields, size_t size);

// Every process /proc lists (of this PID namespace), but the caller itself.
std::vector<pid_t> otherProcesses();

} // namespace ombrel
