/* SPDX-License-Identifier: ISC */
#pragma once

#include "scanserver/serverroute.h"
#include "scanserver/wine/standbyscan.h"
#include "scanserver/wine/winesession.h"

#include <QByteArray>

class SyscallFilter;

// Windows scans: Wine's loader running the Windows scanner, only in the
// sandbox, against the private view of the prefix (wineview.h) refreshed
// for each Wine that boots. Wine boots with its scan, or is booted ahead
// for the one scan of a standby server (standbyscan.h), or is kept between
// scans while none changes it (winesession.h), where the launcher asks so.
class WineRoute : public ServerRoute
{
public:
    static constexpr char kName[] = "wine";
    // The server's argument that starts it ahead for one Windows scan (the
    // launcher writes it).
    static constexpr char kStandbyArgument[] = "--wine-standby";

    WineRoute(bool inSandbox, const QByteArray &storeBase, const SyscallFilter &filter);

    QByteArray bootAhead(const ScanJob &boot) override;
    bool bootedAhead() const override { return m_standby.booted(); }
    bool runBootedAhead(const ScanJob &job, const Reaper &reaper, int requests, int reply, int childSignals) override;
    QByteArray prepare(const ScanJob &job) override;
    EnvironmentVariables scanEnvironment() const override;
    const char *cannotStart() const override { return "cannot start Wine"; }
    std::vector<pid_t> kept() const override { return m_session.processes(); }
    bool unchanged(const Reaper &reaper) override { return m_session.unchanged(reaper); }
    void end() override { m_session.end(); }

private:
    const bool m_inSandbox;
    const QByteArray m_storeBase;
    const SyscallFilter &m_filter;
    WineSession m_session;
    StandbyScan m_standby; // a standby server's one scan
};
