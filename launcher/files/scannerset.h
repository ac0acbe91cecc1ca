#pragma once

#include "launcher/files/binaryformat.h"
#include "launcher/core/launchroute.h"
#include "launcher/core/scanresult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// How a scan of a binary of one kind starts: which scanner runs it, and
// through which program. One row per kind, the native scanner's first;
// a new way of running scans (another processor, another system's files
// through a program that runs them) is a row. Places are relative to the
// launcher's folder or to the installed scanners' (../libexec/ombrel):
//   OmbrelPluginScanner          the native scanner (or the one named with --scanner)
//   i386/OmbrelPluginScanner     the 32-bit x86 scanner, on Linux
//   ombrel-scan-server           what runs a slot's scans in a sandbox, for every row
//   ombrel-winprobe64.exe        the Windows scanners, each started through
//   ombrel-winprobe32.exe        Wine's loader of its word size
struct LaunchRow
{
    // What its scanner loads; Container::None for the native row, whose
    // kind is read from the scanner found.
    BinaryFormat kind;
    QString scanner; // the scanner's place in the layout
    // A program, with its first arguments, that the scanner is started
    // through (by absolute path); empty: the scanner is started itself.
    QStringList launcher;
    // What a file of this kind lacks while the row's scanner is missing:
    // said with the file's foreign result, after what it is built for.
    QString whenAbsent;
    // Why a file of this kind is not scanned while the launcher program is
    // missing (which package installs it): the foreign result's cause.
    QString whenLauncherAbsent = QString();
    // What the result's binary field says of a file scanned through this
    // row ("win64"); empty: nothing.
    QString binary = QString();
    // How its scans start, are prepared, sandboxed and read back, where
    // that differs from a scanner started directly; null: it does not.
    const LaunchRoute *route = nullptr;
};

// Every row, the native scanner's first, with Wine looked for now: a
// watch or a host of the C library runs for days, and Wine installed or
// removed meanwhile counts from the next run.
QList<LaunchRow> launchRows();

// Every route a launch row may take, whether or not what it needs is
// installed.
QList<const LaunchRoute *> launchRoutes();

// The route whose scans a result's binary field names (LaunchRoute::ownsBinary);
// null for a file no route scans.
const LaunchRoute *routeOfBinary(const QString &binary);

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
