/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/scanrequest.h"
#include "launcher/run/scanslot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ombrel {

// What a run asks of where its scans run.
struct SlotChoice
{
    QString server; // ombrel-scan-server; empty: none is installed
    // A sandbox where the system allows one, else what protection remains,
    // said so; unless it is required (no sandbox: no run) or turned off.
    bool sandboxRequired = false;
    bool sandboxOff = false;
    qint64 memoryLimit = 0;  // bytes of data per scan; 0: none
    bool keepBooted = false; // what a route boots kept between a server's scans
    QStringList readOnly;    // folders the scans may read, besides what they open
    int jobs = 1;            // scans at once
    // Told as the choice is made: that the scans run with less than a
    // sandbox's protection, and what a route sets up (or could not).
    std::function<void(const QString &)> noSandbox;
    std::function<void(const QString &)> preparingRoute;
};

struct ChosenSlots
{
    // Null where a sandbox is required and none can be had (`error` says why).
    std::unique_ptr<ScanSlotFactory> slots;
    QString error;
    QString protection;     // what protects each scan: "sandbox", "limits" or "none"
    QString protectionNote; // why not more; empty: nothing is missing
};

// Where the scans of `requests` run: a scan server per slot in a sandbox
// where one can be had; else, as the mode allows, a server without one, or
// a scanner process per plug-in where no server is installed. What the
// routes the scans take need is set up here, once, before any time limit.
ChosenSlots chooseSlots(const SlotChoice &choice, const QList<ScanRequest> &requests);

} // namespace ombrel
