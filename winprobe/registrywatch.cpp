/* SPDX-License-Identifier: ISC */
#include "registrywatch.h"

#include <windows.h>

namespace {

constexpr DWORD kChanges
    = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

const HKEY kRoots[] = {HKEY_LOCAL_MACHINE, HKEY_USERS};

bool watch(HKEY root, HANDLE event)
{
    return ResetEvent(event) && RegNotifyChangeKeyValue(root, TRUE, kChanges, event, TRUE) == ERROR_SUCCESS;
}

bool say(const char *text, DWORD size)
{
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, nullptr) && written == size;
}

} // namespace

int watchRegistry()
{
    HANDLE events[2] = {};
    for (int i = 0; i < 2; ++i) {
        events[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!events[i] || !watch(kRoots[i], events[i]))
            return 1;
    }
    if (!say("armed\n", 6))
        return 1;
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1) {
        if (byte != '\n')
            continue;
        const bool changed = WaitForMultipleObjects(2, events, FALSE, 0) != WAIT_TIMEOUT;
        for (int i = 0; changed && i < 2; ++i) {
            if (!watch(kRoots[i], events[i]))
                return 1;
        }
        if (!(changed ? say("changed\n", 8) : say("same\n", 5)))
            return 1;
    }
    return 0;
}
