/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/hostanswer.h"

#include "launcher/cache/scancache.h"
#include "launcher/files/scannerset.h"
#include "launcher/report/outcometext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

namespace ombrel {

namespace {

constexpr int kReserveMs = 1000; // of the time limit, for starting a scan and recording it
constexpr int kOverrunWaitMs = 5000;
constexpr size_t kMostOverruns = 2;

// Problems of a scan, said; results are taken from the summary.
class Events : public LibraryScanEvents
{
public:
    explicit Events(QStringList *problems)
        : m_problems(problems)
    {
    }
    void problem(LibraryProblem problem, const QString &message) override
    {
        // Said once at the start instead, or of no concern to a host.
        if (problem != LibraryProblem::NoSandbox && problem != LibraryProblem::NoPluginFiles)
            *m_problems << message;
    }
    void scansPlanned(int) override { }
    void scanStarted(const QString &) override { }
    void result(const ScanResult &, bool) override { }

private:
    QStringList *m_problems;
};

// One library scan of one file, on a thread of its own so that the
// answer never waits past its deadline for it.
struct Run
{
    QStringList problems;
    Events events{&problems};
    std::unique_ptr<LibraryScan> scan;
    LibraryScanSummary summary;
    std::unique_ptr<QThread> thread;
};

} // namespace

class HostAnswers::Private
{
public:
    Private(const HostAnswerOptions &options, std::function<void(const QString &)> say)
        : options(options)
        , say(std::move(say))
    {
    }

    QString listFile() const { return options.listFile.isEmpty() ? defaultCacheFile() : options.listFile; }

    // Scans the file into our list; where the list cannot be written, into
    // one of its own for this answer alone. False when no answer came in time.
    bool scan(const QString &format, const QString &path, ScanResult *result)
    {
        QDeadlineTimer deadline(options.timeLimitMs);
        LibraryScanSummary summary;
        if (!scanInto(format, path, listFile(), deadline, &summary))
            return false;
        std::unique_ptr<QTemporaryDir> own;
        if (summary.status == LibraryScanStatus::CacheNotWritten) {
            say(QStringLiteral("%1; scanned without recording it").arg(summary.error));
            own = std::make_unique<QTemporaryDir>();
            if (!scanInto(format, path, own->filePath(QStringLiteral("list.json")), deadline, &summary))
                return false;
        }
        for (const ScanResult &scanned : summary.results) {
            if (scanned.path == path) {
                *result = scanned;
                return true;
            }
        }
        if (!summary.error.isEmpty())
            say(summary.error);
        return false;
    }

    bool scanInto(const QString &format, const QString &path, const QString &list, const QDeadlineTimer &deadline,
                  LibraryScanSummary *summary)
    {
        if (!roomForScan(deadline)) {
            say(QStringLiteral("%1 scans stopped for running over their time have not ended: %2 is not scanned")
                    .arg(overrun.size())
                    .arg(path));
            return false;
        }
        LibraryScanOptions scanOptions;
        scanOptions.inputs = QStringList{path};
        scanOptions.formats = QStringList{format};
        scanOptions.timeLimitMs = int(qMax<qint64>(100, deadline.remainingTime() - kReserveMs));
        scanOptions.cacheFile = list;
        scanOptions.layoutBase = options.layoutBase;
        scanOptions.sandbox = options.sandbox;
        auto run = std::make_unique<Run>();
        run->scan = std::make_unique<LibraryScan>(scanOptions, &run->events);
        Run *running = run.get();
        run->thread.reset(QThread::create([running] { running->summary = running->scan->run(); }));
        run->thread->start();
        if (!run->thread->wait(deadline)) {
            // What ran over is stopped, and left to end while the answer goes out.
            run->scan->cancel();
            overrun.push_back(std::move(run));
            return false;
        }
        for (const QString &problem : run->problems)
            say(problem);
        *summary = run->summary;
        return true;
    }

    // Scans stopped for running over their time end beside the next ones,
    // but never more than kMostOverruns at once: a scan waits for the
    // oldest to end, within its own time. False when none ended in time.
    bool roomForScan(const QDeadlineTimer &deadline)
    {
        for (;;) {
            overrun.erase(std::remove_if(overrun.begin(), overrun.end(),
                                         [](const std::unique_ptr<Run> &run) { return run->thread->isFinished(); }),
                          overrun.end());
            if (overrun.size() < kMostOverruns)
                return true;
            if (!overrun.front()->thread->wait(deadline))
                return false;
        }
    }

    HostAnswerOptions options;
    std::function<void(const QString &)> say;
    ScannerSet scanners;
    std::unique_ptr<ScanCache> list;
    std::vector<std::unique_ptr<Run>> overrun;
};

HostAnswers::HostAnswers(const HostAnswerOptions &options, std::function<void(const QString &)> say)
    : d(std::make_unique<Private>(options, std::move(say)))
{
}

HostAnswers::~HostAnswers() = default;

bool HostAnswers::start()
{
    d->scanners = findScanners(QString(), d->options.layoutBase);
    if (d->scanners.native.path.isEmpty()) {
        d->say(QStringLiteral("no scanner installed beside %1: no request lists a plug-in").arg(d->options.layoutBase));
        return false;
    }
    d->list = std::make_unique<ScanCache>(d->listFile(), scannerSetIdentity(d->scanners));
    QString warning;
    d->list->load(&warning);
    if (!warning.isEmpty())
        d->say(warning);
    return true;
}

QString HostAnswers::find(const QString &path, const QStringList &formats, ScanResult *result)
{
    if (!d->list)
        return QStringLiteral("no scanner installed");
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("not an absolute path");
    if (!QFileInfo::exists(path))
        return QStringLiteral("no such file");
    const bool listed = std::any_of(formats.cbegin(), formats.cend(), [&](const QString &format) {
        return d->list->lookupCurrent(path, format, result);
    });
    if (!listed && !d->scan(formats.value(0), path, result))
        return QStringLiteral("no answer within the time limit of %1 s").arg(d->options.timeLimitMs / 1000.0);
    if (result->outcome != ScanOutcome::Ok)
        return outcomeLine(*result);
    if (cannotLoadHere(*result))
        return QStringLiteral("cannot load here: ") + result->unloadable;
    return QString();
}

bool HostAnswers::endOverruns()
{
    bool ended = true;
    for (const std::unique_ptr<Run> &run : d->overrun)
        ended = run->thread->wait(QDeadlineTimer(kOverrunWaitMs)) && ended;
    if (ended)
        d->overrun.clear();
    return ended;
}

} // namespace ombrel
