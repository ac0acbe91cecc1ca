/* SPDX-License-Identifier: ISC */
#include "standby.h"

#include <windows.h>

#include <cstring>

bool waitForScan(StandbyRequest *scan)
{
    const std::string ready = std::string(kStandbyReady) + '\n';
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_ERROR_HANDLE), ready.data(), DWORD(ready.size()), &written, nullptr)
        || written != DWORD(ready.size()))
        return false;
    std::string input;
    char buffer[4096];
    DWORD read = 0;
    // A path is at most some thousand bytes: a longer input is no scan.
    while (input.size() < 65536 && ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr)
           && read > 0)
        input.append(buffer, read);
    std::string *fields[] = {&scan->format, &scan->path, &scan->descriptionFile};
    std::size_t start = 0;
    for (std::string *field : fields) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string::npos)
            return false;
        *field = input.substr(start, end - start);
        start = end + 1;
    }
    return start == input.size() && !scan->path.empty();
}
