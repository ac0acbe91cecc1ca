/* SPDX-License-Identifier: ISC */
/* A Windows library for the launcher's Windows route, built with MinGW in
 * variants: ENTRY_VST2, ENTRY_VST3 or ENTRY_CLAP picks the entry point it
 * exports; WRITES_PREFIX writes to drive C, the prefix's folder and the
 * registry when loaded;
 * LEAVES_PROCESS starts a Windows process that outlives the scan; CRASHES
 * writes through a null pointer; REFUSES_MARKED refuses to load where
 * WRITES_PREFIX's registry key or file is seen; KILLS_ALL ends every process
 * it can see, Windows (those its wineserver knows) and Linux (kill(-1)),
 * but only inside a PID namespace of its own; EATS_MEMORY commits and
 * touches memory 16 MiB at a time, up to 4 GiB, and crashes when refused. */
#include <stdint.h>
#include <string.h>
#include <windows.h>
#if defined(KILLS_ALL)
#include <tlhelp32.h>
#endif

#if defined(WRITES_PREFIX) || defined(REFUSES_MARKED)
/* A file in the prefix's own folder, beside its registry files. */
static int prefixFile(char *path, DWORD size)
{
    const char name[] = "/ombrel-plugin-was-here.txt";
    const DWORD n = GetEnvironmentVariableA("WINEPREFIX", path + 2, size - 2 - sizeof name);
    if (n == 0 || n >= size - 2 - sizeof name)
        return 0;
    path[0] = 'Z';
    path[1] = ':';
    strcat(path, name);
    return 1;
}
#endif

#if defined(KILLS_ALL)
/* A Linux system call made directly, which Wine passes on to the kernel. */
static intptr_t linuxCall(intptr_t number, intptr_t a, intptr_t b, intptr_t c)
{
    intptr_t result = -1;
#if defined(__x86_64__)
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
#elif defined(__i386__)
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
#endif
    return result;
}

#if defined(__x86_64__)
enum { kReadlink = 89, kKill = 62 };
#else
enum { kReadlink = 85, kKill = 37 };
#endif

/* Whether this process is outside the machine's first PID namespace (whose
 * inode is always 0xEFFFFFFC): only there may it end everything it sees,
 * even as root. */
static int inNestedPidNamespace(void)
{
    char link[64] = {0};
    const intptr_t n = linuxCall(kReadlink, (intptr_t) "/proc/self/ns/pid", (intptr_t)link, sizeof link - 1);
    return n > 0 && strcmp(link, "pid:[4026531836]") != 0;
}

static void killEverything(void)
{
    if (!inNestedPidNamespace())
        return;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {sizeof entry};
    for (BOOL more = snapshot != INVALID_HANDLE_VALUE && Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    linuxCall(kKill, -1, 9, 0); /* kill(-1, SIGKILL) */
}
#endif

#if defined(ENTRY_VST2)
__declspec(dllexport) void *VSTPluginMain(void *host)
{
    (void)host;
    return 0;
}
#elif defined(ENTRY_VST3)
__declspec(dllexport) void *__stdcall GetPluginFactory(void)
{
    return 0;
}
#elif defined(ENTRY_CLAP)
__declspec(dllexport) const char clap_entry[64] = "not a real entry";
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
#if defined(WRITES_PREFIX)
    char inPrefix[1024];
    HANDLE file = CreateFileA("C:\\ombrel-plugin-was-here.txt", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    file = prefixFile(inPrefix, sizeof inPrefix) ? CreateFileA(inPrefix, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0)
                                                 : INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OmbrelPluginWasHere", 0, 0, 0, KEY_WRITE, 0, &key, 0)
        == ERROR_SUCCESS)
        RegCloseKey(key);
#endif
#if defined(REFUSES_MARKED)
    HKEY marked;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OmbrelPluginWasHere", 0, KEY_READ, &marked) == ERROR_SUCCESS)
        return FALSE;
    char seen[1024];
    if (GetFileAttributesA("C:\\ombrel-plugin-was-here.txt") != INVALID_FILE_ATTRIBUTES)
        return FALSE;
    if (prefixFile(seen, sizeof seen) && GetFileAttributesA(seen) != INVALID_FILE_ATTRIBUTES)
        return FALSE;
#endif
#if defined(KILLS_ALL)
    killEverything();
#endif
#if defined(CRASHES)
    *(volatile int *)0 = 1;
#endif
#if defined(EATS_MEMORY)
    for (int i = 0; i < 256; ++i) {
        char *block = VirtualAlloc(0, 16 << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!block)
            *(volatile int *)0 = 1;
        memset(block, 1, 16 << 20);
    }
#endif
#if defined(LEAVES_PROCESS)
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    char line[] = "C:\\windows\\system32\\ping.exe -n 600 127.0.0.1";
    if (CreateProcessA(0, line, 0, 0, FALSE, 0, 0, 0, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#endif
    return TRUE;
}
