/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/run/outputcapture.h"

#include "contract/filedescription.h"
#include "contract/formatnames.h"
#include "launcher/core/launchroute.h"
#include "launcher/core/stamp.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace ombrel {

// One plug-in to scan, as the runner hands it to a slot.
struct ScanRequest
{
    QString path;            // as handed to the scanner, unchanged
    QString scanner;         // the scanner for the file's architecture
    Stamp stamp;             // taken before the scan, for the cache
    int timeLimitMs = 30000; // a scan still running then is killed
    // What to read it as (PluginDescription::format).
    QString format = QString::fromLatin1(formats::kUnnamed);
    // A program, with its first arguments, that the scanner is started
    // through (files/scannerset.h's LaunchRow); empty: the scanner itself.
    QStringList launcher = QStringList();
    // How the scan starts, is prepared, sandboxed and read back where that
    // differs from a scanner started directly (LaunchRow::route); null: it does not.
    const LaunchRoute *route = nullptr;
    // What the result's binary field says of the file ("win64"); empty: nothing.
    QString binary = QString();
    // Where the file is a Linux bridge's Windows file (files/bridges.h):
    // the bridge, which the result is listed under. Empty: none.
    QString bridge = QString();
    // Set: a processing check of one plug-in of the file ("<index> <id>",
    // contract/filedescription.h's checkPluginVariable()), not a scan.
    QString check = QString();

    // The route's name, as the scan server knows it; empty: none.
    QString routeName() const { return route ? route->name : QString(); }
    // What starts the scan, program first; the path follows it.
    QStringList command() const { return launcher + QStringList{scanner}; }
};

// What the process of one scan did, as the slot that ran it saw it.
struct ProcessEnd
{
    enum class Ending {
        Exited,     // exitCode holds the scanner's exit code
        Crashed,    // died by `signal`
        TimedOut,   // killed by the runner at the time limit
        NotStarted, // could not be started or set up on our side: `failure` says why
    };
    Ending ending = Ending::NotStarted;
    int exitCode = 0;
    int signal = 0;
    QString failure;
    OutputCapture output; // what is kept of its standard error (and the plug-in's stdout)
    // What the scan left to describe the file, however it ended; the only
    // thing read back from it. `described` false when it left none (an
    // older scanner, or one that ended before writing it).
    FileDescription description;
    bool described = false;
    qint64 milliseconds = 0;
    QDateTime endedAt;           // UTC
    QString scanner;             // the program that was (or was to be) started
    bool memoryLimitHit = false; // it ended abnormally at the scan's memory limit
    QString protection;          // what kept it from harming the user (ScanResult::protection)
};

} // namespace ombrel

Q_DECLARE_METATYPE(ombrel::ProcessEnd)
