/* SPDX-License-Identifier: ISC */
#pragma once

#include "scanserver/scanjob.h"

#include <QByteArray>

#include <sys/types.h>
#include <utility>
#include <vector>

class Reaper;

// Environment variables, (name, value) each.
using EnvironmentVariables = std::vector<std::pair<QByteArray, QByteArray>>;

// What the server does for the scans of one route (ScanFrame::route: the
// way the launcher's row starts its scanner) besides forking their
// command: what it needs before a scan, what it boots ahead for the one
// scan of a standby server or keeps between scans, and what it checks
// after every scan. A route is a folder of its own and a row in routes.cpp;
// a scan without a route forks its command and nothing more.
class ServerRoute
{
public:
    virtual ~ServerRoute() = default;

    // Before any scan (Frame::Boot): boots what the one scan through the
    // route that this server is started for runs on, outside its time
    // limit; the server then ends with that scan. `boot` as the scan will
    // be, but its file. Empty when booted, else the NotRun frame's why.
    virtual QByteArray bootAhead(const ScanJob &boot) = 0;
    virtual bool bootedAhead() const = 0;
    // Runs a scan through the route on what bootAhead() booted, as
    // runScanJob() does.
    virtual bool runBootedAhead(const ScanJob &job, const Reaper &reaper, int requests, int reply, int childSignals)
        = 0;

    // Before a scan through it (nothing booted ahead): empty when the scan
    // can go on, else why not.
    virtual QByteArray prepare(const ScanJob &job) = 0;

    // The variables (name, value) its scan's process starts with: set
    // around the fork, as they were after it.
    virtual EnvironmentVariables scanEnvironment() const { return {}; }

    // What a failed exec of its command could not start (ScanJob::cannotStart).
    virtual const char *cannotStart() const = 0;

    // What it keeps running between scans, for the reaper to spare.
    virtual std::vector<pid_t> kept() const { return {}; }

    // After every scan (of any kind), its processes gone: whether what it
    // keeps is as it was. False: end() it.
    virtual bool unchanged(const Reaper &) { return true; }

    // Ends what it keeps; between scans only, as every other process goes.
    virtual void end() { }
};
