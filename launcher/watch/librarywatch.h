/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/library/libraryscan.h"
#include "launcher/watch/changes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ombrel {

struct LibraryWatchOptions
{
    LibraryScanOptions scan;  // what each scan after a change is asked, as the first scan was
    int intervalSeconds = 30; // how often to look when the system cannot watch every folder
};

// Told what the watch finds, on the thread that runs it.
class LibraryWatchEvents
{
public:
    virtual ~LibraryWatchEvents() = default;
    // A problem a scan found that the scan before did not tell, or the
    // watch's own (a system limit reached: it looks on the interval now).
    virtual void problem(const QString &message) = 0;
    // Each change as it is known. For Removed, the result is the missing
    // file's (path, format, ScanOutcome::Missing); it has left the cache.
    virtual void change(ChangeKind kind, const ScanResult &result) = 0;
    // The list was saved again (after the scan of a change and what it
    // dropped): what is made from it may follow. `stamps`: the watch's of
    // every file it lists, by resultKey(), as it took them. The watch knows
    // no more of it.
    virtual void listSaved(const QHash<QString, QString> &stamps) { Q_UNUSED(stamps); }
};

// Keeps a plug-in list fresh: watches every folder the scan's inputs reach
// (inotify), waits for changes to settle (settling.h), then runs the same
// library scan as the first, through the same cache, over only where
// something changed (rescanscope.h), so results are those of a run; tells
// what was added, changed and removed, and drops removed files from the
// cache. Where the system's
// limits allow no (full) watch, it says which to raise and looks on an
// interval instead.
class LibraryWatch
{
public:
    LibraryWatch(LibraryWatchOptions options, LibraryWatchEvents *events);
    ~LibraryWatch();
    LibraryWatch(const LibraryWatch &) = delete;
    LibraryWatch &operator=(const LibraryWatch &) = delete;

    // Starts watching before the first scan, so that nothing changed while
    // it runs goes unseen; what changed is scanned once run() is called.
    void begin();

    // Watches until stop(), with an event loop of its own, starting from
    // the first scan's results and their stamps (LibraryScanSummary's; let
    // go of once listed: an idle watch holds only its list) and the
    // problems it told (not told again).
    void run(QList<ScanResult> first, QHash<QString, QString> stamps, const QStringList &toldProblems);

    // Ends run() soon: a scan in flight is cancelled (its finished results
    // stay cached) and nothing more is told. From the thread running it.
    void stop();

    // Whether it looks on the interval (a limit was reached).
    bool polling() const;

    // What it watches: the scan's inputs, else each format's folders, those
    // not made yet included; absolute.
    QStringList roots() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace ombrel
