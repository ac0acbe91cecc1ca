/* SPDX-License-Identifier: ISC */
// ombrel-scan: scans a whole plug-in library, every format of it
// (launcher/files/formats.h), several files at once, each scan in a scan
// server's sandbox where one can be had, and remembers what it found.
//
// Usage: ombrel-scan [options] [file or folder...]
// With no file or folder, scans each format's folders: those in its
// variable, else (or, for some formats, then) its usual ones; --help
// lists them.
//
// Exit codes: exitcodes.cpp states them, once, for main() and every page.

#include "errors.h"
#include "exitcodes.h"
#include "hostsstep.h"
#include "listindexer.h"
#include "logcommand.h"
#include "manpage.h"
#include "options.h"
#include "reportwriter.h"
#include "stopsignals.h"
#include "terminalwidth.h"
#include "usage.h"
#include "watchcommand.h"

#include "launcher/cache/scancache.h"
#include "launcher/files/candidates.h"
#include "launcher/files/formats.h"
#include "launcher/hosts/servedhosts.h"
#include "launcher/library/readablefolders.h"
#include "launcher/library/libraryscan.h"
#include "launcher/report/jsonlines.h"
#include "launcher/report/nothingfound.h"
#include "launcher/report/report.h"
#include "launcher/report/terminaltext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <unistd.h>

using namespace ombrel;

namespace {

// Where the native scanner is looked for when --scanner does not name it,
// for --help: the layout that findScanners() reads.
QStringList scannerPlaces()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/OmbrelPluginScanner"),
            QDir::cleanPath(dir + QStringLiteral("/../libexec/ombrel/OmbrelPluginScanner"))};
}

// Where a run without inputs looks, per format.
QList<SearchedFormat> searchedFolders(const QStringList &formats)
{
    QList<SearchedFormat> searched;
    for (const PluginFormat &format : pluginFormats()) {
        if (!formats.isEmpty() && !formats.contains(format.name))
            continue;
        SearchedFormat one{format.name,
                           format.pathVariable,
                           !qEnvironmentVariableIsEmpty(format.pathVariable.toLatin1().constData()),
                           {}};
        for (const QString &folder : formatFolders(format, false))
            one.folders.append({folder, QFileInfo(folder).isDir()});
        searched << one;
    }
    return searched;
}

// A path as people write it in a shell: the home as "~", which keeps the
// line short whatever the user's name.
QString asPeopleWriteIt(const QString &path)
{
    const QString home = QDir::homePath();
    return home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/'))
        ? QLatin1Char('~') + path.mid(home.size())
        : path;
}

// One line on a terminal, rewritten in place.
class Progress
{
public:
    explicit Progress(bool enabled)
        : m_enabled(enabled)
    {
        m_clock.start();
    }

    void planned(int total) { m_total = total; }

    void started(const QString &path)
    {
        m_current = escapedForTerminal(path);
        show();
    }

    void finished()
    {
        ++m_done;
        show();
    }

    void clear() const
    {
        if (m_enabled)
            std::fputs("\r\033[K", stderr);
    }

private:
    void show() const
    {
        if (!m_enabled)
            return;
        std::fprintf(stderr, "\r\033[K[%d/%d] %.1fs %s", m_done, m_total, m_clock.elapsed() / 1000.0,
                     qPrintable(m_current));
        std::fflush(stderr);
    }

    int m_total = 0;
    int m_done = 0;
    bool m_enabled;
    QString m_current;
    QElapsedTimer m_clock;
};

// The hosts served now, for --help.
QString servedNow()
{
    QStringList hosts;
    QString error;
    if (!readServedHosts(&hosts, &error))
        return QStringLiteral("unknown: ") + error;
    return hosts.isEmpty() ? QStringLiteral("none") : hosts.join(QLatin1Char(','));
}

// --check takes no value but "blacklist" (--check=blacklist: what crashed
// or hung while processing also goes on Ardour's blacklist, where served):
// that one is read as --check, and said in *blacklist. Empty, or the error.
QString takeCheckBlacklist(QStringList *arguments, bool *blacklist)
{
    *blacklist = false;
    for (int i = 1; i < arguments->size() && arguments->at(i) != QLatin1String("--"); ++i) {
        if (!arguments->at(i).startsWith(QLatin1String("--check=")))
            continue;
        if (arguments->at(i) != QLatin1String("--check=blacklist"))
            return QStringLiteral("%1: --check takes nothing, or =blacklist").arg(arguments->at(i));
        (*arguments)[i] = QStringLiteral("--check");
        *blacklist = true;
    }
    return QString();
}

