/* SPDX-License-Identifier: ISC */
#include "launcher/watch/librarywatch.h"

#include "launcher/cache/scancache.h"
#include "launcher/files/bridges.h"
#include "launcher/files/candidates.h"
#include "launcher/files/formats.h"
#include "launcher/files/scannerset.h"
#include "launcher/watch/inotifyset.h"
#include "launcher/watch/rescanscope.h"
#include "launcher/watch/settling.h"
#include "launcher/watch/watchedfolders.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ombrel {

namespace {

// What a scan after a change tells: only its problems; its results come
// with its summary.
class QuietEvents : public LibraryScanEvents
{
public:
    void problem(LibraryProblem, const QString &message) override { problems << message; }
    void scansPlanned(int) override { }
    void scanStarted(const QString &) override { }
    void result(const ScanResult &, bool) override { }

    QStringList problems;
};

// A file replaced after its scan must differ from what the list holds, so
// each result is listed under the stamp it was recorded with; one never
// recorded under the file's stamp now.
ListSnapshot snapshotOf(const QList<ScanResult> &results, const QHash<QString, QString> &stamps)
{
    ListSnapshot list;
    for (const ScanResult &result : results) {
        const QString key = resultKey(result);
        const auto stamp = stamps.constFind(key);
        list.insert(key, {result.path, result.format, stamp != stamps.constEnd() ? *stamp : listedStamp(result.path)});
    }
    return list;
}

qint64 sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

} // namespace

class LibraryWatch::Private
{
public:
    Private(LibraryWatchOptions options, LibraryWatchEvents *events)
        : options(std::move(options))
        , events(events)
    {
        cacheFile
            = QFileInfo(this->options.scan.cacheFile.isEmpty() ? defaultCacheFile() : this->options.scan.cacheFile)
                  .absoluteFilePath();
        settleTimer.setSingleShot(true);
        QObject::connect(&settleTimer, &QTimer::timeout, [this] { settleCheck(); });
        QObject::connect(&intervalTimer, &QTimer::timeout, [this] {
            if (!scanning)
                rescan(RescanScope{true, {}});
        });
        clock.start();
    }

    QStringList roots() const
    {
        if (!options.scan.inputs.isEmpty())
            return options.scan.inputs;
        return defaultPluginFolders(options.scan.formats.isEmpty() ? scannableFormats() : options.scan.formats);
    }

    // The roots in force, existing or not, absolute.
    QStringList allRoots() const
    {
        QStringList all;
        if (!options.scan.inputs.isEmpty()) {
            all = options.scan.inputs;
        } else {
            const QStringList wanted = options.scan.formats.isEmpty() ? scannableFormats() : options.scan.formats;
            for (const PluginFormat &format : pluginFormats()) {
                if (wanted.contains(format.name))
                    all << formatFolders(format, false);
            }
        }
        for (QString &root : all)
            root = QFileInfo(root).absoluteFilePath();
        all.removeDuplicates();
        return all;
    }

    void openWatch();
    void watchForMissingRoots();
    bool leadsToMissingRoot(const QString &path) const;
    void watchFolders(const QStringList &folders);
    void fallBack(const QString &why);
    void onEvents();
    void settleCheck();
    void rescan(const RescanScope &where);
    void forget(const QList<ScanResult> &removed);
    void watchBridgedFiles(const QList<ScanResult> &results);
    void tellNewProblems(const QStringList &problems, bool all);
    void watchRouteStandings();
    bool routeStandingChanged();
    void settleLater(qint64 now);

