/* SPDX-License-Identifier: ISC */
#pragma once

#include "scanserver/scanjob.h"

#include <QByteArray>
#include <QStringList>

class Reaper;
class SyscallFilter;

// The one Windows scan of a server started ahead for it (--wine-standby,
// Frame::Boot). The scan's process starts as the server does, before its
// file is known: the Windows probe's standby mode (`ombrel-winprobe<bits>.exe
// --standby`), with the scan's limits, store and output, boots Wine as
// any first Wine process does, says so and waits. The scan is then handed
// to that same process: it runs against a Wine no plug-in has run in, and
// starts no Wine process of its own. A scan of another Windows scanner (the
// other word size) runs beside it as its own process, against the same
// Wine, which the waiting probe keeps up. Inside the sandbox only.
class StandbyScan
{
public:
    ~StandbyScan();

    // Refreshes the private prefix and starts the probe of `boot` (its
    // command and task limit; the data limit is set once the scan comes);
    // returns once Wine is up. Empty on success, else what failed and why.
    QByteArray boot(const ScanJob &boot, const QByteArray &storeBase, const SyscallFilter &filter);

    bool booted() const { return m_booted; }

    // Runs `job`, a Windows scan, as runScanJob() does: on the waiting
    // probe when it is the probe's command, else beside it.
    bool run(const ScanJob &job, const QByteArray &storeBase, const Reaper &reaper, const SyscallFilter &filter,
             int requests, int reply, int childSignals);

private:
    // Reads the probe's output to the line saying Wine is up, dropping what
    // Wine said before it; reaps what else ends meanwhile. Empty when it came.
    QByteArray waitUntilUp();

    RunningScan m_probe;
    QStringList m_command;
    int m_input = -1; // the write end of the probe's standard input
    bool m_booted = false;
};
