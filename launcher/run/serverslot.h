/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/cputurns.h"
#include "launcher/run/privatestores.h"
#include "launcher/run/scanslot.h"
#include "launcher/run/serverslotsettings.h"
#include "launcher/run/standbys.h"

#include <memory>
#include <vector>

namespace ombrel {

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
    PrivateStores m_stores; // for servers outside a sandbox
    CpuTurns m_cpus;        // one processor per standby, in turn
    // One per route whose scans get standbys; none where scans boot what
    // they run in themselves.
    std::vector<std::unique_ptr<Standbys>> m_standbys;
};

} // namespace ombrel