// The options, each description naming the default in force, as --help
// shows it.
struct CommandLine
{
    const QString processors = QString::number(defaultJobs());
    const QCommandLineOption jobs{
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("scans at once, 1 to 1024\n(default: %1, the number of processors)").arg(processors),
        QStringLiteral("n"),
        processors};
    const QCommandLineOption timeout{QStringLiteral("timeout"),
                                     QStringLiteral("a scan still running then is killed; 0.1 to 86400 (default: 30)"),
                                     QStringLiteral("seconds"), QStringLiteral("30")};
    const QCommandLineOption rescan{QStringLiteral("rescan"), QStringLiteral("scan every file again")};
    const QCommandLineOption retry{QStringLiteral("retry-failed"),
                                   QStringLiteral("scan crashed, timed-out and memory-limit plug-ins again")};
    const QCommandLineOption json{QStringLiteral("json"),
                                  QStringLiteral("print one JSON document instead of the table")};
    const QCommandLineOption jsonLines{QStringLiteral("json-lines"),
                                       QStringLiteral("print one JSON object per line as each result is known")};
    const QCommandLineOption changes{QStringLiteral("changes"),
                                     QStringLiteral("under the table, name every file new, changed or removed since "
                                                    "the last run, however many (default: up to %1)")
                                         .arg(kMostChangesNamed)};
    const QCommandLineOption cache{
        QStringLiteral("cache"),
        QStringLiteral("the cache file (default:\n%1)").arg(asPeopleWriteIt(defaultCacheFile())),
        QStringLiteral("file"), defaultCacheFile()};
    const QCommandLineOption scanner{QStringLiteral("scanner"),
                                     QStringLiteral("the native scanner to run (default:\n%1,\nelse %2;\n"
                                                    "32-bit plug-ins: the i386/ folder beside it)")
                                         .arg(scannerPlaces().at(0), scannerPlaces().at(1)),
                                     QStringLiteral("file")};
    const QCommandLineOption log{QStringLiteral("log"),
                                 QStringLiteral("show, without scanning, what the cache knows of one plug-in: "
                                                "outcome, exit code or signal, when, and its last lines"),
                                 QStringLiteral("file")};
    const QCommandLineOption sandbox{QStringLiteral("sandbox"),
                                     // What "here" is costs a run of bwrap: told only with the help.
                                     QStringLiteral("auto, require or off\n(default: auto; here: %1)"),
                                     QStringLiteral("mode"), QStringLiteral("auto")};
    const QCommandLineOption memoryLimit{
        QStringLiteral("memory-limit"),
        QStringLiteral("a scan that uses more memory ends; 16M to 1T, or 0 for none (default: 2G)"),
        QStringLiteral("size"), QStringLiteral("2G")};
    const QCommandLineOption allowRead{QStringLiteral("allow-read"),
                                       QStringLiteral("a folder plug-ins may also read in the sandbox; repeatable"),
                                       QStringLiteral("folder")};
    const QCommandLineOption format{QStringLiteral("format"),
                                    QStringLiteral("the formats to scan, separated by ',' (default: every one: %1)")
                                        .arg(formatNames().join(QStringLiteral(", "))),
                                    QStringLiteral("names")};
    const QCommandLineOption keepWine{
        QStringLiteral("keep-wine"),
        QStringLiteral("keep Wine running between the Windows scans of a job: up to three times faster, but a "
                       "Windows plug-in made to reach into Wine's own processes could change the next ones' "
                       "results (default: Wine ends with each scan)")};
    const QCommandLineOption watch{QStringLiteral("watch"),
                                   QStringLiteral("after the scan, keep watching its folders: scan what is added or "
                                                  "changed, drop what is removed, and print each change; "
                                                  "Ctrl-C ends it")};
    const QCommandLineOption watchInterval{
        QStringLiteral("watch-interval"),
        QStringLiteral("where the system's inotify limits allow no watch, --watch looks for changes every n "
                       "seconds instead; 1 to 86400 (default: 30)"),
        QStringLiteral("n"), QStringLiteral("30")};
    const QCommandLineOption quiet{QStringLiteral("quiet"),
                                   QStringLiteral("print nothing of the scan (no table, JSON or summary); "
                                                  "problems and, with --watch, what it watches and each change "
                                                  "still are")};
    const QCommandLineOption serve{
        QStringLiteral("serve"),
        // What is served now costs a read of the user's choice: told only with the help.
        QStringLiteral("from now on, keep these hosts' own plug-in lists in step with this one, at every run and "
                       "--watch: %1, separated by ','; none takes out what was written for them (now: %2)"),
        QStringLiteral("hosts")};
    const QCommandLineOption table{QStringLiteral("table"),
                                   QStringLiteral("with --serve, print the table even where nothing was scanned "
                                                  "(default: only what was served, unless the run scanned)")};
    const QCommandLineOption check{
        QStringLiteral("check"),
        QStringLiteral("also check that each plug-in that scanned ok processes audio: crashes, hangs, NaN or "
                       "infinite output, denormals on silence, a gain blow-up, state that does not load back, a "
                       "per-block leak, more than a core's time; cached like the scans. --check=blacklist also "
                       "puts what crashed or hung while processing on Ardour's blacklist, where served; --check "
                       "alone takes that back")};
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help")};
    const QCommandLineOption version{QStringLiteral("version"), QStringLiteral("show the program's version")};
    // For the build: the man page, or the shell completion, from its template (manpage.h); not in --help.
    const QCommandLineOption manPage{QStringLiteral("man-page"), QString(), QStringLiteral("template")};