    // A scan of a big library parses the whole cache: an idle watch gives
    // that memory back to the system.
    static void giveBack()
    {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    LibraryWatchOptions options;
    LibraryWatchEvents *events;
    QString cacheFile; // absolute, as events name paths under watched folders
    InotifySet inotify;
    std::unique_ptr<QSocketNotifier> notifier;
    bool begun = false;
    bool watching = false;
    bool polling = false;
    bool scanning = false;
    bool stopping = false;
    LibraryScan *current = nullptr;
    Settling settling;
    QElapsedTimer clock;
    QTimer settleTimer;
    QTimer intervalTimer;
    QEventLoop loop;
    QByteArray list;           // packed(): the only thing of size an idle watch holds
    QSet<QString> told;        // problems of the last scan
    QSet<QString> toldFolders; // folders that could not be watched, told once
    QSet<QString> watched;     // folders watched for plug-ins
    QSet<QString> lookouts;    // folders watched only for a missing root to appear in them
    // By the Windows file a bridge stands for (links resolved): the bridge.
    QHash<QString, QString> bridges;
    // What the routes' results stand on (LaunchRoute::standsOn), each
    // watched in its folder: a licence installed in the Wine prefix changes
    // what Windows plug-ins say.
    struct RouteStanding
    {
        const LaunchRoute *route;
        QString folder;
        QString standing;     // route->standsOn() when last looked at
        bool touched = false; // one of its files was written since
    };
    std::vector<RouteStanding> standings; // those whose folder is watched
    bool standingTouched() const
    {
        return std::any_of(standings.begin(), standings.end(), [](const RouteStanding &s) { return s.touched; });
    }
};

// How long what a route stands on is left once written before it is read:
// Wine writes its three registry files one after the other.
constexpr int kStandingSettleMs = 500;

void LibraryWatch::Private::watchRouteStandings()
{
    for (const LaunchRoute *route : launchRoutes()) {
        if (!route->standsOn || !route->standsOnFolder || !route->standsOnFile)
            continue;
        const QString folder = route->standsOnFolder();
        QString error;
        // A folder that cannot be watched (no prefix made yet) is read again by each run.
        if (inotify.add(folder, &error) == InotifySet::Added::Yes)
            standings.push_back(RouteStanding{route, folder, route->standsOn()});
    }
}

// Every result of a route stands on what the route stands on: a change is
// looked at again by a look at the whole library, in which every other
// result comes from the list.
bool LibraryWatch::Private::routeStandingChanged()
{
    bool changed = false;
    for (RouteStanding &standing : standings) {
        if (!std::exchange(standing.touched, false))
            continue;
        const QString now = standing.route->standsOn();
        changed = changed || now != standing.standing;
        standing.standing = now;
    }
    return changed;
}

void LibraryWatch::Private::settleLater(qint64 now)
{
    if (!settling.isEmpty())
        settleTimer.start(int(qMax<qint64>(settling.wait(now), 1)));
    else if (standingTouched())
        settleTimer.start(kStandingSettleMs);
}

// A root that does not exist yet (a first plug-in's ~/.vst3) is watched for
// from the nearest folder above it that does, for that name alone.
void LibraryWatch::Private::watchForMissingRoots()
{
    if (!watching)
        return;
    for (const QString &root : allRoots()) {
        if (QFileInfo::exists(root))
            continue;
        QString up = QFileInfo(root).path();
        while (!QFileInfo(up).isDir() && up != QFileInfo(up).path())
            up = QFileInfo(up).path();
        QString error;
        if (!lookouts.contains(up) && inotify.add(up, &error) == InotifySet::Added::Yes)
            lookouts.insert(up);
    }
}

bool LibraryWatch::Private::leadsToMissingRoot(const QString &path) const
{
    const QStringList roots = allRoots();
    return std::any_of(roots.begin(), roots.end(), [&path](const QString &root) {
        return root == path || root.startsWith(path + QLatin1Char('/'));
    });
}

void LibraryWatch::Private::openWatch()
{
    QString error;
    bool limit = false;
    if (!inotify.open(&error, &limit)) {
        fallBack(error);
        return;
    }
    watching = true;
    notifier = std::make_unique<QSocketNotifier>(inotify.descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { onEvents(); });
    watchFolders(watchedFolders(roots()));
    watchForMissingRoots();
    watchRouteStandings();
}

void LibraryWatch::Private::watchFolders(const QStringList &folders)
{
    if (!watching)
        return;
    for (const QString &folder : folders) {
        QString error;
        switch (inotify.add(folder, &error)) {
        case InotifySet::Added::Yes:
            watched.insert(folder);
            break;
        case InotifySet::Added::Gone:
            break;
        case InotifySet::Added::LimitReached:
            fallBack(error);
            return;
        case InotifySet::Added::Failed:
            if (!toldFolders.contains(folder)) {
                toldFolders.insert(folder);
                events->problem(error);
            }
            break;
        }
    }
}

void LibraryWatch::Private::fallBack(const QString &why)
{
    if (polling)
        return;
    polling = true;
    events->problem(QStringLiteral("%1; looking for changes every %2 s instead (--watch-interval)")
                        .arg(why)
                        .arg(options.intervalSeconds));
    intervalTimer.start(options.intervalSeconds * 1000);
}

void LibraryWatch::Private::onEvents()
{
    const qint64 now = clock.elapsed();
    for (const FolderEvent &event : inotify.read()) {
        if (event.overflow) {
            // Events were lost: a scan of everything finds what they said.
            settling.note(QString(), PathEvent::Appeared, -1, now);
            continue;
        }
        // The cache, its journal and its temporary file, kept in a watched
        // folder, would have each save start another scan.
        const QFileInfo info(event.path);
        if (info.absoluteFilePath().startsWith(cacheFile))
            continue;
        const auto standing = std::find_if(standings.begin(), standings.end(),
                                           [&info](const RouteStanding &s) { return s.folder == info.path(); });
        if (standing != standings.end()) {
            standing->touched = standing->touched || standing->route->standsOnFile(info.fileName());
            if (!watched.contains(standing->folder))
                continue;
        }
        // In a folder above a missing root, only the way to it counts.
        if (lookouts.contains(info.path()) && !watched.contains(info.path())
            && !leadsToMissingRoot(info.absoluteFilePath()))
            continue;
        if (event.isFolder) {
            // Watched at once, before files are copied into it unseen;
            // what it holds already waits to settle like any file.
            watchFolders(watchedFolders({event.path}));
            QDirIterator inside(event.path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (inside.hasNext()) {
                const QString file = inside.next();
                settling.note(file, PathEvent::Appeared, sizeOf(file), now);
            }
        }
        settling.note(event.path, event.event, event.event == PathEvent::Gone ? -1 : sizeOf(event.path), now);
    }
    if (!scanning)
        settleLater(now);
}

void LibraryWatch::Private::settleCheck()
{
    if (scanning || stopping)
        return;
    if (routeStandingChanged()) {
        rescan(RescanScope{true, {}});
        return;
    }
    const qint64 now = clock.elapsed();
    if (settling.isEmpty())
        return;
    if (settling.settled(now, [](const QString &path) { return path.isEmpty() ? -1 : sizeOf(path); })) {
        QStringList changed = settling.paths();
        settling.clear();
        // A bridge's Windows file changed: so did the bridge.
        for (const QString &path : QStringList(changed)) {
            if (bridges.contains(path))
                changed << bridges.value(path);
        }
        rescan(rescanScope(changed, allRoots()));
    } else {
        settleTimer.start(int(qMax<qint64>(settling.wait(now), 1)));
    }
}

// A change is looked at where it happened (rescanscope.h), through the
// same library scan as a run, so that what is found there is judged as a
// run judges it; the rest of the list stands as it was.
void LibraryWatch::Private::rescan(const RescanScope &where)
{
    if (!where.whole && where.within.isEmpty())
        return; // beside a file named: nothing of the list
    scanning = true;
    QuietEvents quiet;
    LibraryScanSummary summary;
    {
        LibraryScanOptions scanOptions = options.scan;
        scanOptions.within = where.within;
        LibraryScan scan(scanOptions, &quiet);
        current = &scan;
        summary = scan.run();
        current = nullptr;
    }
    scanning = false;
    if (stopping)
        return;
    tellNewProblems(summary.error.isEmpty() ? quiet.problems : quiet.problems + QStringList{summary.error},
                    where.whole);
    if (summary.status == LibraryScanStatus::Completed) {
        const ListSnapshot before = unpacked(list);
        ListSnapshot after = snapshotOf(summary.results, summary.stamps);
        summary.stamps.clear();
        if (!where.whole) {
            // What was not looked at stays as listed.
            const auto lookedAt = [&where](const QString &path) {
                return std::any_of(where.within.begin(), where.within.end(), [&path](const QString &scope) {
                    return path == scope || path.startsWith(scope + QLatin1Char('/'));
                });
            };
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                if (!lookedAt(it.value().path) && !after.contains(it.key()))
                    after.insert(it.key(), it.value());
            }
        }
        watchBridgedFiles(summary.results);
        QHash<QString, ScanResult> byKey;
        for (const ScanResult &result : summary.results)
            byKey.insert(resultKey(result), result);
        summary.results.clear();
        const QList<ListChange> changes = changesBetween(before, after);
        QList<ScanResult> removed;
        for (const ListChange &change : changes) {
            if (change.kind != ChangeKind::Removed)
                continue;
            ScanResult gone;
            gone.path = before.value(change.key).path;
            gone.format = before.value(change.key).format;
            gone.outcome = ScanOutcome::Missing;
            removed << gone;
        }
        // A look at a few paths dropped their gone files from the cache
        // itself, in its one save.
        if (where.whole)
            forget(removed);
        list = packed(after);
        int next = 0;
        for (const ListChange &change : changes) {
            if (change.kind == ChangeKind::Removed)
                events->change(change.kind, removed.at(next++));
            else
                events->change(change.kind, byKey.value(change.key));
        }
    }
    if (summary.status == LibraryScanStatus::Completed || summary.status == LibraryScanStatus::Interrupted) {
        // The stamps the watch took, this look's and the earlier ones', so
        // that what follows the save stamps no file again.
        QHash<QString, QString> stamps
            = summary.status == LibraryScanStatus::Completed ? QHash<QString, QString>() : summary.stamps;
        if (summary.status == LibraryScanStatus::Completed) {
            const ListSnapshot now = unpacked(list);
            for (auto it = now.constBegin(); it != now.constEnd(); ++it)
                stamps.insert(it.key(), it.value().stamp);
        }
        events->listSaved(stamps);
    }
    // Folders made since were watched as they came; a whole look finds
    // again those that could not be watched.
    if (where.whole)
        watchFolders(watchedFolders(roots()));
    watchForMissingRoots();
    giveBack();
    settleLater(clock.elapsed());
}

void LibraryWatch::Private::watchBridgedFiles(const QList<ScanResult> &results)
{
    const QHash<QString, QString> found = bridgedFiles(results);
    QStringList folders;
    for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
        bridges.insert(it.key(), it.value());
        const QString folder = QFileInfo(it.key()).path();
        if (!watched.contains(folder) && !folders.contains(folder))
            folders << folder;
    }
    watchFolders(folders);
}

