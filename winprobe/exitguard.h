/* SPDX-License-Identifier: ISC */
// How the probe ends when the plug-in's code ends it. Under Wine a Windows
// process cannot die by a signal, and its exit code reaches Linux cut to 8
// bits (an access violation, 0xC0000005, would read as 5, "nothing of the
// format"), so the probe gives the ends their own codes:
//   4    the plug-in ended the process (ExitProcess, exit, _exit), whatever
//        code it gave; "Unspecified failure" last
//   139  an exception nobody handled (128 + SIGSEGV, as a shell shows a
//        crash), 132 an illegal instruction (SIGILL), 134 abort() (SIGABRT);
//        "the plug-in crashed: exception 0x..." last
// No crash dialog, debugger or message box of the system opens: a
// plug-in cannot put a crash filter of its own in the probe's place (Wine
// would start its debugger and the probe end with 0). A
// description read before the end is already written: its reader keeps it.
#pragma once

// Once, before any plug-in code runs.
void installExitGuard();

// Ends the probe with `code` at once: no module's detach code runs, nor a
// thread the plug-in left behind.
[[noreturn]] void endProbe(int code);
