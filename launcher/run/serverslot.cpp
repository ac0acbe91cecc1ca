#include "launcher/run/serverslot.h"

#include "launcher/run/childprocess.h"
#include "launcher/run/slotscan.h"

#include "contract/serverprotocol.h"

#include <QTimer>

#include <csignal>

namespace ombrel {

using namespace scanserver;

namespace {

class ServerSlot : public ScanSlot
{
public:
    ServerSlot(const ServerSlotSettings &settings, PrivateStores &stores)
        : m_settings(settings)
        , m_stores(stores)
    {
    }
    ~ServerSlot() override { stopServer(); }

    void start(const ScanRequest &request, EndHandler ended) override;
    void abort() override;

private:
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
};

bool ServerSlot::startServer(QString *failure)
{
    QStringList arguments;
    QString program = m_settings.server;
    if (m_settings.sandboxed) {
        program = m_settings.sandbox.bubblewrap;
        arguments = m_narrow ? sandboxArguments(narrowLayout()) : m_settings.sandboxArguments;
    } else {
        if (m_storeBase.isEmpty())
            m_storeBase = m_stores.newFolder(failure);
        if (m_storeBase.isEmpty())
            return false;
        arguments = QStringList{m_storeBase};
    }
    m_serverArguments = arguments;
    m_server = new ChildProcess(false);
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
    m_server->write(encode(ScanFrame{request.command(), request.path, m_settings.memoryLimit, request.format,
                                     request.wine, m_settings.keepWine}));
}

void ServerSlot::abort()
{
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
            m_ready = true;
            if (m_scan.inFlight())
                sendScan();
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

} // namespace

ServerSlotFactory::ServerSlotFactory(ServerSlotSettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.sandboxed)
        m_settings.sandboxArguments = sandboxArguments(m_settings.sandbox);
}

std::unique_ptr<ScanSlot> ServerSlotFactory::makeSlot()
{
    return std::make_unique<ServerSlot>(m_settings, m_stores);
}

} // namespace ombrel