void LibraryWatch::Private::forget(const QList<ScanResult> &removed)
{
    if (removed.isEmpty())
        return;
    // The identity only guards lookups, which this does not make. Loaded
    // first: a cache that cannot be read as it is saved is rebuilt from
    // what was loaded, never from nothing.
    ScanCache cache(options.scan.cacheFile.isEmpty() ? defaultCacheFile() : options.scan.cacheFile, QString());
    QString error;
    cache.load(&error);
    error.clear();
    bool saved = true;
    for (const ScanResult &result : removed)
        saved = cache.insert(result, Stamp(), &error) && saved;
    saved = cache.save(&error) && saved;
    if (!saved)
        events->problem(error);
}

// `all`: the problems of a whole look, which replace those told; a look at
// a few paths adds to them.
void LibraryWatch::Private::tellNewProblems(const QStringList &problems, bool all)
{
    QSet<QString> now = all ? QSet<QString>() : told;
    for (const QString &problem : problems) {
        if (!told.contains(problem) && !now.contains(problem))
            events->problem(problem);
        now.insert(problem);
    }
    told = now;
}

LibraryWatch::LibraryWatch(LibraryWatchOptions options, LibraryWatchEvents *events)
    : d(std::make_unique<Private>(std::move(options), events))
{
}

LibraryWatch::~LibraryWatch() = default;

