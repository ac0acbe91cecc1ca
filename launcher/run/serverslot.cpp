#include "launcher/run/serverslot.h"

#include "launcher/run/childprocess.h"
#include "launcher/run/processtree.h"
#include "launcher/run/slotscan.h"

#include "contract/serverprotocol.h"

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <utility>

namespace ombrel {

using namespace scanserver;

namespace {

class ServerSlot : public StandbySlot
{
public:
    // A job slot's: its Windows scans go to standbys where `standbys` has
    // them. A standby's (`bootFor` set): the server boots Wine as it starts.
    // Either runs on processor `cpu` alone where one is given (cputurns.h).
    ServerSlot(const ServerSlotSettings &settings, PrivateStores &stores, WineStandbys *standbys,
               const ScanRequest *bootFor = nullptr, int cpu = -1)
        : m_settings(settings)
        , m_stores(stores)
        , m_standbys(standbys)
        , m_standbyMode(bootFor != nullptr)
        , m_cpu(cpu)
    {
        if (bootFor)
            startStandby(*bootFor);
    }
    ~ServerSlot() override
    {
        m_retired.clear();
        m_standby.reset();
        if (m_standbyMode)
            killStandby(false);
        stopServer();
    }

    void start(const ScanRequest &request, EndHandler ended) override;
    void abort() override;
    bool beginsLater(std::function<void()> begun) override;
    bool booted() const override { return m_booted; }
    void endSoon() override
    {
        if (m_server)
            m_server->closeWriteChannel();
    }
    bool running() const override { return m_server != nullptr; }

private:
    // The standby's side.
    void startStandby(const ScanRequest &bootFor);
    void bootEnded(const QString &failure);
    void killStandby(bool inItsSignal = true);
    // The job slot's side: a Windows scan run on a standby.
    void runOnStandby(const ScanRequest &request, EndHandler ended);
    void standbyBooted(const QString &failure);
    void startHere(const ScanRequest &request, EndHandler ended);

    bool startServer(QString *failure);
    void stopServer();
    void readFrames();
    void serverEnded(int exitCode, QProcess::ExitStatus status);
    void sendScan();
    void scanEnded(const EndedFrame &ended);
    void report(ProcessEnd end);
    SandboxLayout narrowLayout() const;

    const ServerSlotSettings &m_settings;
    PrivateStores &m_stores;
    QObject m_context; // for calls from the event loop, which end with the slot
    ChildProcess *m_server = nullptr;
    QString m_storeBase; // outside a sandbox: this slot's private folder
    FrameReader m_frames;
    QByteArray m_serverErrors; // what bubblewrap or the server itself said, bounded
    bool m_ready = false;
    // A sandbox for the whole run could not be set up: from then on each
    // scan gets one for its own files only, so that what keeps one file
    // out fails that scan alone.
    bool m_narrow = false;
    QStringList m_serverArguments; // what the running server was started with
    SlotScan m_scan;

    WineStandbys *m_standbys;                            // a job slot's, where Windows scans get standbys
    std::unique_ptr<StandbySlot> m_standby;              // the standby running this slot's Windows scan
    std::vector<std::unique_ptr<StandbySlot>> m_retired; // standbys whose scan ended, ending
    ScanRequest m_standbyRequest;                        // what it runs, for a fallback here
    EndHandler m_standbyEnded;
    std::function<void()> m_begun; // the scan waits for its standby's boot
    bool m_standbyMode;            // this slot is a standby
    int m_cpu;                     // its server's processor; -1: any
    ScanRequest m_bootFor;         // a standby's: what its Wine boots for
    bool m_booted = false;
    QString m_bootFailure; // null until a boot failed
    QTimer m_bootLimit;
};

bool ServerSlot::startServer(QString *failure)
{
    QStringList arguments;
    QString program = m_settings.server;
    if (m_settings.sandboxed) {
        program = m_settings.sandbox.bubblewrap;
        arguments = m_narrow ? sandboxArguments(narrowLayout()) : m_settings.sandboxArguments;
        if (m_standbyMode)
            arguments << QStringLiteral("--wine-standby"); // after the server's own arguments
    } else {
        if (m_storeBase.isEmpty())
            m_storeBase = m_stores.newFolder(failure);
        if (m_storeBase.isEmpty())
            return false;
        arguments = QStringList{m_storeBase};
    }
    m_serverArguments = arguments;
    m_server = new ChildProcess(false);
    m_server->setCpu(m_cpu);
    m_server->setProgram(program);
    m_server->setArguments(arguments);
    m_frames = FrameReader();
    m_serverErrors.clear();
    m_ready = false;
    QObject::connect(m_server, &QProcess::readyReadStandardOutput, m_server, [this] { readFrames(); });
    QObject::connect(m_server, &QProcess::readyReadStandardError, m_server,
                     [this] { m_serverErrors = (m_serverErrors + m_server->readAllStandardError()).right(4096); });
    QObject::connect(m_server, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), m_server,
                     [this](int code, QProcess::ExitStatus status) { serverEnded(code, status); });
    QObject::connect(
        m_server, &QProcess::errorOccurred, m_server,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                serverEnded(-1, QProcess::NormalExit);
        },
        Qt::QueuedConnection);
    m_server->start();
    return true;
}

