/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/sandbox.h"
#include "launcher/run/scanrequest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// How the scan servers of a run are started.
struct ServerSlotSettings
{
    QString server;          // ombrel-scan-server
    bool sandboxed = false;  // in bubblewrap (sandbox.h); else started directly
    SandboxLayout sandbox;   // when sandboxed
    qint64 memoryLimit = 0;  // bytes of data per scan; 0: none
    bool keepBooted = false; // what a route boots kept between a server's scans (LibraryScanOptions)
    QString protection;      // what each result says protected it
    // The sandbox's arguments for the whole run, made once by the factory
    // for all its servers: each bind is found by walking a path of the run.
    QStringList sandboxArguments;
    // Each route of the run's scans that boots ahead (sandboxed, without
    // keepBooted): each of its scans gets a server whose boot was done while
    // earlier scans ran (standbys.h); `standbys` at most booting at once
    // for each route.
    struct BootAhead
    {
        ScanRequest sample;                        // one of its scans
        int scans = 0;                             // the run's scans of the route
        std::function<void(const QString &)> note; // a standby's failed boot, told once
    };
    QList<BootAhead> bootAhead;
    int standbys = 1;
};

} // namespace ombrel
