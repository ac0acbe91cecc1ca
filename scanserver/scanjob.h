/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/serverprotocol.h"

#include <QByteArray>

#include <sys/resource.h>
#include <sys/types.h>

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
    // What a failed exec of the command could not start: the start of the
    // NotRun frame's why (its route's, serverroute.h).
    const char *cannotStart = "cannot start the scanner";
};

// Runs one scan: forks the scan's command with a store of its own below
// storeBase, forwards what it prints to `reply` as it comes, obeys an
// abort read from `requests`, and once the scanner has ended kills
// everything else the scan started. Writes the Ended (or NotRun) frame.
// False when the launcher went away (its end of `requests` closed, or
// `reply` broken): the server then ends too.
bool runScanJob(const ScanJob &job, const QByteArray &storeBase, const Reaper &reaper, const SyscallFilter &filter,
                int requests, int reply, int childSignals);

// One scan's processes and pipes, from its fork to its end.
struct RunningScan
{
    QByteArray store;           // its private store folder
    QByteArray descriptionFile; // where it is asked to describe the file
    pid_t scanner = -1;
    int output = -1; // the read end of what it prints
    QByteArray why;  // why it could not be started; empty when it was
    int status = 0;
    struct rusage usage = {};
    bool reaped = false;
};

// runScanJob() in two steps, for a scan whose process starts before its
// file is known (one booted ahead: wine/standbyscan.h). Forks the scan's
// command with `input` as its standard input (-1: /dev/null); false, with
// `why` said, when there is nothing to run.
bool startScan(const ScanJob &job, const QByteArray &storeBase, const SyscallFilter &filter, RunningScan *scan,
               int input = -1);

// Relays the started scan to its end and writes its Ended (or NotRun)
// frame, as runScanJob() does.
bool finishScan(RunningScan *scan, qint64 memoryLimit, const Reaper &reaper, int requests, int reply, int childSignals);
