/* SPDX-License-Identifier: ISC */
#include "launcher/run/serverprocess.h"

#include "launcher/run/childprocess.h"
#include "launcher/run/processtree.h"

namespace ombrel {

using namespace scanserver;

ServerProcess::ServerProcess(const ServerSlotSettings &settings, PrivateStores &stores, int cpu)
    : m_settings(settings)
    , m_stores(stores)
    , m_cpu(cpu)
{
}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QStringList &sandboxed, QString *failure)
{
    QStringList arguments;
    QString program = m_settings.server;
    if (m_settings.sandboxed) {
        program = m_settings.sandbox.bubblewrap;
        arguments = sandboxed;
    } else {
        if (m_storeBase.isEmpty())
            m_storeBase = m_stores.newFolder(failure);
        if (m_storeBase.isEmpty())
            return false;
        arguments = QStringList{m_storeBase};
    }
    m_arguments = arguments;
    m_process = new ChildProcess(false);
    m_process->setCpu(m_cpu);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_frames = FrameReader();
    m_errors.clear();
    m_ready = false;
    QObject::connect(m_process, &QProcess::readyReadStandardOutput, m_process, [this] { readFrames(); });
    QObject::connect(m_process, &QProcess::readyReadStandardError, m_process,
                     [this] { m_errors = (m_errors + m_process->readAllStandardError()).right(4096); });
    QObject::connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), m_process,
                     [this](int code, QProcess::ExitStatus status) { ended(code, status); });
    QObject::connect(
        m_process, &QProcess::errorOccurred, m_process,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(-1, QProcess::NormalExit);
        },
        Qt::QueuedConnection);
    m_process->start();
    return true;
}

void ServerProcess::stop()
{
    if (!m_process)
        return;
    m_process->disconnect();
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(500))
        m_process->killGroup();
    m_process->waitForFinished(-1);
    delete m_process;
    m_process = nullptr;
    PrivateStores::remove(m_storeBase);
    m_storeBase.clear();
}

void ServerProcess::kill(bool inItsSignal)
{
    if (!m_process)
        return;
    m_process->disconnect();
    killProcessTree(*m_process);
    if (inItsSignal)
        m_process->deleteLater();
    else
        delete m_process;
    m_process = nullptr;
    m_ready = false;
}

void ServerProcess::endSoon()
{
    if (m_process)
        m_process->closeWriteChannel();
}

void ServerProcess::write(const QByteArray &bytes)
{
    m_process->write(bytes);
}

QString ServerProcess::lastSaid() const
{
    return QString::fromLocal8Bit(m_errors).trimmed().section(QLatin1Char('\n'), -1);
}

void ServerProcess::readFrames()
{
    m_frames.append(m_process->readAllStandardOutput());
    Frame type;
    QByteArray payload;
    bool broken = false;
    // Its owner may stop, kill or start it again from a frame.
    while (m_process && m_frames.next(&type, &payload, &broken)) {
        broken = !onFrame(type, payload);
        if (broken)
            break;
    }
    if (broken && m_process)
        m_process->killGroup(); // told as its end
}

void ServerProcess::ended(int exitCode, QProcess::ExitStatus status)
{
    const bool wasReady = m_ready;
    m_process->deleteLater(); // we are inside one of its signals
    m_process = nullptr;
    m_ready = false;
    onEnded(exitCode, status, wasReady);
}

bool readScanFrame(Frame type, const QByteArray &payload, SlotScan &scan, const std::function<void(ProcessEnd)> &report)
{
    OutputFrame output;
    EndedFrame ended;
    NotRunFrame notRun;
    ProcessEnd end;
    switch (type) {
    case Frame::Output:
        if (!decode(payload, &output))
            return false;
        scan.output().append(output.bytes);
        return true;
    case Frame::Ended:
        if (!decode(payload, &ended))
            return false;
        end.ending = ended.signalled ? ProcessEnd::Ending::Crashed : ProcessEnd::Ending::Exited;
        (ended.signalled ? end.signal : end.exitCode) = ended.number;
        end.memoryLimitHit = ended.memoryLimitHit;
        end.described = fileDescriptionFromBytes(ended.description, &end.description);
        report(end);
        return true;
    case Frame::NotRun:
        if (!decode(payload, &notRun))
            return false;
        end.failure = notRun.why;
        report(end);
        return true;
    default:
        return false;
    }
}

} // namespace ombrel
