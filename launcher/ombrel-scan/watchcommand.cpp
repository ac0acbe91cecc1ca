#include "watchcommand.h"

#include "errors.h"
#include "exitcodes.h"
#include "hostsstep.h"
#include "listindexer.h"
#include "reportwriter.h"
#include "stopsignals.h"

#include "launcher/cache/scancache.h"
#include "launcher/watch/changeline.h"

using namespace ombrel;

WatchCommand::WatchCommand(LibraryWatchOptions options, bool jsonLines)
    : m_watch(options, this)
    , m_listFile(options.scan.cacheFile.isEmpty() ? defaultCacheFile() : options.scan.cacheFile)
    , m_jsonLines(jsonLines)
{
}

WatchCommand::~WatchCommand() = default;

int WatchCommand::run(QList<ScanResult> first, QHash<QString, QString> stamps, const QStringList &toldProblems)
{
    StopSignals stop;
    if (!stop.begin([this] { m_watch.stop(); }))
        printError(QStringLiteral("cannot set up signal handling; Ctrl-C ends the watch without saving the cache"));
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

void WatchCommand::listSaved()
{
    indexListInBackground(m_listFile);
    keepHostsInStepWith(m_listFile, false, true);
}
