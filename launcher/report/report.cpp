/* SPDX-License-Identifier: ISC */
#include "launcher/report/report.h"

#include "launcher/core/duplicateids.h"
#include "launcher/report/jsonformat.h"
#include "launcher/report/outcometext.h"
#include "launcher/report/tablefit.h"
#include "launcher/report/tablelayout.h"
#include "launcher/report/terminaltext.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVector>

namespace ombrel {

namespace {

// A loader's error names the binary it could not load, which the row's
// path already names: "<binary>: libc.so.6: version `GLIBC_2.38' not found
// (required by <binary>)" comes to "libc.so.6: version `GLIBC_2.38' not found".
QString withoutBinary(QString reason, const QString &binary)
{
    if (binary.isEmpty())
        return reason;
    if (reason.startsWith(binary + QStringLiteral(": ")))
        reason.remove(0, binary.size() + 2);
    const QString requiredBy = QStringLiteral(" (required by %1)").arg(binary);
    if (reason.endsWith(requiredBy))
        reason.chop(requiredBy.size());
    return reason;
}

QString counted(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// A path as it goes between single quotes for the shell it is meant to be
// pasted into.
QString shellQuoted(const QString &path)
{
    QString quoted = escapedForTerminal(path);
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return quoted;
}

int unloadableCount(const QList<ScanResult> &results)
{
    return int(std::count_if(results.begin(), results.end(), cannotLoadHere));
}

int countOf(const QList<ScanResult> &results, ScanOutcome outcome)
{
    return int(
        std::count_if(results.begin(), results.end(), [outcome](const ScanResult &r) { return r.outcome == outcome; }));
}

// This run's scans that ran (`started`: their scanner was started, so
// something protected them) or could not start. Results from the cache, or
// judged without a scan (foreign, a name that cannot be handed over), are
// neither: nothing of them ran in this run.
int countOfRuns(const QList<ScanResult> &results, bool started)
{
    return int(std::count_if(results.begin(), results.end(), [started](const ScanResult &r) {
        return !r.cached && r.outcome != ScanOutcome::Foreign && r.outcome != ScanOutcome::NonUtf8Name
            && r.notStarted != started && (!started || !r.protection.isEmpty());
    }));
}

// A row of the table, and what it must say whole: why the file did not
// end ok, on a line of its own under the row.
struct TableRow
{
    QStringList cells;
    QString detail;
};

// Under a plug-in whose check found something or could not run: what,
// where, and what processing cost.
QString checkLine(const PluginDescription &d)
{
    if (d.check.isEmpty() || d.check == QLatin1String("passed"))
        return QString();
    QString line = QStringLiteral("check: ") + d.check;
    if (!d.checkCall.isEmpty())
        line += QStringLiteral(" in ") + d.checkCall;
    if (!d.checkDetail.isEmpty())
        line += QStringLiteral(": ") + escapedForTerminal(d.checkDetail);
    if (d.checkMicrosecondsPerSecond)
        line += QStringLiteral(" (%1% of a core in real time)")
                    .arg(double(*d.checkMicrosecondsPerSecond) / 1e4, 0, 'f', 2);
    return line;
}

// One row per plug-in the file holds; one for a file that holds none or
// did not end ok. The outcome cell holds the outcome's name alone, so that
// one long cause widens no column.
QList<TableRow> resultRows(const ScanResult &r)
{
    // Unloadable plug-ins are ok data but no plug-ins a host can open here.
    const QString word = cannotLoadHere(r) ? QStringLiteral("unloadable") : outcomeName(r.outcome);
    const QString text = escapedForTerminal(outcomeCell(r));
    const QString path = escapedForTerminal(r.path);
    const QString none = QStringLiteral("-");
    // Windows builds are marked, as a host loads them otherwise.
    const QString format = formatText(r);
    if (r.outcome != ScanOutcome::Ok || r.descriptions.isEmpty()) {
        QString detail = text == word ? QString() : text;
        if (r.outcome == ScanOutcome::Ok)
            detail = QStringLiteral("ok, but it holds no plug-in");
        return {{{none, none, format, none, none, word, path}, detail}};
    }
    QList<TableRow> rows;
    for (const PluginDescription &d : r.descriptions) {
        const auto count = [&none](const std::optional<qint64> &n) { return n ? QString::number(*n) : none; };
        // A checked plug-in's outcome names the check's verdict too.
        const QString outcome = d.check.isEmpty() ? word : word + QStringLiteral(", ") + d.check;
        rows << TableRow{{d.name.isEmpty() ? none : escapedForTerminal(d.name),
                          d.vendor.isEmpty() ? none : escapedForTerminal(d.vendor), format,
                          d.kind.isEmpty() ? none : d.kind,
                          count(d.audioInputs) + QLatin1Char('/') + count(d.audioOutputs), outcome, path},
                         checkLine(d)};
    }
    return rows;
}

// A line of prose under the table, broken between words to the width, the
// lines after the first indented.
QString prose(const QString &text, int maxWidth)
{
    QStringList lines = wrapped(text, maxWidth, QStringLiteral("  "));
    lines.first().remove(0, 2);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// One row per plug-in (a file's own where it holds none), with the detail
// lines under the rows that have one.
QString resultsTable(const QList<ScanResult> &listed, int maxWidth)
{
    const QStringList header
        = {QStringLiteral("name"),   QStringLiteral("vendor"),  QStringLiteral("format"), QStringLiteral("kind"),
           QStringLiteral("in/out"), QStringLiteral("outcome"), QStringLiteral("path")};
    QList<QStringList> rows{header};
    QStringList details{QString()};
    for (const ScanResult &r : listed) {
        for (const TableRow &row : resultRows(r)) {
            rows << row.cells;
            details << row.detail;
        }
    }
    const QList<QStringList> lines = tableLines(rows, maxWidth);
    QString table;
    for (int i = 0; i < lines.size(); ++i) {
        table += lines.at(i).join(QLatin1Char('\n')) + QLatin1Char('\n');
        if (!details.at(i).isEmpty())
            table
                += wrapped(details.at(i), maxWidth, QStringLiteral("    ")).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return table;
}

QString sharedIdLines(const QList<ScanResult> &results, int maxWidth)
{
    QString lines;
    for (const DuplicateId &duplicate : duplicateIds(results)) {
        QStringList files;
        for (const QString &file : duplicate.files)
            files << escapedForTerminal(file);
        lines += prose(QStringLiteral("Shared ID (a host keeps one of them): %1 %2 in %3")
                           .arg(duplicate.format, escapedForTerminal(duplicate.id), files.join(QStringLiteral(", "))),
                       maxWidth);
    }
    return lines;
}

// Listed from data beside their binary, they are no plug-ins a host can
// open here: say why, one line per file, and where to look, as loudly as
// a failure.
QString unloadableLines(const QList<ScanResult> &results, const QString &logCommand, int maxWidth)
{
    QString lines;
    const ScanResult *unloadable = nullptr;
    for (const ScanResult &r : results) {
        if (!cannotLoadHere(r))
            continue;
        lines += prose(QStringLiteral("Cannot load here, %1 listed without loading: %2: %3")
                           .arg(counted(r.descriptions.size(), "plug-in", "plug-ins"), escapedForTerminal(r.path),
                                escapedForTerminal(withoutBinary(r.unloadable, r.descriptions.value(0).file))),
                       maxWidth);
        if (!unloadable)
            unloadable = &r;
    }
    if (unloadable)
        lines += QStringLiteral("Why a plug-in cannot load here: %1 '%2'\n")
                     .arg(logCommand, shellQuoted(unloadable->path));
    return lines;
}

// The files new, changed or removed since the last run, one per line,
// unless so many that they would bury the table.
QString changedFileLines(const QList<ScanResult> &results, const ListChanges &changes, int mostChangesNamed,
                         int maxWidth)
{
    const int changeCount = int(changes.added.size() + changes.changed.size() + changes.removed.size());
    if (mostChangesNamed >= 0 && changeCount > mostChangesNamed)
        return prose(QStringLiteral("The %1 files new, changed or removed since the last run are not named here "
                                    "(more than %2; --changes names every one)")
                         .arg(changeCount)
                         .arg(mostChangesNamed),
                     maxWidth);
    QString lines;
    for (const QString &change : changesLines(results, changes, maxWidth))
        lines += change + QLatin1Char('\n');
    return lines;
}

} // namespace

QString reportTable(const QList<ScanResult> &results, const RunProtection &protection, const QString &logCommand,
                    int maxWidth, const ListChanges &changes, int mostChangesNamed)
{
    // A bundle of LV2 specifications is no failure and no plug-in: not
    // listed, kept whole in JSON. It is counted as the JSON counts it (a
    // file, not-a-plugin), so that the two reports of one run agree, and the
    // line after the counts says so.
    QList<ScanResult> listed;
    for (const ScanResult &r : results) {
        if (!r.specifications)
            listed << r;
    }
    QString table = resultsTable(listed, maxWidth);
    // What changed is counted where the run is summed up; the files are
    // named further down, unless so many that they would bury the table.
    table += prose(reportSummary(results)
                       + (changes.isEmpty() ? QString() : QStringLiteral("; ") + changesCount(changes)),
                   maxWidth);
    if (const qsizetype specifications = results.size() - listed.size())
        table += prose(QStringLiteral("%1 only LV2 specifications (counted above as not-a-plugin, not listed; "
                                      "--json lists them)")
                           .arg(specifications == 1 ? QStringLiteral("1 bundle holds")
                                                    : QStringLiteral("%1 bundles hold").arg(specifications)),
                       maxWidth);
    table += sharedIdLines(results, maxWidth);
    // Where to look next: the first row that did not end ok, scanned now or
    // taken from the cache, whose entry (and, for a scan that failed, its
    // last lines) --log prints. What the list never holds (a failure on the
    // launcher's side, a name that cannot be handed over, a file gone) says
    // what it can in its row; a bundle of specifications is no failure.
    const auto failed = std::find_if(results.begin(), results.end(), [](const ScanResult &r) {
        return r.outcome != ScanOutcome::Ok && !r.specifications && r.failure.isEmpty()
            && r.outcome != ScanOutcome::NonUtf8Name
            && (r.outcome != ScanOutcome::Missing || !r.bridgeTarget.isEmpty());
    });
    if (failed != results.end()) {
        table += QStringLiteral("Why a plug-in did not end ok: %1 '%2'\n").arg(logCommand, shellQuoted(failed->path));
    }
    table += unloadableLines(results, logCommand, maxWidth);
    table += changedFileLines(results, changes, mostChangesNamed, maxWidth);
    const QString line = protectionLine(protection, countOfRuns(results, true), countOfRuns(results, false));
    if (!line.isEmpty())
        table += prose(line, maxWidth);
    return table;
}

QString protectionLine(const RunProtection &protection, int scanned, int notStarted)
{
    // Results from the cache were protected by whatever held when they were
    // scanned; this run vouches only for its own scans, and never for one
    // that did not start.
    if (scanned == 0 && notStarted > 0)
        return QStringLiteral("No scan of this run could start (%1 tried); their rows say why").arg(notStarted);
    if (scanned == 0)
        return QString();
    const QString unstarted = notStarted == 0
        ? QString()
        : QStringLiteral("; %1 more could not start, and their rows say why").arg(notStarted);
    if (protection.protection == QLatin1String("sandbox"))
        return QStringLiteral("Protection: each scan of this run ran in a sandbox (no network, no writes outside "
                              "it, nothing of it left running)%1")
            .arg(unstarted);
    if (protection.protection == QLatin1String("limits"))
        return QStringLiteral("Protection: no sandbox (%1); each scan of this run had a memory limit and a "
                              "system call filter, and its processes ended with it%2")
            .arg(protection.note, unstarted);
    if (protection.protection == QLatin1String("none"))
        return QStringLiteral("Protection: none (%1); only each scan's process group was killed with it%2")
            .arg(protection.note, unstarted);
    return QString();
}

namespace {

// A file may hold several plug-ins (LADSPA and DSSI libraries, VST 3
// modules, CLAP files): the results count files, the descriptions plug-ins.
qsizetype describedCount(const QList<ScanResult> &results)
{
    qsizetype n = 0;
    for (const ScanResult &r : results)
        n += r.descriptions.size();
    return n;
}

} // namespace

QString fileCount(qsizetype n)
{
    return counted(n, "file", "files");
}

// "; checked: 40 passed, 2 denormal, 1 crashed", verdicts by count, most
// first; empty where nothing was checked.
QString checkSummary(const QList<ScanResult> &results)
{
    QMap<QString, int> verdicts;
    for (const ScanResult &r : results)
        for (const PluginDescription &d : r.descriptions)
            if (!d.check.isEmpty())
                ++verdicts[d.check];
    if (verdicts.isEmpty())
        return QString();
    QList<QPair<int, QString>> ordered;
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it)
        ordered << qMakePair(-it.value(), it.key());
    std::sort(ordered.begin(), ordered.end());
    QStringList parts;
    for (const auto &verdict : ordered)
        parts << QStringLiteral("%1 %2").arg(-verdict.first).arg(verdict.second);
    return QStringLiteral("; checked: ") + parts.join(QStringLiteral(", "));
}

QString reportSummary(const QList<ScanResult> &results)
{
    QStringList counts;
    const int unloadable = unloadableCount(results);
    for (ScanOutcome outcome : allOutcomes()) {
        if (const int n = countOf(results, outcome))
            counts << QStringLiteral("%1 %2").arg(n).arg(outcomeName(outcome));
        if (outcome == ScanOutcome::Ok && unloadable)
            counts.last() += QStringLiteral(" (%1 cannot load here)").arg(unloadable);
    }
    const int cached = int(std::count_if(results.begin(), results.end(), [](const ScanResult &r) { return r.cached; }));
    QString summary = QStringLiteral("%1: %2 (%3 scanned, %4 from the cache)")
                          .arg(fileCount(results.size()))
                          .arg(counts.isEmpty() ? QStringLiteral("none") : counts.join(QStringLiteral(", ")))
                          .arg(results.size() - cached)
                          .arg(cached);
    if (!results.isEmpty())
        summary += QStringLiteral("; %1 found").arg(counted(describedCount(results), "plug-in", "plug-ins"));
    return summary + checkSummary(results);
}

QString changesCount(const ListChanges &changes)
{
    return QStringLiteral("%1 new, %2 changed, %3 removed since the last run")
        .arg(changes.added.size())
        .arg(changes.changed.size())
        .arg(changes.removed.size());
}

QStringList changesLines(const QList<ScanResult> &results, const ListChanges &changes, int maxWidth)
{
    // As the table's cells give way: the path first (its folders before its
    // file name), then the name, which keeps its start and its end.
    const auto line = [maxWidth](const QString &change, const ScanResult &result) {
        const QString lead = change + QStringLiteral(": ");
        QString name = result.descriptions.isEmpty() ? QString() : escapedForTerminal(result.descriptions.first().name);
        const QString after = QStringLiteral(" (%1)").arg(result.format);
        QString path = escapedForTerminal(result.path);
        const auto over = [&] {
            return int(lead.size() + (name.isEmpty() ? 0 : name.size() + 1) + path.size() + after.size()) - maxWidth;
        };
        if (maxWidth > 0 && over() > 0)
            path = cutToWidth(path, qMax(int(path.size()) - over(), 12), ColumnFit::End);
        if (maxWidth > 0 && over() > 0 && !name.isEmpty())
            name = cutToWidth(name, qMax(int(name.size()) - over(), 12), ColumnFit::Middle);
        return lead + (name.isEmpty() ? QString() : name + QLatin1Char(' ')) + path + after;
    };
    QStringList lines;
    for (const ScanResult &result : results) {
        const QString change = changes.of(result);
        if (!change.isEmpty())
            lines << line(change, result);
    }
    for (const ScanResult &result : changes.removed)
        lines << line(QStringLiteral("removed"), result);
    return lines;
}

QJsonObject reportSummaryJson(const QList<ScanResult> &results, const QString &scanner, bool interrupted,
                              const RunProtection &protection, const ListChanges &changes)
{
    const int cached = int(std::count_if(results.begin(), results.end(), [](const ScanResult &r) { return r.cached; }));
    QJsonObject counts;
    for (ScanOutcome outcome : allOutcomes())
        counts.insert(outcomeName(outcome), countOf(results, outcome));
    QJsonObject summary{
        {QStringLiteral("version"), kJsonFormatVersion},
        {QStringLiteral("scanner"), scanner},
        {QStringLiteral("interrupted"), interrupted},
        {QStringLiteral("total"), int(results.size())},
        {QStringLiteral("scanned"), int(results.size()) - cached},
        {QStringLiteral("cached"), cached},
        {QStringLiteral("outcomes"), counts},
        {QStringLiteral("described"), int(describedCount(results))},
        {QStringLiteral("unloadable"), unloadableCount(results)},
        {QStringLiteral("specifications"),
         int(std::count_if(results.begin(), results.end(), [](const ScanResult &r) { return r.specifications; }))},
        {QStringLiteral("new"), int(changes.added.size())},
        {QStringLiteral("changed"), int(changes.changed.size())},
        {QStringLiteral("removed"), int(changes.removed.size())},
    };
    // Scans that could not start are counted; when none could, nothing
    // protected this run's scans.
    const int notStarted = countOfRuns(results, false);
    if (notStarted > 0)
        summary.insert(QStringLiteral("notStarted"), notStarted);
    const bool anyRan = notStarted == 0 || countOfRuns(results, true) > 0;
    if (!protection.protection.isEmpty() && anyRan)
        summary.insert(QStringLiteral("protection"), protection.protection);
    if (!protection.note.isEmpty() && anyRan)
        summary.insert(QStringLiteral("protectionNote"), protection.note);
    QJsonArray duplicates;
    for (const DuplicateId &duplicate : duplicateIds(results))
        duplicates.append(QJsonObject{{QStringLiteral("format"), duplicate.format},
                                      {QStringLiteral("id"), duplicate.id},
                                      {QStringLiteral("files"), QJsonArray::fromStringList(duplicate.files)}});
    if (!duplicates.isEmpty())
        summary.insert(QStringLiteral("duplicateIds"), duplicates);
    return summary;
}

QJsonObject reportResultJson(const ScanResult &result, const QString &change)
{
    return reportResultJson(result, change, toJson(result));
}

QJsonObject reportResultJson(const ScanResult &result, const QString &change, QJsonObject made)
{
    QJsonObject object = std::move(made);
    object.insert(QStringLiteral("cached"), result.cached);
    if (!change.isEmpty())
        object.insert(QStringLiteral("change"), change);
    return object;
}

QByteArray reportJson(const QList<ScanResult> &results, const QString &scanner, bool interrupted,
                      const RunProtection &protection, const ListChanges &changes,
                      const QHash<QString, QJsonObject> &made)
{
    QJsonArray plugins;
    for (const ScanResult &r : results) {
        const auto known = made.constFind(resultKey(r));
        plugins.append(known != made.constEnd() ? reportResultJson(r, changes.of(r), *known)
                                                : reportResultJson(r, changes.of(r)));
    }
    QJsonObject root = reportSummaryJson(results, scanner, interrupted, protection, changes);
    root.insert(QStringLiteral("plugins"), plugins);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace ombrel
