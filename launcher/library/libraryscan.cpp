/* SPDX-License-Identifier: ISC */
#include "launcher/library/libraryscan.h"

#include "launcher/library/checkplan.h"

#include "launcher/cache/scancache.h"
#include "launcher/files/bridges.h"
#include "launcher/files/candidates.h"
#include "launcher/files/formats.h"
#include "launcher/files/filestamp.h"
#include "launcher/files/scannerset.h"
#include "launcher/report/terminaltext.h"
#include "launcher/run/sandbox.h"
#include "launcher/run/scanrunner.h"
#include "launcher/run/slotchoice.h"

#include <QDateTime>
#include <QSet>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <memory>

namespace ombrel {

namespace {

// The plug-in files of the inputs, with every problem told as it is found.
// False when a folder given cannot be read: the user named it, so nothing
// is scanned.
bool collectCandidates(const QStringList &given, const QStringList &within, const QStringList &formats,
                       LibraryScanEvents *events, QList<Candidate> *candidates, CandidateProblems *problems,
                       bool *inputNotFound)
{
    // A mistyped path is the user's error, not a missing plug-in: it is
    // named, not scanned.
    QStringList inputs;
    for (const QString &input : given) {
        if (!QFileInfo::exists(input) && !QFileInfo(input).isSymLink()) {
            events->problem(LibraryProblem::InputNotFound,
                            QStringLiteral("%1: no such file or folder").arg(escapedForTerminal(input)));
            *inputNotFound = true;
            continue;
        }
        inputs << input;
    }
    QHash<QString, Bridge> bridges;
    const QStringList paths = !within.isEmpty()
        ? findCandidatesAt(within, inputs, problems, &bridges)
        : findCandidates(given.isEmpty() ? defaultPluginFolders(formats) : inputs, problems, &bridges);
    *candidates = candidatesOf(paths, formats, inputs, &bridges);
    bool givenUnreadable = false;
    for (const CandidateProblems::Folder &folder : problems->unreadableFolders) {
        events->problem(
            LibraryProblem::UnreadableFolder,
            QStringLiteral("cannot read folder %1 (%2)").arg(escapedForTerminal(folder.path), folder.reason));
        givenUnreadable = givenUnreadable || (folder.given && !inputs.isEmpty());
    }
    if (givenUnreadable)
        return false;
    // A look at a few paths tells nothing of whole folders.
    if (!within.isEmpty())
        return true;
    for (const QString &input : inputs) {
        // Walked again only when no candidate came from it under its name
        // (a file reached twice is listed once, maybe under another input).
        const auto fromIt = [&input](const Candidate &candidate) { return candidate.path.startsWith(input); };
        if (QFileInfo(input).isDir() && std::none_of(candidates->begin(), candidates->end(), fromIt)
            && findCandidates({input}).isEmpty())
            events->problem(LibraryProblem::NoPluginFiles,
                            QStringLiteral("%1: no plug-in file in this folder").arg(escapedForTerminal(input)));
    }
    return true;
}

// A run's results and what it still has to scan.
struct Plan
{
    QMap<QString, ScanResult> known; // by resultKey()
    QList<ScanRequest> requests;
    // By the candidate's path, taken once, before the cache is asked: a
    // bridge's holds its Windows file's.
    QHash<QString, QString> stamps;
};

// What is scanned for a candidate: the file itself, or a bridge's Windows file.
QString scannedPath(const Candidate &candidate)
{
    return candidate.bridgeTarget.isEmpty() ? candidate.path : candidate.bridgeTarget;
}

// A bridge's result, from its Windows file's scan: listed under the bridge,
// each plug-in in the file a Linux host loads, with the Windows file named.
void listUnderBridge(ScanResult *result, const QString &bridge, const QString &target)
{
    result->path = bridge;
    result->bridgeTarget = target;
    const QString linuxFile = bridgeLinuxFile(bridge);
    const bool bundle = QFileInfo(bridge).isDir();
    for (PluginDescription &description : result->descriptions) {
        description.bridgeTarget = target;
        description.file = linuxFile;
        if (bundle)
            description.bundle = bridge;
    }
}

// What the cache still holds stays; everything else is scanned, with its
// stamp taken now: a file changed while it is scanned must not get the
// old file's result under its new stamp.
QList<Candidate> selectFromCache(const QList<Candidate> &candidates, const CandidateProblems &problems,
                                 const ScanCache &cache, const LibraryScanOptions &options, Plan *plan)
{
    QList<Candidate> toScan;
    for (const Candidate &candidate : candidates) {
        const QString key = resultKey(candidate.path, candidate.format);
        if (problems.badNames.contains(candidate.path)) {
            ScanResult named;
            named.path = candidate.path;
            named.format = candidate.format;
            named.outcome = ScanOutcome::NonUtf8Name;
            plan->known.insert(key, named);
            continue;
        }
        auto stamp = plan->stamps.constFind(candidate.path);
        if (stamp == plan->stamps.constEnd())
            stamp = plan->stamps.insert(candidate.path, fileStamp(candidate.path, candidate.bridgeTarget));
        ScanResult cached;
        const bool usable = !options.rescan && cache.lookupCurrent(candidate.path, candidate.format, &cached, &*stamp)
            && !(options.retryFailed
                 && (cached.outcome == ScanOutcome::Crashed || cached.outcome == ScanOutcome::TimedOut
                     || cached.outcome == ScanOutcome::MemoryLimit));
        if (usable)
            plan->known.insert(key, cached);
        else
            toScan << candidate;
    }
    return toScan;
}

// Where the scans run (run/slotchoice.h), with what each choice says told
// as a problem of the run. Null, with *summary saying why, when a sandbox
// is required and none can be had.
std::unique_ptr<ScanSlotFactory> makeSlots(const LibraryScanOptions &options, const ScannerSet &scanners,
                                           const QList<ScanRequest> &requests, LibraryScanEvents *events,
                                           LibraryScanSummary *summary)
{
    SlotChoice choice;
    choice.server = scanners.server;
    choice.sandboxRequired = options.sandbox == SandboxMode::Require;
    choice.sandboxOff = options.sandbox == SandboxMode::Off;
    choice.memoryLimit = options.memoryLimitBytes;
    choice.keepBooted = options.keepBooted;
    choice.readOnly = options.readOnlyPaths;
    choice.jobs = options.jobs;
    choice.noSandbox = [events](const QString &line) { events->problem(LibraryProblem::NoSandbox, line); };
    choice.preparingRoute = [events](const QString &line) { events->problem(LibraryProblem::PreparingRoute, line); };
    ChosenSlots chosen = chooseSlots(choice, requests);
    summary->protection = chosen.protection;
    summary->protectionNote = chosen.protectionNote;
    if (!chosen.slots) {
        summary->status = LibraryScanStatus::NoSandbox;
        summary->error = chosen.error;
    }
    return std::move(chosen.slots);
}

class Recorder
{
public:
    Recorder(ScanCache &cache, LibraryScanEvents *events)
        : m_cache(cache)
        , m_events(events)
    {
    }

