/* SPDX-License-Identifier: ISC */
#include "launcher/run/serverstandby.h"

#include <csignal>

namespace ombrel {

using namespace scanserver;

ServerStandby::ServerStandby(const ServerSlotSettings &settings, PrivateStores &stores, const ScanRequest &bootFor,
                             int cpu)
    : m_settings(settings)
    , m_server(settings, stores, cpu)
    , m_bootFor(bootFor)
{
    m_server.onFrame = [this](Frame type, const QByteArray &payload) { return readFrame(type, payload); };
    m_server.onEnded = [this](int exitCode, QProcess::ExitStatus status, bool) { serverEnded(exitCode, status); };
    m_bootLimit.setSingleShot(true);
    // A boot that never settles fails here, so that the scan waiting for it
    // falls back rather than waits; a scan's own time limit is as long.
    QObject::connect(&m_bootLimit, &QTimer::timeout, &m_context, [this] {
        m_server.kill(true);
        bootEnded(QStringLiteral("%1 could not be booted ahead: its boot did not end within %2 s")
                      .arg(runsIn(), QString::number(m_bootFor.timeLimitMs / 1000.0)));
    });
    m_bootLimit.start(bootFor.timeLimitMs);
    QString failure;
    // After the server's own arguments: the one the server starts as a
    // standby of its route by, named after the route (the server's routes.h).
    QStringList arguments = m_settings.sandboxArguments;
    if (bootFor.route)
        arguments << standbyArgument(*bootFor.route);
    if (!m_server.start(arguments, &failure))
        QTimer::singleShot(0, &m_context, [this, failure] { bootEnded(failure); });
}

QString standbyArgument(const LaunchRoute &route)
{
    return QStringLiteral("--%1-standby").arg(route.name);
}

QString ServerStandby::runsIn() const
{
    return m_bootFor.route ? m_bootFor.route->runsIn : QStringLiteral("the scanner");
}

ServerStandby::~ServerStandby()
{
    m_server.kill(false);
}

void ServerStandby::start(const ScanRequest &request, EndHandler ended)
{
    m_scan.begin(request, std::move(ended));
    if (!m_server.running()) {
        // Its server ended after its boot, before this scan came: a scan
        // sent now would find no Wine booted for it.
        ProcessEnd end;
        const QString said = m_server.lastSaid();
        end.failure = QStringLiteral("the scan server that booted %1 ahead for it ended before the scan (%2)")
                          .arg(runsIn(), said.isEmpty() ? QStringLiteral("nothing said") : said);
        QTimer::singleShot(0, &m_context, [this, end] { report(end); });
        return;
    }
    if (m_server.ready())
        sendScan();
}

void ServerStandby::sendScan()
{
    const ScanRequest &request = m_scan.request();
    // Its scan runs against the Wine it booted: kept for it alone.
    m_server.write(encode(ScanFrame{request.command(), request.path, m_settings.memoryLimit, request.format,
                                    request.routeName(), true, request.check}));
    m_scan.restartClock(); // its time is the scan's, not the wait for the boot
}

void ServerStandby::abort()
{
    if (!m_booted) {
        // Cut short before it ran (the run was cancelled).
        m_server.kill(true);
        ProcessEnd end;
        end.failure = QStringLiteral("cancelled while %1 was booting for it").arg(runsIn());
        m_scan.finish(end);
        return;
    }
    if (m_server.running() && m_scan.inFlight())
        m_server.write(frame(Frame::Abort));
}

bool ServerStandby::readFrame(Frame type, const QByteArray &payload)
{
    switch (type) {
    case Frame::Ready:
        // Booted before any scan is sent; Booted makes it ready.
        m_server.write(encodeBoot(ScanFrame{m_bootFor.command(), QString(), m_settings.memoryLimit, m_bootFor.format,
                                            m_bootFor.routeName(), true}));
        return true;
    case Frame::Booted:
        if (m_booted)
            return false;
        m_server.setReady();
        bootEnded(QString());
        if (m_server.running() && m_scan.inFlight())
            sendScan();
        return true;
    case Frame::NotRun: {
        NotRunFrame notRun;
        if (!m_booted && decode(payload, &notRun)) {
            m_server.kill(true);
            bootEnded(notRun.why);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return readScanFrame(type, payload, m_scan, [this](ProcessEnd end) { report(std::move(end)); });
}

void ServerStandby::serverEnded(int exitCode, QProcess::ExitStatus status)
{
    if (!m_booted) {
        const QString said = m_server.lastSaid();
        bootEnded(QStringLiteral("%1 could not be booted ahead: its sandbox ended (%2)")
                      .arg(runsIn(), said.isEmpty() ? QStringLiteral("exit %1").arg(exitCode) : said));
        return;
    }
    if (!m_scan.inFlight())
        return;
    // Gone during its scan (ready since its boot): the scan's doing, or it
    // broke the stream.
    ProcessEnd end;
    end.ending = ProcessEnd::Ending::Crashed;
    end.signal = status == QProcess::CrashExit ? exitCode : SIGKILL;
    report(end);
}

void ServerStandby::bootEnded(const QString &failure)
{
    if (m_booted || !m_bootFailure.isNull())
        return;
    m_bootLimit.stop();
    m_booted = failure.isEmpty();
    m_bootFailure = m_booted ? QString() : failure;
    if (onBooted)
        onBooted(failure);
}

void ServerStandby::report(ProcessEnd end)
{
    // Only a scan that ran was protected by anything.
    if (end.ending != ProcessEnd::Ending::NotStarted)
        end.protection = m_settings.protection;
    m_scan.finish(std::move(end));
}

} // namespace ombrel
