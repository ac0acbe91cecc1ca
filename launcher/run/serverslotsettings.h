#pragma once

#include "launcher/run/sandbox.h"
#include "launcher/run/scanrequest.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// How the scan servers of a run are started.
struct ServerSlotSettings
{
    QString server;         // ombrel-scan-server
    bool sandboxed = false; // in bubblewrap (sandbox.h); else started directly
    SandboxLayout sandbox;  // when sandboxed
    qint64 memoryLimit = 0; // bytes of data per scan; 0: none
    bool keepWine = false;  // Wine kept between a server's Windows scans (LibraryScanOptions)
    QString protection;     // what each result says protected it
    // The sandbox's arguments for the whole run, made once by the factory
    // for all its servers: each bind is found by walking a path of the run.
    QStringList sandboxArguments;
    // Windows scans of the run and one of them (sandboxed, without
    // keepWine): each gets a server whose Wine was booted ahead while
    // earlier scans ran (winestandbys.h); standbys at most booting at once.
    int windowsScans = 0;
    ScanRequest windowsSample;
    int standbys = 1;
    std::function<void(const QString &)> wineNote; // a standby's failed boot, told once
};

} // namespace ombrel
