/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/scanslot.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ombrel {

// A slot started ahead for exactly one scan of a route that boots what runs
// its scanners (core/launchroute.h; Wine on its private prefix): a scan
// server in a sandbox of its own that boots it as it starts,
// before any time limit runs, then runs the one scan it is handed and is
// ended with it. No plug-in has run in what it booted before that scan, and
// nothing of another scan can reach it (no shared PID namespace, /tmp or
// prefix folder).
class StandbySlot : public ScanSlot
{
public:
    // Told once when the boot ends: an empty cause when it is up, else
    // why it is not. A scan handed over before then waits for it, and a
    // failed boot does not report that scan's end: its owner runs it
    // elsewhere.
    std::function<void(const QString &failure)> onBooted;
    virtual bool booted() const = 0;
    // After its scan: its server is told to end, without waiting for it.
    virtual void endSoon() = 0;
    virtual bool running() const = 0; // its server has not ended yet
};

// The standbys of one route in one run: while its scans remain to be
// started, up to `most` are kept booting or booted, each taken by one of
// them; none is ever started for a run without one. The first boot that fails turns
// them off for the rest of the run (its cause told once through `told`):
// the scans then boot for themselves, as with no standby.
class Standbys
{
public:
    using Maker = std::function<std::unique_ptr<StandbySlot>(const ScanRequest &sample)>;

    // `sample`: a request of the route, whose command they boot with (any
    // of its scanners runs in what was booted for another's).
    Standbys(Maker maker, const ScanRequest &sample, int bootAheadScans, int most,
             std::function<void(const QString &)> told);
    ~Standbys(); // the standbys not taken end here

    const LaunchRoute *route() const { return m_sample.route; }

    // Starts standbys up to the number wanted.
    void keepReady();

    // A scan of the route starts: its standby (booted or booting), or null when
    // none was booting yet or they are turned off.
    std::unique_ptr<StandbySlot> take();

    // A standby's boot failed: no more for this run.
    void failed(const QString &cause);

    bool off() const { return !m_failure.isNull(); }

private:
    Maker m_maker;
    ScanRequest m_sample;
    int m_left; // Windows scans not started yet
    int m_most;
    std::function<void(const QString &)> m_told;
    QString m_failure;
    std::deque<std::unique_ptr<StandbySlot>> m_standbys; // the oldest first: booted soonest
    std::vector<std::unique_ptr<StandbySlot>> m_ended;   // failed ones, ended outside their own calls
    QObject m_context;                                   // for calls from the event loop, which end with the pool
};

} // namespace ombrel
