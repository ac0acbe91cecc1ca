/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/serverprocess.h"
#include "launcher/run/standbys.h"

#include <QObject>
#include <QTimer>

namespace ombrel {

// The scan server's argument (after --namespace-init) that starts it as a
// standby of `route`: "--<route>-standby".
QString standbyArgument(const LaunchRoute &route);

// A standby (standbys.h) on a scan server of its own, sandboxed:
// it boots what `bootFor`'s route runs its scanner in (Wine) as it starts,
// within that scan's time limit, then runs the one scan it is handed there.
class ServerStandby : public StandbySlot
{
public:
    ServerStandby(const ServerSlotSettings &settings, PrivateStores &stores, const ScanRequest &bootFor, int cpu);
    ~ServerStandby() override;

    void start(const ScanRequest &request, EndHandler ended) override;
    void abort() override;
    bool booted() const override { return m_booted; }
    void endSoon() override { m_server.endSoon(); }
    bool running() const override { return m_server.running(); }

private:
    bool readFrame(scanserver::Frame type, const QByteArray &payload);
    void serverEnded(int exitCode, QProcess::ExitStatus status);
    void bootEnded(const QString &failure);
    void sendScan();
    void report(ProcessEnd end);
    QString runsIn() const; // what it boots, as lines name it

    const ServerSlotSettings &m_settings;
    QObject m_context; // for calls from the event loop, which end with the standby
    ServerProcess m_server;
    SlotScan m_scan;
    ScanRequest m_bootFor; // what it boots for
    bool m_booted = false;
    QString m_bootFailure; // null until its boot failed
    QTimer m_bootLimit;
};

} // namespace ombrel
