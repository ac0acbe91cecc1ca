/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/library/libraryscan.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ombrel {

// Answering a host's helper request for one plug-in file, whatever the
// host: from our plug-in list where the file's entry still stands for it,
// else by scanning that one file as ombrel-scan does (sandboxed, time- and
// memory-limited), which records the result in the list for the next
// request. Never longer than the time limit per answer: a scan still
// running then is stopped and ends beside the next ones (two at most; a
// third waits for one of them within its own time). The host's helper
// spells the result as its host reads it.

struct HostAnswerOptions
{
    // The longest an answer takes. A scan gets this less a second for
    // starting and recording.
    int timeLimitMs = 30000;
    QString listFile;   // our plug-in list; empty: the user's (library/pluginlist.h)
    QString layoutBase; // the helper's own executable: the scanners are found beside it
    SandboxMode sandbox = SandboxMode::Auto;
};

class HostAnswers
{
public:
    // `say` gets each problem, one line each (a scan's, the list's).
    HostAnswers(const HostAnswerOptions &options, std::function<void(const QString &)> say);
    ~HostAnswers();
    HostAnswers(const HostAnswers &) = delete;
    HostAnswers &operator=(const HostAnswers &) = delete;

    // Finds the scanners beside the helper and reads the list. False, said,
    // when no scanner is installed: every answer then lists nothing.
    bool start();

    // The result for the file at `path` (absolute, as our list names it: a
    // bundle's folder, else a file) in the first of `formats` whose result
    // in the list stands for it, else scanned as the first. Empty when
    // *result lists plug-ins (ok, loadable here); else why it lists none,
    // in words for the host's log ("no such file", "crashed (signal 11)").
    QString find(const QString &path, const QStringList &formats, ScanResult *result);

    // Waits a while for the stopped scans to end; true when every one has.
    // One still running cannot be destroyed: the helper then ends with
    // _exit(), and the scanner processes with it.
    bool endOverruns();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace ombrel
