/* SPDX-License-Identifier: ISC */
#include "launcher/core/signalname.h"

#include <csignal>

namespace ombrel {

namespace {

struct SignalEntry
{
    int signal;
    const char *name;
};

// The signals a plug-in's scan dies by, and those it is ended with.
const SignalEntry kSignals[] = {
    {SIGSEGV, "segmentation fault"},
    {SIGABRT, "aborted"},
    {SIGBUS, "bus error"},
    {SIGFPE, "arithmetic error"},
    {SIGILL, "illegal instruction"},
    {SIGTRAP, "trace trap"},
    {SIGSYS, "bad system call"},
    {SIGKILL, "killed"},
    {SIGTERM, "terminated"},
    {SIGINT, "interrupted"},
    {SIGQUIT, "quit"},
    {SIGHUP, "hang-up"},
    {SIGPIPE, "broken pipe"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGXFSZ, "file size limit exceeded"},
};

} // namespace

QString signalName(int signal)
{
    for (const SignalEntry &entry : kSignals) {
        if (entry.signal == signal)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("signal %1").arg(signal);
}

QString signalText(int signal)
{
    const QString name = signalName(signal);
    return name.startsWith(QLatin1String("signal ")) ? name : QStringLiteral("%1, signal %2").arg(name).arg(signal);
}

} // namespace ombrel
