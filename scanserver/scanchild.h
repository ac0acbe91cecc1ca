/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/resource.h>
#include <sys/types.h>

class SyscallFilter;

// What every process the server forks to read plug-ins shares: a scan's
// child, a describing pass and a kept Wine alike.

// How such a child is set up, between the fork and anything of a scan.
struct ChildSetup
{
    bool ownGroup = true;   // a process group of its own, killed as one (not a kept Wine's)
    bool dumpable = false;  // a plug-in's own process is dumpable as any program; one of the server's code is not
    int input = -1;         // its standard input; -1: /dev/null
    int output = -1;        // its standard output; -1: /dev/null
    int errors = -1;        // its standard error; -1: /dev/null
    qint64 memoryLimit = 0; // RLIMIT_DATA in bytes; 0: none
    quint64 taskLimit = 0;  // RLIMIT_NPROC; 0: none
    const SyscallFilter *filter = nullptr; // loaded last, where it is ready
};

// In the forked child: dies with the server, the signals as a new program
// finds them (the server blocks those it reads from a descriptor, and
// ignores SIGPIPE), its standard streams, then the limits and the system
// call filter. Null when all is in force, else the step that failed
// (errno says why): the child must then end, saying so.
const char *setUpChild(const ChildSetup &setup);

// setUpChild()'s data limit, for a scan's process started before its scan
// was known (wine/standbyscan.h); set on it from outside. False when it could
// not be set (errno says why).
bool limitMemoryOf(pid_t process, qint64 memoryLimit);

// What a scan left, as the launcher is to read it: the file's bytes as
// they are; none where it left none, or more than a frame can carry (then
// the scan reads as one that left no result).
QByteArray readDescription(const QByteArray &file);

// An abnormal end with most of the allowed memory in use: the limit ended
// it (an allocation failed, and the plug-in aborted or faulted on it).
bool hitMemoryLimit(int status, const struct rusage &usage, qint64 limit);

namespace ombrel::scanserver {
class FrameReader;
}

// While a scan runs, the launcher may only ask to abort it. Reads what is
// waiting on `requests` into `frames`: true when the launcher asked to
// abort or is gone (its end of the pipe closed, or a frame it sent was
// broken); *launcherThere says whether it can still be answered.
bool launcherAborts(int requests, ombrel::scanserver::FrameReader *frames, bool *launcherThere);
