/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>
#include <vector>

class Reaper;
class SyscallFilter;

// Wine kept running between the Windows scans of one sandbox: a
// wineserver on the private prefix (wineview.h) with the processes Wine
// boots (services, explorer, device drivers) and a registry watcher of the
// Windows scanner's (--watch-registry). Booting them costs a second of
// processor time; a scan then starts against a warm wineserver.
//
// A session is only kept while no scan could have changed what the next
// one sees: after every scan (of any kind) it is checked, and ended when
// the registry changed, one of its processes ended or started another, or
// its folders changed. The next Windows scan then starts a fresh one, with
// the registry copied afresh. Inside the sandbox only.
class WineSession
{
public:
    // Where the session's wineserver keeps its socket (the Wine processes'
    // TMPDIR): away from /tmp, which is emptied after every scan.
    static QByteArray tmpFolder();

    bool running() const { return m_watcher > 0; }

    // A session could not be had with this scanner (one that cannot watch
    // the registry, a boot that never settles): each Windows scan then
    // boots Wine itself, as it ends with the scan.
    bool failed() const { return m_failed; }

    // Starts a session for scans run by `command` (Wine's loader, then
    // the Windows scanner), with the scan's process limit and system call
    // filter; returns once Wine has booted. Call between scans only. Empty
    // on success, else what failed and why.
    QByteArray start(const QStringList &command, quint64 taskLimit, const SyscallFilter &filter);

    // After a scan, its processes gone: whether it left the session as it
    // was. False means end() it.
    bool unchanged(const Reaper &reaper);

    // Kills the session's processes (between scans, every process of the
    // namespace but its init) and removes its folder.
    void end();

    // The session's processes, for the reaper to spare.
    const std::vector<pid_t> &processes() const { return m_processes; }

private:
    // Asks the watcher; "same", "changed" or empty when it did not answer.
    QByteArray ask();

    pid_t m_watcher = -1;
    int m_toWatcher = -1;
    int m_fromWatcher = -1;
    std::vector<pid_t> m_processes;
    bool m_failed = false;
    QByteArray m_folders; // what the prefix and the socket folder held once booted
};
