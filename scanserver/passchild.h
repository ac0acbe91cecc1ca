/* SPDX-License-Identifier: ISC */
#pragma once

#include "scanjob.h"

#include <QByteArray>

#include <sys/types.h>

class Reaper;
class SyscallFilter;

// The describing pass of one server (scanner/describepass.h): the scans
// that run no code of the file they read (LV2 bundles) go, one after the
// other, to one child forked for them, limited and filtered as a scan's
// child is, that keeps what it parsed once. Each scan still ends on its
// own: its output, its Ended frame. A scan the child does not answer (it
// crashed, or was killed at an abort, at the scan's own time limit) ends
// as a scan whose process did so, and the next scan gets a new child.
class PassChild
{
public:
    PassChild(const QByteArray &storeBase, const Reaper &reaper, const SyscallFilter &filter);
    ~PassChild() { end(); }
    PassChild(const PassChild &) = delete;
    PassChild &operator=(const PassChild &) = delete;

    // Runs the scan in the child, forking one where none runs; writes its
    // output and its Ended (or NotRun) frame to `reply`, obeys an abort
    // read from `requests`. *gone: the child ended with it, so whatever
    // it may have left is to be cleared as after any scan. False when the
    // launcher went away.
    bool run(const ScanJob &job, int requests, int reply, int childSignals, bool *gone);

    // Ends the child, if one runs (before a scan that runs code, which
    // must find nothing of another scan's).
    void end();

private:
    // One scan in the child, as it goes.
    struct PassScan
    {
        ombrel::scanserver::FrameReader answers; // the child's
        QByteArray frame;                        // its Ended or NotRun frame, once known
        QByteArray held;                         // its output, not yet sent
        bool answered = false;
        bool childThere = true;
        bool launcherThere = true;
        bool outputOpen = true;
    };

    bool start(const ScanJob &job, QByteArray *why);
    // Reads the child's answer as it comes.
    void readAnswer(PassScan *scan, int reply);
    // The scan ended with its child, which is reaped: its end as a scan's
    // process's, where the child did not answer.
    void endedWithChild(const ScanJob &job, const QByteArray &descriptionFile, PassScan *scan, int reply);
    // In the forked child: becomes the pass, or tells why not on the replies.
    [[noreturn]] void becomePass(const ScanJob &job, const QByteArray &program, int requests, int replies, int output);
    // Kills what is left of the child and reaps it; its status in *status.
    void reap(int *status, struct rusage *usage);

    QByteArray m_storeBase;
    const Reaper &m_reaper;
    const SyscallFilter &m_filter;
    pid_t m_child = -1;
    int m_requests = -1; // scan frames to the child
    int m_replies = -1;  // its Ended frames
    int m_output = -1;   // what it prints (non-blocking)
    QByteArray m_store;  // its private folder
    bool m_reaped = false;
};