    QList<QCommandLineOption> all() const
    {
        return {jobs,   timeout, rescan,  retry,       json,      jsonLines, changes, cache,
                format, scanner, sandbox, memoryLimit, allowRead, keepWine,  watch,   watchInterval,
                serve,  table,   quiet,   log,         check,     help,      version, manPage};
    }

    QList<QCommandLineOption> forHelp() const
    {
        QList<QCommandLineOption> options = all();
        options.removeLast(); // --man-page
        for (QCommandLineOption &option : options) {
            if (option.names() == sandbox.names())
                option.setDescription(option.description().arg(sandboxOnThisMachine()));
            if (option.names() == serve.names())
                option.setDescription(
                    option.description().arg(ombrel::servedHostNames().join(QStringLiteral(", ")), servedNow()));
        }
        return options;
    }
};

// What the run tells as it goes: problems on stderr, the progress line,
// and with --json-lines each result as soon as it is known. A line that
// cannot be written ends the run: nobody reads the rest.
class CommandLineEvents : public LibraryScanEvents
{
public:
    explicit CommandLineEvents(bool jsonLines)
        : m_jsonLines(jsonLines)
        , m_progress(::isatty(STDERR_FILENO))
    {
    }

    void setScan(LibraryScan *scan) { m_scan = scan; }

    void problem(LibraryProblem, const QString &message) override
    {
        printError(message);
        m_told << message;
    }
    void scansPlanned(int count) override;
    void scanStarted(const QString &path) override { m_progress.started(path); }
    void result(const ScanResult &result, bool scanned) override
    {
        if (m_jsonLines && !writeLine(jsonLineResult(result)))
            m_scan->cancel();
        if (scanned)
            m_progress.finished();
    }

    // After the run: the progress line goes, and signals have their
    // default effect again (nothing reads the signal socket any more).
    void scanEnded();

    bool writeLine(const QByteArray &line)
    {
        if (m_outputError.isEmpty())
            writeStandardOutput(line, &m_outputError);
        return m_outputError.isEmpty();
    }
    QString outputError() const { return m_outputError; }
    // The problems told, which a watch after the run does not tell again.
    QStringList told() const { return m_told; }

private:
    QStringList m_told;
    bool m_jsonLines;
    LibraryScan *m_scan = nullptr;
    Progress m_progress;
    QString m_outputError;
    StopSignals m_interrupt;
};

void CommandLineEvents::scansPlanned(int count)
{
    m_progress.planned(count);
    if (!m_interrupt.begin([this] { m_scan->cancel(); }))
        printError(QStringLiteral("cannot set up signal handling; Ctrl-C ends the run without saving the cache"));
}

void CommandLineEvents::scanEnded()
{
    m_progress.clear();
    m_interrupt.end();
}