void ServerSlot::stopServer()
{
    if (!m_server)
        return;
    m_server->disconnect();
    // Told first, so that it kills what a scan left; then made sure of.
    m_server->closeWriteChannel();
    if (!m_server->waitForFinished(500))
        m_server->killGroup();
    m_server->waitForFinished(-1);
    delete m_server;
    m_server = nullptr;
    PrivateStores::remove(m_storeBase);
    m_storeBase.clear();
}

void ServerSlot::start(const ScanRequest &request, EndHandler ended)
{
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<StandbySlot> &standby) { return !standby->running(); }),
                    m_retired.end());
    if (m_standbys) {
        if (request.wine && !m_standbyMode)
            m_standby = m_standbys->take(request);
        m_standbys->keepReady(m_settings.windowsSample);
        if (m_standby) {
            runOnStandby(request, std::move(ended));
            return;
        }
    }
    startHere(request, std::move(ended));
}

void ServerSlot::startHere(const ScanRequest &request, EndHandler ended)
{
    m_scan.begin(request, std::move(ended));
    // A server whose sandbox was set up for another scan's files is not reused.
    if (m_server && m_narrow && sandboxArguments(narrowLayout()) != m_serverArguments)
        stopServer();
    QString failure;
    if (!m_server && !startServer(&failure)) {
        ProcessEnd end;
        end.failure = failure;
        QTimer::singleShot(0, &m_context, [this, end] { report(end); });
        return;
    }
    if (m_ready)
        sendScan();
}

void ServerSlot::sendScan()
{
    const ScanRequest &request = m_scan.request();
    // A standby's scan runs against the Wine it booted: kept for it alone.
    m_server->write(encode(ScanFrame{request.command(), request.path, m_settings.memoryLimit, request.format,
                                     request.wine, m_settings.keepWine || m_standbyMode}));
    if (m_standbyMode)
        m_scan.restartClock(); // its time is the scan's, not the wait for the boot
}

void ServerSlot::abort()
{
    if (m_standby) {
        m_standby->abort();
        return;
    }
    if (m_standbyMode && !m_booted) {
        // Cut short before it ran (the run was cancelled).
        killStandby();
        ProcessEnd end;
        end.failure = QStringLiteral("cancelled while Wine was booting for it");
        m_scan.finish(end);
        return;
    }
    if (m_server && m_scan.inFlight())
        m_server->write(frame(Frame::Abort));
}

void ServerSlot::readFrames()
{
    m_frames.append(m_server->readAllStandardOutput());
    Frame type;
    QByteArray payload;
    bool broken = false;
    while (m_server && m_frames.next(&type, &payload, &broken)) {
        OutputFrame output;
        EndedFrame ended;
        NotRunFrame notRun;
        switch (type) {
        case Frame::Ready:
            if (m_standbyMode) {
                // Booted before any scan is sent; Booted makes it ready.
                m_server->write(encodeBoot(
                    ScanFrame{m_bootFor.command(), QString(), m_settings.memoryLimit, m_bootFor.format, true, true}));
                break;
            }
            m_ready = true;
            if (m_scan.inFlight())
                sendScan();
            break;
        case Frame::Booted:
            broken = !m_standbyMode || m_booted;
            if (!broken) {
                m_ready = true;
                bootEnded(QString());
                if (m_server && m_scan.inFlight())
                    sendScan();
            }
            break;
        case Frame::Output:
            broken = !decode(payload, &output);
            m_scan.output().append(output.bytes);
            break;
        case Frame::Ended:
            broken = !decode(payload, &ended);
            if (!broken)
                scanEnded(ended);
            break;
        case Frame::NotRun: {
            broken = !decode(payload, &notRun);
            if (!broken && m_standbyMode && !m_booted) {
                killStandby();
                bootEnded(notRun.why);
                return;
            }
            ProcessEnd end;
            end.failure = notRun.why;
            report(end);
            break;
        }
        default:
            broken = true;
        }
        if (broken)
            break;
    }
    if (broken && m_server)
        m_server->killGroup(); // reported as the server's end
}

void ServerSlot::scanEnded(const EndedFrame &ended)
{
    ProcessEnd end;
    end.ending = ended.signalled ? ProcessEnd::Ending::Crashed : ProcessEnd::Ending::Exited;
    (ended.signalled ? end.signal : end.exitCode) = ended.number;
    end.memoryLimitHit = ended.memoryLimitHit;
    end.described = fileDescriptionFromBytes(ended.description, &end.description);
    report(end);
}

