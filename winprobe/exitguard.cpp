/* SPDX-License-Identifier: ISC */
#include "exitguard.h"

#include "contract/outcomecodes.h"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kCrashed = 128 + 11;
constexpr int kIllegalInstruction = 128 + 4;
constexpr int kAborted = 128 + 6;

// Straight to the handle: the plug-in may hold the C runtime's locks.
void writeLine(const char *line)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(std::strlen(line)), &written, nullptr);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    static const char hex[] = "0123456789ABCDEF";
    char line[] = "\"the plug-in crashed: exception 0x00000000\"\n";
    char *digits = std::strstr(line, "0x") + 2;
    for (int i = 0; i < 8; ++i)
        digits[i] = hex[(code >> (28 - 4 * i)) & 0xF];
    writeLine(line);
    endProbe(code == EXCEPTION_ILLEGAL_INSTRUCTION || code == EXCEPTION_PRIV_INSTRUCTION ? kIllegalInstruction
                                                                                         : kCrashed);
}

void onAbort(int)
{
    writeLine("\"the plug-in called abort()\"\n");
    endProbe(kAborted);
}

// Every way a Windows program ends itself (ExitProcess, the C runtime's
// exit and _exit, a statically linked runtime's) goes through ntdll's
// RtlExitUserProcess; its first bytes become a jump to here. The probe
// itself only ever ends through endProbe, so whoever comes here is the
// plug-in (or a thread it left running), whatever code it gives.
void WINAPI onExitProcess(DWORD)
{
    writeLine("\"Unspecified failure\"\n");
    endProbe(OutcomeUnspecified);
}

// Plug-ins install crash reporters of their own; the probe's filter stays.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI keepProbeFilter(LPTOP_LEVEL_EXCEPTION_FILTER)
{
    return nullptr;
}

// Turns the first bytes of a system function into a jump to `replacement`,
// which takes the same arguments the same way.
bool redirect(const wchar_t *module, const char *name, const void *replacement)
{
    const HMODULE handle = GetModuleHandleW(module);
    void *target = handle ? reinterpret_cast<void *>(GetProcAddress(handle, name)) : nullptr;
    if (!target)
        return false;
    unsigned char jump[14];
    size_t size;
#if defined(_WIN64)
    // jmp [rip+0]; then the 8-byte address
    const uint64_t address = reinterpret_cast<uintptr_t>(replacement);
    const unsigned char code[] = {0xFF, 0x25, 0, 0, 0, 0};
    std::memcpy(jump, code, sizeof code);
    std::memcpy(jump + sizeof code, &address, sizeof address);
    size = 14;
#else
    // push address; ret (the same stdcall arguments stay on the stack)
    const uint32_t address = reinterpret_cast<uintptr_t>(replacement);
    jump[0] = 0x68;
    std::memcpy(jump + 1, &address, sizeof address);
    jump[5] = 0xC3;
    size = 6;
#endif
    DWORD old = 0;
    if (!VirtualProtect(target, size, PAGE_EXECUTE_READWRITE, &old))
        return false;
    std::memcpy(target, jump, size);
    VirtualProtect(target, size, old, &old);
    FlushInstructionCache(GetCurrentProcess(), target, size);
    return true;
}

} // namespace

void installExitGuard()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
    if (!redirect(L"ntdll.dll", "RtlExitUserProcess", reinterpret_cast<const void *>(&onExitProcess)))
        writeLine("cannot watch for exits: an exit by the plug-in may read as the probe's own code\n");
    if (!redirect(L"kernel32.dll", "SetUnhandledExceptionFilter", reinterpret_cast<const void *>(&keepProbeFilter)))
        writeLine("cannot keep the crash filter: a plug-in's own may let a crash read as the probe's code\n");
}

void endProbe(int code)
{
    TerminateProcess(GetCurrentProcess(), UINT(code));
    // TerminateProcess does not return for the current process.
    for (;;)
        Sleep(INFINITE);
}