// The scan's options from the command line; ExitDone, or ExitUsage with
// the error told.
int readScanOptions(const QCommandLineParser &parser, const CommandLine &options, LibraryScanOptions *scanOptions)
{
    QString message;
    if (!parseJobs(parser.value(options.jobs), &scanOptions->jobs, &message)
        || !parseTimeout(parser.value(options.timeout), &scanOptions->timeLimitMs, &message)
        || !parseMemoryLimit(parser.value(options.memoryLimit), &scanOptions->memoryLimitBytes, &message)
        || !parseSandboxMode(parser.value(options.sandbox), &scanOptions->sandbox, &message)
        || (parser.isSet(options.format)
            && !parseFormats(parser.value(options.format), &scanOptions->formats, &message))) {
        printError(message);
        return ExitUsage;
    }
    if (parser.isSet(options.jsonLines) && parser.isSet(options.json)) {
        printError(QStringLiteral("--json and --json-lines: choose one"));
        return ExitUsage;
    }
    if (parser.isSet(options.watch) && parser.isSet(options.json)) {
        printError(QStringLiteral("--watch tells each change on a line of its own: use --json-lines, not --json"));
        return ExitUsage;
    }
    scanOptions->inputs = parser.positionalArguments();
    scanOptions->rescan = parser.isSet(options.rescan);
    scanOptions->keepBooted = parser.isSet(options.keepWine);
    scanOptions->retryFailed = parser.isSet(options.retry);
    scanOptions->check = parser.isSet(options.check);
    scanOptions->cacheFile = parser.value(options.cache);
    scanOptions->scanner = parser.value(options.scanner);
    scanOptions->layoutBase = QCoreApplication::applicationFilePath();
    scanOptions->readOnlyPaths = parser.values(options.allowRead);
    for (const QString &path : scanOptions->readOnlyPaths) {
        const QString problem = readOnlyPathProblem(path);
        if (!problem.isEmpty()) {
            printError(QStringLiteral("--allow-read ") + problem);
            return ExitUsage;
        }
    }
    return ExitDone;
}

// --serve: the hosts to keep in step with the user's list, written down.
// ExitDone, or the error told and the exit code.
int writeServedHostsOption(const QCommandLineParser &parser, const CommandLine &options,
                           const LibraryScanOptions &scanOptions)
{
    if (!parser.isSet(options.serve))
        return ExitDone;
    QStringList hosts;
    QString message;
    if (!parseServedHosts(parser.value(options.serve), &hosts, &message)) {
        printError(message);
        return ExitUsage;
    }
    if (!isUsersList(scanOptions.cacheFile)) {
        printError(QStringLiteral("--serve: hosts are served from your own list (%1), not from --cache's")
                       .arg(defaultCacheFile()));
        return ExitUsage;
    }
    if (!writeServedHosts(hosts, &message)) {
        printError(message);
        return ExitCache;
    }
    return ExitDone;
}

// The exit code of a run that ended without results, its error told; -1
// for one that has them.
int exitWithoutResults(const LibraryScanSummary &summary)
{
    switch (summary.status) {
    case LibraryScanStatus::NoScanner:
    case LibraryScanStatus::NoSandbox:
        printError(summary.error);
        return ExitUsage;
    case LibraryScanStatus::UnreadableInput: // told as a problem already
        return ExitUsage;
    case LibraryScanStatus::CacheNotWritten:
        printError(summary.error);
        return ExitCache;
    case LibraryScanStatus::Completed:
    case LibraryScanStatus::Interrupted:
        break;
    }
    return -1;
}

// The run's report on standard output, as the options ask for it.
void writeReport(const QCommandLineParser &parser, const CommandLine &options, const LibraryScanOptions &scanOptions,
                 const LibraryScanSummary &summary, CommandLineEvents &events)
{
    const bool interrupted = summary.status == LibraryScanStatus::Interrupted;
    const RunProtection protection{summary.protection, summary.protectionNote};
    if (parser.isSet(options.quiet)) {
        // Problems were told as they came; the rest is not wanted.
    } else if (parser.isSet(options.jsonLines))
        events.writeLine(jsonLineSummary(summary.results, summary.scanner, interrupted, protection, summary.changes));
    else if (parser.isSet(options.json))
        events.writeLine(
            reportJson(summary.results, summary.scanner, interrupted, protection, summary.changes, summary.resultJson));
    else if (summary.results.isEmpty() && summary.inputNotFound) {
        // Every path named was missing, which its error line said: no empty
        // table under it.
    } else if (parser.isSet(options.serve) && !parser.isSet(options.table)
               && summary.started + summary.notStarted == 0) {
        // Asked to serve hosts, from the list as it was: the lines of what
        // was served say it all, not the list's whole table again.
    } else {
        const int width = tableWidth();
        QString table
            = reportTable(summary.results, protection,
                          logCommandLine(parser.isSet(options.cache) ? parser.value(options.cache) : QString()), width,
                          summary.changes, parser.isSet(options.changes) ? -1 : kMostChangesNamed);
        // A first run on a machine without plug-ins (LV2 specifications
        // at most): say where it looked.
        const bool nothing = std::all_of(summary.results.begin(), summary.results.end(),
                                         [](const ScanResult &result) { return result.specifications; });
        if (nothing && scanOptions.inputs.isEmpty() && !interrupted)
            table += nothingFoundNote(searchedFolders(scanOptions.formats), width);
        events.writeLine(table.toUtf8());
    }
}

