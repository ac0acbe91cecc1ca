/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/listchanges.h"
#include "launcher/core/scanresult.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// What protected the scans of a run, for the reports: ScanResult::protection's
// word, and when it is less than a sandbox, why.
struct RunProtection
{
    QString protection;
    QString note;
};

// How many files a table names when the list changed: a screen's worth.
constexpr int kMostChangesNamed = 10;

// For people: one row per plug-in (name, vendor, format, kind, ins/outs,
// outcome, path), a summary line (with changesCount() when the list
// changed), what protected the scans and, when a scan failed, the command
// that shows why: `logCommand`, as it can be pasted, followed by the quoted
// path. Rows wider than maxWidth (0: no limit) are cut to it where they can
// be, or go under their file's path (tableLines). The files that changed in
// the list (changesLines), or where there are more than mostChangesNamed
// (-1: no limit) a line saying so, come last but for the protection line,
// which is always the last.
QString reportTable(const QList<ScanResult> &results, const RunProtection &protection = {},
                    const QString &logCommand = QStringLiteral("ombrel-scan --log"), int maxWidth = 0,
                    const ListChanges &changes = {}, int mostChangesNamed = kMostChangesNamed);

// "Protection: ..." for the table's last line, said of the `scanned` scans
// this run made, and of the `notStarted` it could not start; empty when it
// tried none or nothing is known.
QString protectionLine(const RunProtection &protection, int scanned, int notStarted = 0);

// "1 file", "2 files".
QString fileCount(qsizetype n);

// "12 files: 9 ok, 1 banned, ... (3 scanned, 9 from the cache); 14 plug-ins found"
QString reportSummary(const QList<ScanResult> &results);

// "3 new, 1 changed, 2 removed since the last run".
QString changesCount(const ListChanges &changes);

// What changed in the list since the last run, for the table's last lines:
// a line per file ("new: Name path (format)", "removed: path (format)"),
// within maxWidth (0: no limit): the path gives way first, then the name;
// none when nothing changed.
QStringList changesLines(const QList<ScanResult> &results, const ListChanges &changes, int maxWidth = 0);

// For programs: one JSON document with every result and the counts.
// doc/schema/ombrel-scan-report.schema.json describes it.
// `made`: results' JSON (toJson()) already made, by resultKey(), taken as
// it is in place of making it again.
QByteArray reportJson(const QList<ScanResult> &results, const QString &scanner, bool interrupted,
                      const RunProtection &protection = {}, const ListChanges &changes = {},
                      const QHash<QString, QJsonObject> &made = {});

// The document's parts: the format version, scanner, counts (with what
// changed in the list); and one result, with `change` ("new", "changed")
// when it is not empty.
QJsonObject reportSummaryJson(const QList<ScanResult> &results, const QString &scanner, bool interrupted,
                              const RunProtection &protection = {}, const ListChanges &changes = {});
QJsonObject reportResultJson(const ScanResult &result, const QString &change = QString());
QJsonObject reportResultJson(const ScanResult &result, const QString &change, QJsonObject made);

} // namespace ombrel
