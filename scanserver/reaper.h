/* SPDX-License-Identifier: ISC */
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <vector>

// Ends every process of a scan. The server is the reaper of everything a
// scan starts: inside a sandbox it is the PID namespace's init, outside it
// a child subreaper, so double-forked daemons come back to it rather than
// escaping to the system's init.
class Reaper
{
public:
    // `namespaceInit`: the server is PID 1 of a namespace of its own, so
    // kill(-1) reaches exactly the scan's processes.
    explicit Reaper(bool namespaceInit);

    // Kills every process of the scan and reaps them all; returns once none
    // is left. When the scanner process (`scanner`) is reaped here its
    // status and usage go to *status and *usage, and *scannerReaped is set.
    // Inside a sandbox, the processes in `spared` (a Wine session kept
    // between scans) are left running; everything else goes.
    void killAll(pid_t scanner, int *status, struct rusage *usage, bool *scannerReaped) const;

    // The processes killAll() leaves running; empty: none.
    void spare(std::vector<pid_t> processes) { m_spared = std::move(processes); }

    // Whether a killed process had been started by a spared one since the
    // last call (which clears it): the scan had the session act for it.
    bool takeSparedParentSeen() const;

private:
    // Kills every process of the namespace but its init and the spared
    // ones; false when there was none.
    bool killUnspared() const;

    bool m_namespaceInit;
    std::vector<pid_t> m_spared;
    mutable bool m_sparedParentSeen = false;
};
