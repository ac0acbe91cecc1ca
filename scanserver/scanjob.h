#pragma once

#include "contract/serverprotocol.h"

#include <QByteArray>

class Reaper;
class SyscallFilter;

// What one scan is run with inside the server.
struct ScanJob
{
    ombrel::scanserver::ScanFrame scan; // as the launcher asked for it
    // RLIMIT_NPROC for the scan's processes: the tasks (threads included)
    // its user may have, as the kernel counts them there; 0: none.
    quint64 taskLimit = 0;
    // The scan's command is the scanner built with this server alone: its
    // code runs in the forked child, with Qt already loaded, instead of
    // being exec'd.
    bool builtIn = false;
};

// Runs one scan: forks the scan's command with a store of its own below
// storeBase, forwards what it prints to `reply` as it comes, obeys an
// abort read from `requests`, and once the scanner has ended kills
// everything else the scan started. Writes the Ended (or NotRun) frame.
// False when the launcher went away (its end of `requests` closed, or
// `reply` broken): the server then ends too.
bool runScanJob(const ScanJob &job, const QByteArray &storeBase, const Reaper &reaper, const SyscallFilter &filter,
                int requests, int reply, int childSignals);
