/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/serverprocess.h"
#include "launcher/run/standbys.h"

#include <QObject>

#include <memory>
#include <vector>

namespace ombrel {

// A job slot of a run (serverslot.h) on a scan server it keeps for the
// run's scans. The scans of a route that boots ahead go to standbys where
// `standbys` has that route's (standbys.h); any other scan, and one whose
// standby's boot failed, runs on its own server.
class ServerJobSlot : public ScanSlot
{
public:
    // Its server runs on processor `cpu` alone where one is given (cputurns.h).
    ServerJobSlot(const ServerSlotSettings &settings, PrivateStores &stores, std::vector<Standbys *> standbys, int cpu);
    ~ServerJobSlot() override;

    void start(const ScanRequest &request, EndHandler ended) override;
    void abort() override;
    bool beginsLater(std::function<void()> begun) override;

private:
    // A scan run on a standby.
    void runOnStandby(const ScanRequest &request, EndHandler ended);
    void standbyBooted(const QString &failure);
    // A scan run on its own server.
    void startHere(const ScanRequest &request, EndHandler ended);
    bool startServer(QString *failure);
    bool readFrame(scanserver::Frame type, const QByteArray &payload);
    void serverEnded(int exitCode, QProcess::ExitStatus status, bool wasReady);
    void sendScan();
    void report(ProcessEnd end);
    SandboxLayout narrowLayout() const;

    const ServerSlotSettings &m_settings;
    QObject m_context; // for calls from the event loop, which end with the slot
    ServerProcess m_server;
    // A sandbox for the whole run could not be set up: from then on each
    // scan gets one for its own files only, so that what keeps one file
    // out fails that scan alone.
    bool m_narrow = false;
    SlotScan m_scan;

    std::vector<Standbys *> m_standbys;                  // where scans that boot ahead get standbys, a route each
    Standbys *m_standbyFrom = nullptr;                   // those m_standby came from
    std::unique_ptr<StandbySlot> m_standby;              // the standby running this slot's scan
    std::vector<std::unique_ptr<StandbySlot>> m_retired; // standbys whose scan ended, ending
    ScanRequest m_standbyRequest;                        // what it runs, for a fallback here
    EndHandler m_standbyEnded;
    std::function<void()> m_begun; // the scan waits for its standby's boot
};

} // namespace ombrel
