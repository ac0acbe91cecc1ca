/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/formatnames.h"
#include "contract/plugindescription.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// How one plug-in's scan ended, as the launcher records it.
enum class ScanOutcome {
    Ok,          // read: its plug-ins, at least one (VST 2: the record), are described
    Banned,      // refused by the scanner's ban list
    NotAPlugin,  // not loadable, no entry point, refused, or nameless
    Missing,     // nothing at the path, or a bridge's Windows file is a link whose file is gone
    Crashed,     // the scanner died by a signal inside the plug-in
    TimedOut,    // killed after the time limit
    NonUtf8Name, // the file's name is not valid UTF-8: it cannot be handed
                 // to the scanner; never scanned, never cached
    Failed,      // any other end: an exit code the scanner does not give, or
                 // the scanner could not be run for it (then failure says why)
    Foreign,     // built for a format or processor no installed scanner loads; not started
    MemoryLimit, // ended (crashed or failed) at the scan's memory limit
    Unloadable,  // a library that cannot be loaded here: a symbol or library it needs is missing
                 // (built for another system); the cause says which. Lists before it said
                 // not-a-plugin, which still reads.
};

// Every outcome, in the order reports list them.
const QList<ScanOutcome> &allOutcomes();

// Stable lower-case names, used in the cache file and the JSON report.
QString outcomeName(ScanOutcome outcome);
bool outcomeFromName(const QString &name, ScanOutcome *outcome);

struct ScanResult
{
    QString path;
    QString format = QString::fromLatin1(formats::kUnnamed); // what the file was scanned as (PluginDescription::format)
    ScanOutcome outcome = ScanOutcome::Failed;
    QList<PluginDescription> descriptions; // for Ok: every plug-in the file holds
    QString note;                          // for Ok: what a host should know of them (named without loading, say)
    QString unloadable;                    // for Ok: why its plug-ins, named without loading their binary,
                                           // cannot load here; empty when they were loaded
    int signal = 0;                        // for Crashed, and for an Ok read before the process crashed
    int exitCode = 0;                      // the scanner's exit code when it exited
    QString failure;                       // for Failed on the launcher's side: why; never cached
    bool notStarted = false;               // for Failed: its scan could not be started (nor its sandbox
                                           // set up), so nothing of it ran; never cached
    qint64 milliseconds = 0;               // wall time of the scan
    bool cached = false;                   // taken from the cache, not scanned in this run
    QDateTime scannedAt;                   // when the scan ended, in UTC
    QStringList lines;                     // the last lines the process printed, unless Ok
    QString scanner;                       // the scanner that was started, if one was
    QString binary;                        // for Foreign: what the file is built for; "win64"/"win32" for
                                           // a Windows file scanned under Wine
    QString protection;                    // what kept the scan from harming the user: "sandbox"; "limits"
                                           // (no sandbox: memory limit, system call filter, every process
                                           // of the scan killed); "none" (only its process group killed,
                                           // where no scan server is installed); empty when not scanned
    QString cause;                         // for NotAPlugin, where the file tells: why it is none; for
                                           // Unloadable: what is missing
    bool specifications = false;           // for NotAPlugin: an LV2 bundle of specifications alone, no failure
    QString bridgeTarget;                  // for a bridge (files/bridges.h): the Windows file scanned for it,
                                           // by its path beside the bridge; with Missing, the link whose file is gone
};

// Whether why a file could not be loaded (a not-a-plugin's cause) is a
// symbol or a library this system lacks ("undefined symbol: __exp_finite",
// "libfoo.so.1: cannot open shared object file", "version `GLIBC_2.38' not
// found"), not a file that is no plug-in: then it is Unloadable.
bool lacksWhatItNeeds(const QString &cause);

// An ok whose plug-ins were named without loading their binary, which
// cannot load here: listed, but no plug-ins a host can open.
inline bool cannotLoadHere(const ScanResult &result)
{
    return result.outcome == ScanOutcome::Ok && !result.unloadable.isEmpty();
}

// Whether a result's `binary` names a Windows file: one scanned under Wine
// ("win64", "win32"), or one no installed Wine could scan ("Windows, ...").
inline bool isWindowsBinary(const QString &binary)
{
    return binary == QLatin1String("win64") || binary == QLatin1String("win32")
        || binary.startsWith(QLatin1String("Windows, "));
}

// Whether the result tells the scanner's exit code: every scanner process
// that exited, not one that was killed or crashed.
inline bool toldExitCode(const ScanResult &result)
{
    return !result.scanner.isEmpty() && result.failure.isEmpty() && result.signal == 0
        && result.outcome != ScanOutcome::Crashed && result.outcome != ScanOutcome::TimedOut
        && result.outcome != ScanOutcome::MemoryLimit;
}

// Where a result is kept (the cache, a run's results): the path for the
// unnamed format (contract/formatnames.h), as it always was, and the format
// with the path for the others, since a library may carry several formats.
QString resultKey(const QString &path, const QString &format);
inline QString resultKey(const ScanResult &result)
{
    return resultKey(result.path, result.format);
}

QJsonObject toJson(const ScanResult &result);
// False when the object lacks what a result needs; an ok result needs at
// least one description (results recorded before there were any, or for a
// file that held none, are scanned again).
bool fromJson(const QJsonObject &object, ScanResult *result);

} // namespace ombrel