    // The results are in the cache once it is saved; until then, a failed
    // append only cost them their safety from a kill. Told once.
    void record(const ScanResult &result, const Stamp &stamp, QJsonObject *made = nullptr)
    {
        QString message;
        if (!m_cache.insert(result, stamp, &message, made) && !m_told) {
            m_told = true;
            m_events->problem(LibraryProblem::JournalNotWritten, message);
        }
    }

    void forget(const ScanResult &result)
    {
        QString message;
        if (!m_cache.forget(result.path, &message, result.format) && !m_told) {
            m_told = true;
            m_events->problem(LibraryProblem::JournalNotWritten, message);
        }
    }

private:
    ScanCache &m_cache;
    LibraryScanEvents *m_events;
    bool m_told = false;
};

// A file the list did not hold is new; one whose stamp is not the one its
// result was recorded under changed (a stamp of the format before
// status-change times, matching in size and time, is no change).
void noteChange(const Candidate &candidate, const QString &stamp, const ScanCache &cache, ListChanges *changes)
{
    Stamp recorded;
    const QString key = resultKey(candidate.path, candidate.format);
    if (!cache.recordedStamp(candidate.path, candidate.format, &recorded))
        changes->added.insert(key);
    else if (recorded.file != stamp && recorded.file != stampBeforeStatus(stamp))
        changes->changed.insert(key);
}

// A bridge whose Windows file is a link to a file that is gone: nothing to
// scan, and its own library is never loaded.
ScanResult missingBridgeTarget(const Candidate &candidate)
{
    ScanResult result;
    result.path = candidate.path;
    result.format = candidate.format;
    result.outcome = ScanOutcome::Missing;
    result.bridgeTarget = candidate.bridgeTarget;
    result.cause = QStringLiteral("its Windows file %1 is a link to %2, which does not exist")
                       .arg(candidate.bridgeTarget, QFile::symLinkTarget(candidate.bridgeTarget));
    result.scannedAt = QDateTime::currentDateTimeUtc();
    return result;
}

// What is known without scanning (recorded at once) and what to scan, and
// (unless `changes` is null) which of the files to scan are new or changed.
Plan planScans(const QList<Candidate> &candidates, const CandidateProblems &problems, const ScanCache &cache,
               const ScannerSet &scanners, const LibraryScanOptions &options, Recorder *recorder, ListChanges *changes)
{
    Plan plan;
    const QList<Candidate> toScan = selectFromCache(candidates, problems, cache, options, &plan);
    const QHash<QString, QString> &stamps = plan.stamps;
    QStringList paths; // what is scanned, each once
    QSet<QString> seen;
    for (const Candidate &candidate : toScan) {
        if (!seen.contains(candidate.path)) {
            seen.insert(candidate.path);
            if (!candidate.bridgeTargetMissing)
                paths << scannedPath(candidate);
        }
        if (changes)
            noteChange(candidate, stamps.value(candidate.path), cache, changes);
    }
    // No scanner is started for a file that none of them can load.
    QList<ScanResult> unstarted;
    const QHash<QString, InstalledScanner> scannerOf = assignScanners(scanners, &paths, &unstarted);
    QHash<QString, ScanResult> unstartedByPath;
    for (const ScanResult &result : unstarted)
        unstartedByPath.insert(result.path, result);
    for (const Candidate &candidate : toScan) {
        const QString scanned = scannedPath(candidate);
        if (candidate.bridgeTargetMissing) {
            const ScanResult result = missingBridgeTarget(candidate);
            plan.known.insert(resultKey(result), result);
            recorder->record(result, Stamp{stamps.value(result.path), QString()});
        } else if (unstartedByPath.contains(scanned)) {
            ScanResult result = unstartedByPath.value(scanned);
            result.path = candidate.path;
            result.format = candidate.format;
            result.scannedAt = QDateTime::currentDateTimeUtc();
            plan.known.insert(resultKey(result), result);
            recorder->record(result, Stamp{stamps.value(result.path), QString()});
        } else {
            const InstalledScanner scanner = scannerOf.value(scanned);
            // A route's result stands on what the route stands on too.
            const Stamp stamp{stamps.value(candidate.path), cache.routeStanding(scanner.route)};
            plan.requests << ScanRequest{scanned,          scanner.path,     stamp,         options.timeLimitMs,
                                         candidate.format, scanner.launcher, scanner.route, scanner.binary};
            if (scanned != candidate.path)
                plan.requests.last().bridge = candidate.path;
        }
    }
    return plan;
}

// Entries of the list under the folders searched, of the formats scanned,
// that no file found stands for any more: they leave the list. Those under
// a folder that could not be read are kept; nothing is known of them.
QList<ScanResult> forgetGone(const QStringList &roots, const QStringList &formats, const QList<Candidate> &candidates,
                             const CandidateProblems &problems, ScanCache &cache, Recorder *recorder)
{
    const auto under = [](const QString &path, QString folder) {
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    QSet<QString> found;
    for (const Candidate &candidate : candidates)
        found.insert(resultKey(candidate.path, candidate.format));
    QList<ScanResult> gone;
    for (const auto &[path, format] : cache.recorded()) {
        if (found.contains(resultKey(path, format)) || !formats.contains(format)
            || std::none_of(roots.begin(), roots.end(), [&](const QString &root) { return under(path, root); })
            || std::any_of(problems.unreadableFolders.begin(), problems.unreadableFolders.end(),
                           [&](const CandidateProblems::Folder &folder) { return under(path, folder.path); }))
            continue;
        ScanResult result;
        if (!cache.recordedResult(path, format, &result)) {
            result.path = path;
            result.format = format;
        }
        gone << result;
    }
    for (const ScanResult &result : gone)
        recorder->forget(result);
    return gone;
}

// The results known for `keys`, in their order.
QList<ScanResult> inOrder(const QStringList &keys, const QMap<QString, ScanResult> &known)
{
    QList<ScanResult> results;
    for (const QString &key : keys) {
        if (known.contains(key))
            results << known.value(key);
    }
    return results;
}

// Why plug-ins named from data alone cannot load here: where none of their
// binaries can (the first one's path and why); empty where one can.
QString unloadableBinaries(const PluginFormat &format, const QList<PluginDescription> &descriptions)
{
    QString first;
    for (const PluginDescription &description : descriptions) {
        const QString why = description.file.isEmpty() ? QString() : format.binaryCannotLoad(description.file);
        if (why.isEmpty())
            return QString();
        if (first.isEmpty())
            first = description.file + QStringLiteral(": ") + why;
    }
    return first;
}

// A scan's result, kept, recorded and told as it arrives.
void takeScanned(const ScanRequest &request, ScanResult result, Plan *plan, Recorder *recorder,
                 LibraryScanEvents *events, QHash<QString, QJsonObject> *made)
{
    // The scanner says only that it found none; the file may say why.
    const PluginFormat *format = findFormat(result.format);
    if (result.outcome == ScanOutcome::NotAPlugin && result.cause.isEmpty() && format && format->notAPluginCause)
        result.cause = format->notAPluginCause(request.path);
    // A library that needs what this system lacks may well be a plug-in.
    if (result.outcome == ScanOutcome::NotAPlugin && lacksWhatItNeeds(result.cause))
        result.outcome = ScanOutcome::Unloadable;
    if (result.outcome == ScanOutcome::Ok && result.unloadable.isEmpty() && format && format->binaryCannotLoad)
        result.unloadable = unloadableBinaries(*format, result.descriptions);
    if (!request.bridge.isEmpty())
        listUnderBridge(&result, request.bridge, request.path);
    plan->known.insert(resultKey(result), result);
    // Its JSON, made for the cache, is the report's too.
    QJsonObject json;
    recorder->record(result, request.stamp, &json);
    if (json.isEmpty())
        made->remove(resultKey(result));
    else
        made->insert(resultKey(result), json);
    events->result(result, true);
}

// The checks the ok results the cache holds still need, each request made
// as planScans() makes a scan's.
QList<ScanRequest> cachedCheckRequests(const Plan &plan, const ScannerSet &scanners, const ScanCache &cache,
                                       const LibraryScanOptions &options)
{
    QStringList paths;
    QList<ScanResult> waiting;
    for (const ScanResult &result : plan.known) {
        if (!checkRequests(result, ScanRequest{}).isEmpty()) {
            waiting << result;
            paths << (result.bridgeTarget.isEmpty() ? result.path : result.bridgeTarget);
        }
    }
    QList<ScanResult> unstarted;
    const QHash<QString, InstalledScanner> scannerOf = assignScanners(scanners, &paths, &unstarted);
    QList<ScanRequest> requests;
    for (const ScanResult &result : waiting) {
        const QString scanned = result.bridgeTarget.isEmpty() ? result.path : result.bridgeTarget;
        if (!scannerOf.contains(scanned))
            continue;
        const InstalledScanner scanner = scannerOf.value(scanned);
        const Stamp stamp{plan.stamps.value(result.path), cache.routeStanding(scanner.route)};
        ScanRequest scan{scanned,       scanner.path,     stamp,         options.timeLimitMs,
                         result.format, scanner.launcher, scanner.route, scanner.binary};
        if (scanned != result.path)
            scan.bridge = result.path;
        requests << checkRequests(result, scan);
    }
    return requests;
}

// A check's verdict onto its plug-in's result, recorded and kept for the report.
void takeChecked(const ScanRequest &request, const ScanResult &checked, Plan *plan, Recorder *recorder,
                 QHash<QString, QJsonObject> *made)
{
    const QString key = resultKey(request.bridge.isEmpty() ? request.path : request.bridge, request.format);
    auto known = plan->known.find(key);
    if (known == plan->known.end() || !takeCheck(request, checked, &*known))
        return;
    QJsonObject json;
    recorder->record(*known, request.stamp, &json);
    if (!json.isEmpty())
        made->insert(key, json);
}

// What the next run will not scan again.
qsizetype countInCache(const QList<Candidate> &candidates, const ScanCache &cache)
{
    return std::count_if(candidates.begin(), candidates.end(), [&cache](const Candidate &candidate) {
        ScanResult cached;
        return cache.lookupCurrent(candidate.path, candidate.format, &cached);
    });
}

// Loads the cache, telling a problem with it, and finds out now, not after
// an hour of scanning, that it cannot be written; a look at a few paths is
// soon over, and saves once. False with *message when it cannot be written.
bool openCache(ScanCache *cache, const LibraryScanOptions &options, LibraryScanEvents *events, QString *message)
{
    cache->load(message);
    if (!message->isEmpty())
        events->problem(LibraryProblem::CacheUnreadable, *message);
    message->clear();
    return !options.within.isEmpty() || cache->save(message, true);
}

// Where the run looked: what a removed plug-in is missed from.
QStringList searchedPlaces(const LibraryScanOptions &options, const QStringList &formats)
{
    if (!options.within.isEmpty())
        return options.within;
    return options.inputs.isEmpty() ? defaultPluginFolders(formats) : options.inputs;
}

QStringList resultKeys(const QList<Candidate> &candidates)
{
    QStringList keys;
    for (const Candidate &candidate : candidates)
        keys << resultKey(candidate.path, candidate.format);
    return keys;
}

// Each result's stamp as the cache recorded it, taken before its scan.
void takeStamps(const ScanCache &cache, LibraryScanSummary *summary)
{
    for (const ScanResult &result : summary->results) {
        Stamp stamp;
        // The file's own: the watch compares it with the file's stamp now.
        if (cache.recordedStamp(result.path, result.format, &stamp) && !stamp.file.isEmpty())
            summary->stamps.insert(resultKey(result), stamp.file);
    }
}

} // namespace

QStringList scannableFormats()
{
    QStringList names;
    for (const PluginFormat &format : pluginFormats())
        names << format.name;
    return names;
}

QString sandboxOnThisMachine()
{
    const SandboxCheck check = checkSandbox();
    return check.available ? QStringLiteral("a sandbox") : QStringLiteral("no sandbox (%1)").arg(check.problem);
}

LibraryScan::LibraryScan(LibraryScanOptions options, LibraryScanEvents *events, ScanSlotFactory *slots)
    : m_options(std::move(options))
    , m_events(events)
    , m_slots(slots)
{
}

LibraryScan::~LibraryScan() = default;

void LibraryScan::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelRequested = true;
    if (!m_context)
        return;
    if (m_context->thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(
            m_context, [this] { cancelOnRunThread(); }, Qt::QueuedConnection);
        return;
    }
    lock.unlock();
    cancelOnRunThread();
}

void LibraryScan::cancelOnRunThread()
{
    if (m_runner)
        m_runner->cancel();
}

void LibraryScan::setRunner(ScanRunner *runner)
{
    QMutexLocker lock(&m_mutex);
    m_runner = runner;
}

LibraryScanSummary LibraryScan::run()
{
    LibraryScanSummary summary;
    QObject context; // where cancel() from another thread is carried out
    {
        QMutexLocker lock(&m_mutex);
        m_context = &context;
    }
    const auto done = [this, &summary](LibraryScanStatus status, const QString &error = QString()) {
        QMutexLocker lock(&m_mutex);
        m_context = nullptr;
        summary.status = status;
        summary.error = error;
        return summary;
    };

    const ScannerSet scanners = findScanners(m_options.scanner, m_options.layoutBase);
    summary.scanner = scanners.native.path;
    if (summary.scanner.isEmpty())
        return done(LibraryScanStatus::NoScanner, QStringLiteral("no scanner found; name it with --scanner"));

    ScanCache cache(m_options.cacheFile.isEmpty() ? defaultCacheFile() : m_options.cacheFile,
                    scannerSetIdentity(scanners), linuxScannerSetIdentity(scanners));
    QString message;
    if (!openCache(&cache, m_options, m_events, &message))
        return done(LibraryScanStatus::CacheNotWritten, message);

    QList<Candidate> candidates;
    CandidateProblems problems;
    const QStringList formats = m_options.formats.isEmpty() ? scannableFormats() : m_options.formats;
    if (!collectCandidates(m_options.inputs, m_options.within, formats, m_events, &candidates, &problems,
                           &summary.inputNotFound))
        return done(LibraryScanStatus::UnreadableInput);
    summary.candidates = candidates.size();

    Recorder recorder(cache, m_events);
    // With no list before, every plug-in is new: not worth naming.
    ListChanges *changes = cache.existed() ? &summary.changes : nullptr;
    Plan plan = planScans(candidates, problems, cache, scanners, m_options, &recorder, changes);
    const QList<ScanResult> gone
        = forgetGone(searchedPlaces(m_options, formats), formats, candidates, problems, cache, &recorder);
    if (changes)
        changes->removed = gone;
    QList<ScanRequest> checks
        = m_options.check ? cachedCheckRequests(plan, scanners, cache, m_options) : QList<ScanRequest>();
    std::unique_ptr<ScanSlotFactory> ownSlots;
    if (!m_slots) {
        ownSlots = makeSlots(m_options, scanners, plan.requests + checks, m_events, &summary);
        if (!ownSlots)
            return done(summary.status, summary.error);
    }
    const QStringList keys = resultKeys(candidates);
    for (const ScanResult &result : inOrder(keys, plan.known))
        m_events->result(result, false);
    ScanRunner runner(m_slots ? *m_slots : *ownSlots, m_options.jobs);
    setRunner(&runner);
    m_events->scansPlanned(int(plan.requests.size()));
    if (!cancelRequested()) {
        runner.run(
            plan.requests,
            [&](const ScanRequest &request, const ScanResult &result) {
                ++(result.notStarted ? summary.notStarted : summary.started);
                takeScanned(request, result, &plan, &recorder, m_events, &summary.resultJson);
                if (m_options.check) {
                    const QString key
                        = resultKey(request.bridge.isEmpty() ? request.path : request.bridge, request.format);
                    checks << checkRequests(plan.known.value(key), request);
                }
            },
            [this](const ScanRequest &request) {
                m_events->scanStarted(request.bridge.isEmpty() ? request.path : request.bridge);
            });
    }
    // The checks, once every scan is in: a finding stops nothing.
    if (!checks.isEmpty() && !cancelRequested() && !runner.wasCancelled()) {
        runner.run(checks, [&](const ScanRequest &request, const ScanResult &checked) {
            ++summary.checked;
            takeChecked(request, checked, &plan, &recorder, &summary.resultJson);
        });
    }
    setRunner(nullptr);
    const bool interrupted = cancelRequested() || runner.wasCancelled();

    if (!cache.save(&message))
        return done(LibraryScanStatus::CacheNotWritten, message);
    summary.results = inOrder(keys, plan.known);
    takeStamps(cache, &summary);
    // Entries from this run and, under --rescan, earlier ones that still stand.
    if (interrupted)
        summary.inCache = countInCache(candidates, cache);
    return done(interrupted ? LibraryScanStatus::Interrupted : LibraryScanStatus::Completed);
}

} // namespace ombrel
