#pragma once

#include "launcher/run/cputurns.h"
#include "launcher/run/privatestores.h"
#include "launcher/run/sandbox.h"
#include "launcher/run/scanslot.h"
#include "launcher/run/winestandbys.h"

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

// Slots that each keep one scan server running for the whole run, so the
// cost of a sandbox is paid once per slot, not per plug-in. The server
// forks the scanner for each request and reads the description it left
// inside, so nothing outside reads a file a plug-in could have written. A
// server that dies (a plug-in killed it, where no sandbox could be had)
// ends only its scan; the next scan starts a new one.
class ServerSlotFactory : public ScanSlotFactory
{
public:
    explicit ServerSlotFactory(ServerSlotSettings settings);
    ~ServerSlotFactory() override;

    int slotCount(int wanted) const override { return wanted; }
    std::unique_ptr<ScanSlot> makeSlot() override;

private:
    ServerSlotSettings m_settings;
    PrivateStores m_stores;                   // for servers outside a sandbox
    CpuTurns m_cpus;                          // one processor per standby, in turn
    std::unique_ptr<WineStandbys> m_standbys; // null where Windows scans boot Wine themselves
};

} // namespace ombrel
