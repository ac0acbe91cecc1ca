/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/watch/librarywatch.h"

#include <QStringList>

// ombrel-scan --watch: after its scan, a line saying what it watches (not
// with --json-lines), then each change as a line (the table's words, or
// with --json-lines a "change" object) until SIGINT, SIGTERM or SIGHUP,
// which end it with ExitDone once the cache is saved; a second such signal
// ends it at once. Problems go to standard error.
class WatchCommand : public ombrel::LibraryWatchEvents
{
public:
    WatchCommand(ombrel::LibraryWatchOptions options, bool jsonLines);
    ~WatchCommand() override;

    // Before the first scan: nothing it misses.
    void begin() { m_watch.begin(); }

    // Watches from the first scan's results and stamps; the exit code.
    int run(QList<ombrel::ScanResult> first, QHash<QString, QString> stamps, const QStringList &toldProblems);

    void problem(const QString &message) override;
    void change(ombrel::ChangeKind kind, const ombrel::ScanResult &result) override;
    void listSaved(const QHash<QString, QString> &stamps) override;

private:
    // "Watching for changes (Ctrl-C ends it) in <roots>", broken between
    // words to `width` (0: no limit).
    QString watchingLine(int width) const;

    ombrel::LibraryWatch m_watch;
    QString m_listFile;
    int m_intervalSeconds;
    bool m_jsonLines;
    QString m_outputError;
};
