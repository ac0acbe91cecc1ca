/* SPDX-License-Identifier: ISC */
#include "launcher/run/serverjobslot.h"

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <utility>

namespace ombrel {

using namespace scanserver;

ServerJobSlot::ServerJobSlot(const ServerSlotSettings &settings, PrivateStores &stores,
                             std::vector<Standbys *> standbys, int cpu)
    : m_settings(settings)
    , m_server(settings, stores, cpu)
    , m_standbys(std::move(standbys))
{
    m_server.onFrame = [this](Frame type, const QByteArray &payload) { return readFrame(type, payload); };
    m_server.onEnded
        = [this](int exitCode, QProcess::ExitStatus status, bool wasReady) { serverEnded(exitCode, status, wasReady); };
}

ServerJobSlot::~ServerJobSlot()
{
    m_retired.clear();
    m_standby.reset();
    m_server.stop();
}

void ServerJobSlot::start(const ScanRequest &request, EndHandler ended)
{
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<StandbySlot> &standby) { return !standby->running(); }),
                    m_retired.end());
    for (Standbys *standbys : m_standbys) {
        if (request.route && request.route == standbys->route()) {
            m_standby = standbys->take();
            m_standbyFrom = standbys;
        }
        standbys->keepReady();
    }
    if (m_standby) {
        runOnStandby(request, std::move(ended));
        return;
    }
    startHere(request, std::move(ended));
}

void ServerJobSlot::abort()
{
    if (m_standby) {
        m_standby->abort();
        return;
    }
    if (m_server.running() && m_scan.inFlight())
        m_server.write(frame(Frame::Abort));
}

// A scan on a standby.

void ServerJobSlot::runOnStandby(const ScanRequest &request, EndHandler ended)
{
    m_standbyRequest = request;
    m_standbyEnded = std::move(ended);
    m_begun = nullptr;
    m_standby->onBooted = [this](const QString &failure) { standbyBooted(failure); };
    m_standby->start(request, [this](const ProcessEnd &end) {
        // It served its one scan: it ends while the next scan starts.
        m_standby->endSoon();
        m_retired.push_back(std::move(m_standby));
        m_begun = nullptr;
        const EndHandler reportEnd = std::exchange(m_standbyEnded, nullptr);
        reportEnd(end);
    });
}

bool ServerJobSlot::beginsLater(std::function<void()> begun)
{
    if (!m_standby || m_standby->booted())
        return false;
    m_begun = std::move(begun);
    return true;
}

void ServerJobSlot::standbyBooted(const QString &failure)
{
    const std::function<void()> begun = std::exchange(m_begun, nullptr);
    if (failure.isEmpty()) {
        if (begun)
            begun();
        return;
    }
    // Its boot failed: this scan boots what it runs in itself, here, as
    // with no standby, and so do the run's next ones.
    m_standbyFrom->failed(failure);
    m_retired.push_back(std::move(m_standby));
    startHere(m_standbyRequest, std::exchange(m_standbyEnded, nullptr));
    if (begun)
        begun();
}

// A scan on the slot's own server.

void ServerJobSlot::startHere(const ScanRequest &request, EndHandler ended)
{
    m_scan.begin(request, std::move(ended));
    // A server whose sandbox was set up for another scan's files is not reused.
    if (m_server.running() && m_narrow && sandboxArguments(narrowLayout()) != m_server.arguments())
        m_server.stop();
    QString failure;
    if (!m_server.running() && !startServer(&failure)) {
        ProcessEnd end;
        end.failure = failure;
        QTimer::singleShot(0, &m_context, [this, end] { report(end); });
        return;
    }
    if (m_server.ready())
        sendScan();
}

bool ServerJobSlot::startServer(QString *failure)
{
    return m_server.start(m_narrow ? sandboxArguments(narrowLayout()) : m_settings.sandboxArguments, failure);
}

void ServerJobSlot::sendScan()
{
    const ScanRequest &request = m_scan.request();
    m_server.write(encode(ScanFrame{request.command(), request.path, m_settings.memoryLimit, request.format,
                                    request.routeName(), m_settings.keepBooted, request.check}));
}

bool ServerJobSlot::readFrame(Frame type, const QByteArray &payload)
{
    if (type == Frame::Ready) {
        m_server.setReady();
        if (m_scan.inFlight())
            sendScan();
        return true;
    }
    return readScanFrame(type, payload, m_scan, [this](ProcessEnd end) { report(std::move(end)); });
}

void ServerJobSlot::serverEnded(int exitCode, QProcess::ExitStatus status, bool wasReady)
{
    if (!m_scan.inFlight())
        return;
    ProcessEnd end;
    if (wasReady) {
        // Gone during a scan: the scan's doing, where a plug-in can reach
        // the server (no sandbox), or it broke the stream.
        end.ending = ProcessEnd::Ending::Crashed;
        end.signal = status == QProcess::CrashExit ? exitCode : SIGKILL;
    } else if (m_settings.sandboxed && !m_narrow) {
        // Set up for every file of the run, the sandbox failed: tried again
        // for this scan's files alone, and for each scan's from now on.
        m_narrow = true;
        QString failure;
        if (startServer(&failure))
            return;
        end.failure = failure;
    } else {
        const QString said = m_server.lastSaid();
        end.failure = m_settings.sandboxed
            ? QStringLiteral("the sandbox could not be started (%1)")
                  .arg(said.isEmpty() ? QStringLiteral("bwrap ended with %1").arg(exitCode) : said)
            : QStringLiteral("the scan server could not be started (%1)")
                  .arg(said.isEmpty() ? QStringLiteral("exit %1").arg(exitCode) : said);
    }
    report(end);
}

SandboxLayout ServerJobSlot::narrowLayout() const
{
    SandboxLayout layout = m_settings.sandbox;
    layout.reached = m_scan.request().command() << m_scan.request().path;
    // Its own route's share alone.
    const QString route = m_scan.request().routeName();
    for (auto it = layout.shares.begin(); it != layout.shares.end();)
        it = it.key() == route ? std::next(it) : layout.shares.erase(it);
    return layout;
}

void ServerJobSlot::report(ProcessEnd end)
{
    // Only a scan that ran was protected by anything.
    if (end.ending != ProcessEnd::Ending::NotStarted)
        end.protection = m_settings.protection;
    m_scan.finish(std::move(end));
}

} // namespace ombrel
