/* SPDX-License-Identifier: ISC */
#pragma once

#include <QList>
#include <QString>

// ombrel-scan's exit codes, a contract with whoever runs it: main.cpp ends
// with these names, and --help, the man page and doc/scanning.md's copy of
// --help list them from exitCodes(), the one place they are stated.
enum ExitCode {
    ExitDone = 0,
    ExitNotFound = 1,
    ExitUsage = 2,
    ExitCache = 3,
    ExitOutput = 4,
    ExitNoneStarted = 5,
    ExitInterrupted = 130
};

struct ExitCodeMeaning
{
    ExitCode code;
    const char *meaning; // a sentence without its capital and full stop
};

// Every exit code, in ascending order.
const QList<ExitCodeMeaning> &exitCodes();