// checkBlacklist: --check=blacklist was given (takeCheckBlacklist()).
int scanLibrary(const QCommandLineParser &parser, const CommandLine &options, bool checkBlacklist)
{
    LibraryScanOptions scanOptions;
    if (const int usage = readScanOptions(parser, options, &scanOptions))
        return usage;
    int watchInterval = 0;
    QString message;
    if (!parseWatchInterval(parser.value(options.watchInterval), &watchInterval, &message)) {
        printError(message);
        return ExitUsage;
    }
    if (const int served = writeServedHostsOption(parser, options, scanOptions))
        return served;
    // The last --check given decides whether Ardour's blacklist takes its findings.
    if (scanOptions.check && isUsersList(scanOptions.cacheFile) && !writeCheckBlacklist(checkBlacklist, &message)) {
        printError(message);
        return ExitCache;
    }
    const bool jsonLines = parser.isSet(options.jsonLines);
    std::unique_ptr<WatchCommand> watcher;
    if (parser.isSet(options.watch)) {
        watcher = std::make_unique<WatchCommand>(LibraryWatchOptions{scanOptions, watchInterval}, jsonLines);
        watcher->begin();
    }
    CommandLineEvents events(jsonLines && !parser.isSet(options.quiet));
    LibraryScan scan(scanOptions, &events);
    events.setScan(&scan);
    LibraryScanSummary summary = scan.run(); // not const: a watch takes its results over
    events.scanEnded();
    if (const int ended = exitWithoutResults(summary); ended >= 0)
        return ended;
    writeReport(parser, options, scanOptions, summary, events);
    const bool interrupted = summary.status == LibraryScanStatus::Interrupted;
    // The list was saved: its index follows, once the output is out, and
    // the hosts served are brought in step with it.
    indexListInBackground(scanOptions.cacheFile);
    if (!interrupted)
        keepHostsInStepWith(scanOptions.cacheFile, parser.isSet(options.quiet), false, summary.stamps);
    if (!events.outputError().isEmpty()) {
        printError(events.outputError());
        return ExitOutput;
    }
    if (interrupted) {
        printError(QStringLiteral("interrupted; the cache holds %1 of the %2")
                       .arg(summary.inCache)
                       .arg(fileCount(summary.candidates)));
        // A watch is ended by a signal, the first scan's time or not (a
        // service stopped while it scans ends as well as one stopped later).
        return watcher ? ExitDone : ExitInterrupted;
    }
    if (summary.started == 0 && summary.notStarted > 0)
        return ExitNoneStarted;
    if (watcher)
        // Held no longer than needed.
        return watcher->run(std::move(summary.results), std::move(summary.stamps), events.told());
    return summary.inputNotFound ? ExitNotFound : ExitDone;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrel-scan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OMBREL_VERSION));

    const CommandLine options;
    QCommandLineParser parser;
    parser.addOptions(options.all());
    QStringList arguments = QCoreApplication::arguments();
    bool checkBlacklist = false;
    const QString refused = takeCheckBlacklist(&arguments, &checkBlacklist);
    if (!refused.isEmpty()) {
        printError(refused);
        return ExitUsage;
    }
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(options.help)) {
        std::fputs(qPrintable(usageText(options.forHelp())), stdout);
        return ExitDone;
    }
    if (parser.isSet(options.version)) {
        std::printf("ombrel-scan %s\n", OMBREL_VERSION);
        return ExitDone;
    }
    if (parser.isSet(options.manPage)) {
        QFile pageTemplate(parser.value(options.manPage));
        if (!pageTemplate.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("%1: cannot read the man page's template (%2)")
                           .arg(pageTemplate.fileName(), pageTemplate.errorString()));
            return ExitUsage;
        }
        const QString page = manPage(QString::fromUtf8(pageTemplate.readAll()), QStringLiteral(OMBREL_VERSION));
        std::fputs(page.toUtf8().constData(), stdout);
        return ExitDone;
    }
    if (parser.isSet(options.log))
        return printLog(parser.value(options.log), parser.value(options.cache), parser.value(options.scanner));
    return scanLibrary(parser, options, checkBlacklist);
}
