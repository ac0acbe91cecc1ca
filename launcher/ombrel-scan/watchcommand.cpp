#include "watchcommand.h"

#include "errors.h"
#include "exitcodes.h"
#include "hostsstep.h"
#include "listindexer.h"
#include "reportwriter.h"
#include "terminalwidth.h"

#include "launcher/cache/scancache.h"
#include "launcher/report/tablefit.h"
#include "launcher/watch/changeline.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace ombrel;

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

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
    // As during the scan: the handler only writes a byte, the event loop
    // stops the watch; close-on-exec, so no scan holds it.
    std::unique_ptr<QSocketNotifier> stopper;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopPipe) == 0) {
        stopper = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stopper.get(), &QSocketNotifier::activated, [this] { m_watch.stop(); });
        struct sigaction stopOnce = {};
        stopOnce.sa_handler = onStopSignal;
        stopOnce.sa_flags = SA_RESETHAND;
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(sig, &stopOnce, nullptr);
    } else {
        printError(QStringLiteral("cannot set up signal handling; Ctrl-C ends the watch without saving the cache"));
    }
    // Nothing else may come for hours: that it watches, what, and how it ends.
    if (!m_jsonLines && !writeStandardOutput(watchingLine(tableWidth()).toUtf8(), &m_outputError)) {
        printError(m_outputError);
        return ExitOutput;
    }
    m_watch.run(std::move(first), std::move(stamps), toldProblems);
    // A scan the stop cut short saved the list too.
    indexListInBackground(m_listFile);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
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

void WatchCommand::listSaved()
{
    indexListInBackground(m_listFile);
    keepHostsInStepWith(m_listFile, false, true);
}
