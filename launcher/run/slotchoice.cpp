/* SPDX-License-Identifier: ISC */
#include "launcher/run/slotchoice.h"

#include "launcher/run/processslot.h"
#include "launcher/run/sandbox.h"
#include "launcher/run/serverslot.h"

#include <QDir>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace ombrel {

namespace {

// How many scans' Wine (what a route runs its scanners in) may boot ahead
// at once (standbys.h):
// boots overlap well, as part of each is waiting, so two per core
// (bench/wine, -j 1, 2 shared cores: 1 standby 330 ms a plug-in, 2 260 ms,
// 4 240 ms); each booted Wine holds some 75 MB.
int standbyCount(int jobs)
{
    return qMax(jobs, qBound(1, 2 * QThread::idealThreadCount(), 8));
}

// The files a sandboxed scan opens, by the paths as found: each plug-in,
// each scanner and each program one is started through (the sandbox binds
// the folders really holding them).
QStringList reachedFiles(const QList<ScanRequest> &requests)
{
    QSet<QString> files;
    for (const ScanRequest &request : requests) {
        files << request.path << request.scanner;
        if (!request.launcher.isEmpty())
            files << request.launcher.first();
    }
    return QStringList(files.begin(), files.end());
}

// What the routes the run's scans take need, set up once before any scan's
// time limit runs, and only for those routes; the scans of each route that
// boots ahead get standbys, booted while earlier scans run.
void prepareRoutes(const QList<ScanRequest> &requests, const std::function<void(const QString &)> &note,
                   ServerSlotSettings *settings)
{
    QSet<const LaunchRoute *> prepared;
    for (const ScanRequest &request : requests) {
        const LaunchRoute *route = request.route;
        if (!route || prepared.contains(route))
            continue;
        prepared.insert(route);
        const PreparedRoute ready = route->prepare ? route->prepare(note) : PreparedRoute();
        if (!ready.failure.isEmpty())
            note(ready.failure);
        if (!ready.sandbox.isEmpty())
            settings->sandbox.shares.insert(route->name, ready.sandbox);
        if (!route->bootsAhead)
            continue;
        ServerSlotSettings::BootAhead bootAhead;
        bootAhead.sample = request;
        bootAhead.scans = int(std::count_if(requests.begin(), requests.end(),
                                            [route](const ScanRequest &other) { return other.route == route; }));
        bootAhead.note = [note, route](const QString &cause) {
            note(QStringLiteral("%1; %2 boot %3 themselves from now on").arg(cause, route->scans, route->runsIn));
        };
        settings->bootAhead << bootAhead;
    }
}

} // namespace

ChosenSlots chooseSlots(const SlotChoice &choice, const QList<ScanRequest> &requests)
{
    ChosenSlots chosen;
    SandboxCheck check;
    if (choice.server.isEmpty())
        check.problem = QStringLiteral("no scan server (ombrel-scan-server) is installed beside ombrel-scan");
    else if (choice.sandboxOff)
        check.problem = QStringLiteral("the sandbox is turned off");
    else
        check = checkSandbox();
    chosen.protectionNote = check.problem;
    if (!check.available && choice.sandboxRequired) {
        chosen.error = QStringLiteral("no sandbox can be had: %1").arg(check.problem);
        return chosen;
    }
    if (choice.server.isEmpty()) {
        chosen.protection = QStringLiteral("none");
        choice.noSandbox(QStringLiteral("no sandbox: %1; plug-ins run with the user's rights").arg(check.problem));
        chosen.slots = std::make_unique<ProcessSlotFactory>();
        return chosen;
    }
    ServerSlotSettings settings;
    settings.server = choice.server;
    settings.memoryLimit = choice.memoryLimit;
    settings.keepBooted = choice.keepBooted;
    settings.sandboxed = check.available;
    settings.protection = check.available ? QStringLiteral("sandbox") : QStringLiteral("limits");
    if (check.available) {
        settings.sandbox.bubblewrap = check.bubblewrap;
        settings.sandbox.server = choice.server;
        settings.sandbox.readOnly = choice.readOnly;
        settings.sandbox.reached = reachedFiles(requests);
        settings.sandbox.workingFolder = QDir::currentPath();
        prepareRoutes(requests, choice.preparingRoute, &settings);
        settings.standbys = standbyCount(choice.jobs);
    } else if (!choice.sandboxOff && !choice.sandboxRequired) {
        choice.noSandbox(QStringLiteral("no sandbox: %1; scans run with the memory limit and a system call filter, "
                                        "and their processes end with them, but plug-ins can reach the user's files "
                                        "and network (--sandbox=require makes this an error)")
                             .arg(check.problem));
    }
    chosen.protection = settings.protection;
    chosen.slots = std::make_unique<ServerSlotFactory>(settings);
    return chosen;
}

} // namespace ombrel
