/* SPDX-License-Identifier: ISC */
#include "processstat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace ombrel {

ProcessStat readProcessStat(pid_t pid)
{
    char file[64];
    std::snprintf(file, sizeof file, "/proc/%ld/stat", long(pid));
    char fields[512] = {};
    FILE *in = std::fopen(file, "re");
    const size_t n = in ? std::fread(fields, 1, sizeof fields - 1, in) : 0;
    if (in)
        std::fclose(in);
    return parseProcessStat(fields, n);
}

ProcessStat parseProcessStat(const char *fields, size_t size)
{
    ProcessStat stat;
    // The name may hold spaces and brackets: the fields follow its last ')'.
    const char *end = nullptr;
    for (size_t i = 0; i < size; ++i) {
        if (fields[i] == ')')
            end = fields + i;
    }
    const size_t after = end ? size - size_t(end - fields) : 0; // bytes from the ')' on
    if (after < 3 || end[1] != ' ')
        return stat;
    stat.read = true;
    stat.state = end[2];
    if (after > 4 && end[3] == ' ') {
        long parent = 0;
        for (size_t i = 4; i < after && end[i] >= '0' && end[i] <= '9'; ++i)
            parent = parent * 10 + (end[i] - '0');
        stat.parent = pid_t(parent);
    }
    return stat;
}

std::vector<pid_t> otherProcesses()
{
    std::vector<pid_t> pids;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return pids;
    const pid_t self = ::getpid();
    while (const struct dirent *entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atol(entry->d_name));
        if (pid > 0 && pid != self)
            pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
}

} // namespace ombrel
