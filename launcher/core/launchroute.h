/* SPDX-License-Identifier: ISC */
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// What the sandbox (run/sandbox.h) shows the scans of one route besides
// what every scan sees, in this order: the private folders, then the
// binds (which may lie in them), then the environment.
struct SandboxShare
{
    struct Bind
    {
        QString from;          // outside the sandbox
        QString to;            // inside it, read-only
        bool required = false; // the sandbox fails without it; else bound where it exists
    };
    QStringList privateFolders; // empty and writable (capped as /tmp is), over what is bound there
    QList<Bind> binds;
    QList<QPair<QString, QString>> environment;

    bool isEmpty() const { return privateFolders.isEmpty() && binds.isEmpty() && environment.isEmpty(); }
};

// A route made ready for one run (LaunchRoute::prepare).
struct PreparedRoute
{
    QString failure;      // what could not be set up and why, told before the scans; empty: none
    SandboxShare sandbox; // what its scans see; empty where they cannot run as they should
};

// How the scans of a launch row (files/scannerset.h) start, are prepared,
// sandboxed, stamped and read back, where that differs from a scanner
// started directly: another system's programs, run by a program that runs
// them. The row points at it; every part that asks a scan's way asks it,
// never a flag. Where a hook is null, the rule after it holds.
struct LaunchRoute
{
    QString name; // what the scan server knows it by (ScanFrame::route); a lower-case word
    // Its scans run only in the sandbox, which shows them private copies of
    // what they would otherwise write to: why, as the failure of a scan
    // elsewhere. Empty: anywhere.
    QString sandboxOnly;
    // What runs its scanner is booted ahead of a scan, while earlier scans
    // run and outside the scan's time limit (run/standbys.h), or kept
    // between the scans of a server where the run asks for it.
    bool bootsAhead = false;
    QString runsIn; // what runs its scanners, as lines name it ("Wine")
    QString scans;  // its scans, as lines name them ("Windows scans")

    // Once per run, before its first scan and outside every time limit:
    // sets up what its scans need, told through `announce` before what
    // takes long. Null: nothing to set up.
    PreparedRoute (*prepare)(const std::function<void(const QString &)> &announce) = nullptr;
    // What its results stand on besides their files (Stamp::registry),
    // read now: a change of it scans them again. Null: nothing.
    QString (*standsOn)() = nullptr;
    // The folder holding what standsOn() reads, for a watch to look at,
    // and whether a file name in it is one of those. Null: nothing to watch.
    QString (*standsOnFolder)() = nullptr;
    bool (*standsOnFile)(const QString &name) = nullptr;
    // The signal an exit code of its scans stands for (their programs
    // cannot die by one and say so by their exit code); 0: none. Null: an
    // exit code is an exit code.
    int (*signalOf)(int exitCode) = nullptr;
    // The folders its plug-ins' installers put them in (the Wine prefix's),
    // searched by default besides the formats' own for the formats with
    // builds it runs; they need not exist. Null: none.
    QStringList (*pluginFolders)() = nullptr;
    // Whether a result's binary field ("win64") names a file scanned
    // through it: such a result stands on the route's scanners too.
    bool (*ownsBinary)(const QString &binary) = nullptr;
};

} // namespace ombrel
