/* SPDX-License-Identifier: ISC */
#include "watchcommand.h"

#include "errors.h"
#include "exitcodes.h"
#include "hostsstep.h"
#include "listindexer.h"
#include "reportwriter.h"
#include "stopsignals.h"
#include "terminalwidth.h"

#include "launcher/cache/scancache.h"
#include "launcher/report/tablefit.h"
#include "launcher/watch/changeline.h"

using namespace ombrel;

WatchCommand::WatchCommand(LibraryWatchOptions options, bool jsonLines)
    : m_watch(options, this)
    , m_listFile(options.scan.cacheFile.isEmpty() ? defaultCacheFile() : options.scan.cacheFile)
    , m_intervalSeconds(options.intervalSeconds)
    , m_jsonLines(jsonLines)
{
}

WatchCommand::~WatchCommand() = default;

int WatchCommand::run(QList<ScanResult> first, QHash<QString, QString> stamps, const QStringList &toldProblems)
{
    StopSignals stop;
    if (!stop.begin([this] { m_watch.stop(); }))
        printError(QStringLiteral("cannot set up signal handling; Ctrl-C ends the watch without saving the cache"));
    // Nothing else may come for hours: that it watches, what, and how it ends.
    if (!m_jsonLines && !writeStandardOutput(watchingLine(tableWidth()).toUtf8(), &m_outputError)) {
        printError(m_outputError);
        return ExitOutput;
    }
    m_watch.run(std::move(first), std::move(stamps), toldProblems);
    // A scan the stop cut short saved the list too.
    indexListInBackground(m_listFile);
    stop.end();
    if (!m_outputError.isEmpty()) {
        printError(m_outputError);
        return ExitOutput;
    }
    return ExitDone;
}

QString WatchCommand::watchingLine(int width) const
{
    const QString how = m_watch.polling() ? QStringLiteral("Looking for changes every %1 s").arg(m_intervalSeconds)
                                          : QStringLiteral("Watching for changes");
    QStringList lines = ombrel::wrapped(
        QStringLiteral("%1 (Ctrl-C ends it) in %2").arg(how, m_watch.roots().join(QStringLiteral(", "))), width,
        QStringLiteral("  "));
    lines.first().remove(0, 2);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void WatchCommand::problem(const QString &message)
{
    printError(message);
}

void WatchCommand::change(ChangeKind kind, const ScanResult &result)
{
    const QByteArray line = m_jsonLines ? jsonLineChange(kind, result) : changeLine(kind, result).toUtf8();
    // Nobody reads the changes any more: the watch has no purpose.
    if (m_outputError.isEmpty() && !writeStandardOutput(line, &m_outputError))
        m_watch.stop();
}

void WatchCommand::listSaved(const QHash<QString, QString> &stamps)
{
    indexListInBackground(m_listFile);
    keepHostsInStepWith(m_listFile, false, true, stamps);
}
