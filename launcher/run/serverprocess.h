/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/privatestores.h"
#include "launcher/run/serverslotsettings.h"
#include "launcher/run/slotscan.h"

#include "contract/serverprotocol.h"

#include <QProcess>

#include <functional>

namespace ombrel {

class ChildProcess;

// One scan server as a job slot and a standby both run it: started in the
// run's sandbox or directly (then with a private store folder of its own),
// its frames read as they arrive, what it or bubblewrap said kept, and its
// end told once. What the frames mean is its owner's.
class ServerProcess
{
public:
    // Each whole frame; false where it is broken or unexpected: the server
    // is then killed, and its end told as any other.
    std::function<bool(scanserver::Frame type, const QByteArray &payload)> onFrame;
    // It ended by itself or failed to start (exit -1); `wasReady`: its
    // owner had marked it ready. Told from its own signal: the owner may
    // start it again from here.
    std::function<void(int exitCode, QProcess::ExitStatus status, bool wasReady)> onEnded;

    // Runs on processor `cpu` alone where one is given (cputurns.h).
    ServerProcess(const ServerSlotSettings &settings, PrivateStores &stores, int cpu);
    ~ServerProcess(); // stop()
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts it: in bubblewrap with `sandboxed` as its arguments where the
    // run is sandboxed, else directly. False, with why in *failure, when
    // it cannot be (no store folder).
    bool start(const QStringList &sandboxed, QString *failure);
    // Told to end, so that it kills what a scan left; then made sure of.
    void stop();
    // Kills it with everything below it, at once, telling nothing;
    // `inItsSignal`: called from one of its own signals.
    void kill(bool inItsSignal);
    // Told to end, without waiting for it.
    void endSoon();

    bool running() const { return m_process != nullptr; }
    bool ready() const { return m_ready; }
    void setReady() { m_ready = true; }
    void write(const QByteArray &bytes);
    const QStringList &arguments() const { return m_arguments; } // what it was started with
    QString lastSaid() const; // the last line it or bubblewrap wrote to standard error

private:
    void readFrames();
    void ended(int exitCode, QProcess::ExitStatus status);

    const ServerSlotSettings &m_settings;
    PrivateStores &m_stores;
    int m_cpu; // -1: any
    ChildProcess *m_process = nullptr;
    QString m_storeBase; // outside a sandbox: its private folder
    QStringList m_arguments;
    scanserver::FrameReader m_frames;
    QByteArray m_errors; // what bubblewrap or the server itself said, bounded
    bool m_ready = false;
};

// What a scan in flight sends back, read the same on either slot: its
// output, its end and why it was not run, reported through `report`.
// False for any other frame, or a broken one.
bool readScanFrame(scanserver::Frame type, const QByteArray &payload, SlotScan &scan,
                   const std::function<void(ProcessEnd)> &report);

} // namespace ombrel