void LibraryWatch::begin()
{
    if (d->begun)
        return;
    d->begun = true;
    d->scanning = true; // the first scan's: no other may start inside it
    d->openWatch();
}

void LibraryWatch::run(QList<ScanResult> first, QHash<QString, QString> stamps, const QStringList &toldProblems)
{
    begin();
    d->scanning = false;
    d->watchBridgedFiles(first);
    // A bridge's Windows file replaced before its folder was watched (it is
    // known only from the first scan's results) is a change all the same.
    for (const QString &bridge : QSet<QString>(d->bridges.cbegin(), d->bridges.cend())) {
        const auto recorded = std::find_if(first.cbegin(), first.cend(),
                                           [&bridge](const ScanResult &result) { return result.path == bridge; });
        if (recorded != first.cend() && stamps.value(resultKey(*recorded)) != listedStamp(bridge))
            d->settling.note(bridge, PathEvent::Appeared, sizeOf(bridge), d->clock.elapsed());
    }
    d->list = packed(snapshotOf(first, stamps));
    first.clear();
    stamps.clear();
    d->giveBack();
    d->told = QSet<QString>(toldProblems.begin(), toldProblems.end());
    d->settleLater(d->clock.elapsed());
    if (!d->stopping)
        d->loop.exec();
}

void LibraryWatch::stop()
{
    d->stopping = true;
    d->settleTimer.stop();
    d->intervalTimer.stop();
    if (d->current)
        d->current->cancel();
    d->loop.quit();
}

bool LibraryWatch::polling() const
{
    return d->polling;
}

QStringList LibraryWatch::roots() const
{
    return d->allRoots();
}

} // namespace ombrel
