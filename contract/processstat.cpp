#include "processstat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ombrel {

ProcessStat readProcessStat(pid_t pid)
{
    ProcessStat stat;
    char file[64];
    std::snprintf(file, sizeof file, "/proc/%ld/stat", long(pid));
    char fields[512] = {};
    FILE *in = std::fopen(file, "re");
    const size_t n = in ? std::fread(fields, 1, sizeof fields - 1, in) : 0;
    if (in)
        std::fclose(in);
    // The name may hold spaces and brackets: the fields follow its last ')'.
    const char *end = n > 0 ? std::strrchr(fields, ')') : nullptr;
    if (!end || end[1] != ' ' || !end[2])
        return stat;
    stat.read = true;
    stat.state = end[2];
    stat.parent = end[3] == ' ' ? pid_t(std::atol(end + 4)) : 0;
    return stat;
}

} // namespace ombrel
