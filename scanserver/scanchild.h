#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/resource.h>
#include <sys/types.h>

class SyscallFilter;

// What every process the server forks to read plug-ins shares: a scan's
// child and a describing pass alike.

// In a forked child: the signals as a new program finds them (the server
// blocks those it reads from a descriptor, and ignores SIGPIPE).
void defaultSignals();

// In the forked child, before anything of a scan runs: the data limit
// (`memoryLimit` bytes, 0 none), the task limit (RLIMIT_NPROC, 0 none) and
// the system call filter. Null when all are in force, else the step that
// failed (errno says why).
const char *limitScan(qint64 memoryLimit, quint64 taskLimit, const SyscallFilter &filter);

// limitScan()'s data limit, for a scan's process started before its scan
// was known (standbyscan.h); set on it from outside. False when it could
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
