/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/launchroute.h"
#include "launcher/files/binaryformat.h"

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
const QList<const LaunchRoute *> &launchRoutes();

// The route whose scans a result's binary field names (LaunchRoute::ownsBinary);
// null for a file no route scans.
const LaunchRoute *routeOfBinary(const QString &binary);

} // namespace ombrel