void ServerSlot::serverEnded(int exitCode, QProcess::ExitStatus status)
{
    const bool wasReady = m_ready;
    m_server->deleteLater(); // we may be inside one of its signals
    m_server = nullptr;
    m_ready = false;
    if (m_standbyMode && !m_booted) {
        const QString said = QString::fromLocal8Bit(m_serverErrors).trimmed().section(QLatin1Char('\n'), -1);
        bootEnded(QStringLiteral("Wine could not be booted ahead: its sandbox ended (%1)")
                      .arg(said.isEmpty() ? QStringLiteral("exit %1").arg(exitCode) : said));
        return;
    }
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
        const QString said = QString::fromLocal8Bit(m_serverErrors).trimmed().section(QLatin1Char('\n'), -1);
        end.failure = m_settings.sandboxed
            ? QStringLiteral("the sandbox could not be started (%1)")
                  .arg(said.isEmpty() ? QStringLiteral("bwrap ended with %1").arg(exitCode) : said)
            : QStringLiteral("the scan server could not be started (%1)")
                  .arg(said.isEmpty() ? QStringLiteral("exit %1").arg(exitCode) : said);
    }
    report(end);
}

SandboxLayout ServerSlot::narrowLayout() const
{
    SandboxLayout layout = m_settings.sandbox;
    layout.reached = m_scan.request().command() << m_scan.request().path;
    if (!m_scan.request().wine)
        layout.winePrefix.clear();
    return layout;
}

void ServerSlot::report(ProcessEnd end)
{
    // Only a scan that ran was protected by anything.
    if (end.ending != ProcessEnd::Ending::NotStarted)
        end.protection = m_settings.protection;
    m_scan.finish(std::move(end));
}

// Windows scans on standbys (winestandbys.h): the standby's side.

void ServerSlot::startStandby(const ScanRequest &bootFor)
{
    m_bootFor = bootFor;
    m_bootLimit.setSingleShot(true);
    // A boot that never settles fails here, so that the scan waiting for it
    // falls back rather than waits; a scan's own time limit is as long.
    QObject::connect(&m_bootLimit, &QTimer::timeout, &m_context, [this] {
        killStandby();
        bootEnded(QStringLiteral("Wine could not be booted ahead: its boot did not end within %1 s")
                      .arg(m_bootFor.timeLimitMs / 1000.0));
    });
    m_bootLimit.start(bootFor.timeLimitMs);
    QString failure;
    if (!startServer(&failure))
        QTimer::singleShot(0, &m_context, [this, failure] { bootEnded(failure); });
}

void ServerSlot::bootEnded(const QString &failure)
{
    if (m_booted || !m_bootFailure.isNull())
        return;
    m_bootLimit.stop();
    m_booted = failure.isEmpty();
    m_bootFailure = m_booted ? QString() : failure;
    if (onBooted)
        onBooted(failure);
}

void ServerSlot::killStandby(bool inItsSignal)
{
    if (!m_server)
        return;
    m_server->disconnect();
    killProcessTree(*m_server);
    if (inItsSignal)
        m_server->deleteLater();
    else
        delete m_server;
    m_server = nullptr;
    m_ready = false;
}

// The job slot's side.

void ServerSlot::runOnStandby(const ScanRequest &request, EndHandler ended)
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

bool ServerSlot::beginsLater(std::function<void()> begun)
{
    if (!m_standby || m_standby->booted())
        return false;
    m_begun = std::move(begun);
    return true;
}

void ServerSlot::standbyBooted(const QString &failure)
{
    const std::function<void()> begun = std::exchange(m_begun, nullptr);
    if (failure.isEmpty()) {
        if (begun)
            begun();
        return;
    }
    // Its boot failed: this scan boots Wine itself, here, as with no
    // standby, and so do the run's next ones.
    m_standbys->failed(failure);
    m_retired.push_back(std::move(m_standby));
    startHere(m_standbyRequest, std::exchange(m_standbyEnded, nullptr));
    if (begun)
        begun();
}

} // namespace

ServerSlotFactory::ServerSlotFactory(ServerSlotSettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.sandboxed)
        m_settings.sandboxArguments = sandboxArguments(m_settings.sandbox);
    // Not where Wine is kept (a kept Wine is warm already) nor where
    // Windows files cannot be scanned at all.
    if (m_settings.sandboxed && !m_settings.keepWine && m_settings.windowsScans > 0
        && !m_settings.sandbox.winePrefix.isEmpty())
        m_standbys = std::make_unique<WineStandbys>(
            [this](const ScanRequest &sample) -> std::unique_ptr<StandbySlot> {
                return std::make_unique<ServerSlot>(m_settings, m_stores, nullptr, &sample, m_cpus.next());
            },
            m_settings.windowsScans, m_settings.standbys, m_settings.wineNote);
    // The first ones boot now, before any job slot's sandbox: the run's
    // first Windows scans take them too (a job slot booting Wine itself
    // would start its own sandbox and server for it, and boot no sooner).
    if (m_standbys)
        m_standbys->keepReady(m_settings.windowsSample);
}

ServerSlotFactory::~ServerSlotFactory() = default;

std::unique_ptr<ScanSlot> ServerSlotFactory::makeSlot()
{
    // Where Wine is kept, each job slot's sandbox holds a Wine session:
    // it runs on a processor of its own as a standby's does.
    const bool holdsWine = m_settings.keepWine && m_settings.sandboxed && m_settings.windowsScans > 0;
    return std::make_unique<ServerSlot>(m_settings, m_stores, m_standbys.get(), nullptr,
                                        holdsWine ? m_cpus.next() : -1);
}

} // namespace ombrel
