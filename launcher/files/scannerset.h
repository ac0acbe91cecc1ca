/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/files/launchrows.h"
#include "launcher/core/scanresult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

struct InstalledScanner
{
    QString path;
    BinaryFormat format;                // what it can load
    QStringList launcher;               // LaunchRow::launcher
    QString binary;                     // LaunchRow::binary
    const LaunchRoute *route = nullptr; // LaunchRow::route
};

struct ScannerSet
{
    InstalledScanner native; // path empty when there is none
    QList<InstalledScanner> companions;
    QList<LaunchRow> absent; // the rows other than the native one whose scanner is not installed
    QString server;          // the scan server (ombrel-scan-server), in the layout; empty when absent

    // The scanner for a file of this format; null when no installed one loads it.
    const InstalledScanner *scannerFor(const BinaryFormat &format) const;
};

// `given` (--scanner) replaces the native scanner of the layout; the
// companions are always looked for in the layout. `launcherPath` is the
// launcher's executable: the layout is relative to its folder, and its own
// format stands for a native scanner that is a script rather than a binary.
ScannerSet findScanners(const QString &given, const QString &launcherPath);

// What every installed scanner is, for the cache: entries scanned under
// another set stand for nothing, so installing a scanner makes the next run
// scan what none could before. A result of a route stands on this, the
// programs that run its scanners included.
QString scannerSetIdentity(const ScannerSet &scanners);

// The same of the scanners started directly (the native one and its
// companions without a route): what their results stand on, so that
// removing, installing or upgrading what runs a route's scanners scans
// none of them again.
QString linuxScannerSetIdentity(const ScannerSet &scanners);

// What a file or bundle is built for: a file's header; a bundle's
// binaries' (formats.h), the format of the first one's system (ELF or PE)
// listing every architecture found among that system's, so that the
// scanner of any of them takes the bundle. A bundle with no
// binary reads as Unreadable: the native scanner then reports it.
BinaryFormat candidateBinaryFormat(const QString &path);

// Reads each file's header and takes out of `paths` the files that no
// scanner is to be started for, with their results: no executable format
// (not-a-plugin) or none that an installed scanner loads (foreign). Returns
// the scanner for each remaining path; a file that cannot be read goes to
// the native scanner, which reports it as it reports any file.
QHash<QString, InstalledScanner> assignScanners(const ScannerSet &scanners, QStringList *paths,
                                                QList<ScanResult> *unstarted);

} // namespace ombrel
