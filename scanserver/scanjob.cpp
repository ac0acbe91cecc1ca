/* SPDX-License-Identifier: ISC */
#include "scanjob.h"

#include "reaper.h"
#include "scanchild.h"
#include "syscallfilter.h"

#include "contract/filedescription.h"
#include "contract/serverprotocol.h"
#include "contract/storerecord.h" // the store file the built-in scanner is handed
#include "scanner/scannermain.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ombrel::scanserver;

namespace {

// In the forked child: becomes the scanner, or tells why not on `failure`.
[[noreturn]] void becomeScanner(const ScanJob &job, const QByteArray &store, const QByteArray &descriptionFile,
                                std::vector<char *> &arguments, int input, int output, int failure,
                                const SyscallFilter &filter)
{
    ::setenv("XDG_CONFIG_HOME", store.constData(), 1);
    // An exec'd scanner is asked to describe through its environment.
    ::setenv(descriptionFileVariable(), descriptionFile.constData(), 1);
    ::setenv(scanFormatVariable(), job.scan.format.toUtf8().constData(), 1);
    if (job.scan.check.isEmpty())
        ::unsetenv(checkPluginVariable());
    else
        ::setenv(checkPluginVariable(), job.scan.check.toUtf8().constData(), 1);
    ChildSetup setup;
    setup.dumpable = true; // the plug-in's own process
    setup.input = input;
    setup.output = setup.errors = output;
    setup.memoryLimit = job.scan.memoryLimit;
    setup.taskLimit = job.taskLimit;
    setup.filter = &filter;
    const char *step = setUpChild(setup);
    const bool ready = step == nullptr;
    if (ready && job.builtIn) {
        // No exec closes what the server holds: the failure pipe (which
        // the server waits on until exec), its side of the output, its
        // signals and the launcher's pipes go now.
        const int firstFree = STDERR_FILENO + 1;
        if (::syscall(SYS_close_range, firstFree, ~0U, 0) != 0) {
            for (int fd = firstFree; fd < 1024; ++fd)
                ::close(fd);
        }
        // As the scanner's main() returns: the same exit handlers run.
        const DescribeRequest describe{QFile::decodeName(descriptionFile), job.scan.format, job.scan.check};
        std::exit(
            runScanner(int(arguments.size() - 1), arguments.data(), storeFileIn(QFile::decodeName(store)), describe));
    }
    if (ready) {
        step = job.cannotStart;
        ::execv(arguments.front(), arguments.data());
    }
    const QByteArray why = QByteArray(step) + QByteArray(": ") + QByteArray(std::strerror(errno));
    [[maybe_unused]] const ssize_t told = ::write(failure, why.constData(), size_t(why.size()));
    ::_exit(127);
}

} // namespace

bool startScan(const ScanJob &job, const QByteArray &storeBase, const SyscallFilter &filter, RunningScan *scan,
               int input)
{
    scan->store = storeBase + "/scan.XXXXXX";
    int output[2] = {-1, -1};
    int failure[2] = {-1, -1};
    if (!::mkdtemp(scan->store.data()) || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(failure, O_CLOEXEC) != 0) {
        scan->why = QByteArray("cannot set up the scan: ") + QByteArray(std::strerror(errno));
        return false;
    }
    scan->descriptionFile = scan->store + "/description.json";
    // Made before the fork: the child only execs them.
    QList<QByteArray> words;
    for (const QString &word : job.scan.command + QStringList{job.scan.path})
        words << QFile::encodeName(word);
    std::vector<char *> arguments;
    for (QByteArray &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    scan->scanner = ::fork();
    if (scan->scanner == 0)
        becomeScanner(job, scan->store, scan->descriptionFile, arguments, input, output[1], failure[1], filter);
    scan->reaped = scan->scanner < 0;
    scan->output = output[0];
    ::close(output[1]);
    ::close(failure[1]);
    // The failure pipe closes at the exec; before it, the child says why not.
    char buffer[4096];
    for (ssize_t n; (n = ::read(failure[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            scan->why.append(buffer, int(n));
        else if (errno != EINTR)
            break;
    }
    ::close(failure[0]);
    return true;
}

namespace {

// Forwards what the scan prints until it has ended with everything it
// started, or an abort or the launcher's going ends it. False when the
// launcher went away.
bool relayScan(RunningScan *scan, const Reaper &reaper, int requests, int reply, int childSignals)
{
    char buffer[65536];
    bool launcherThere = true;
    bool outputOpen = true;
    FrameReader frames;
    while (launcherThere && (outputOpen || !scan->reaped)) {
        // Once the scanner has ended, whatever else holds its output goes.
        if (scan->reaped)
            reaper.killAll(scan->scanner, &scan->status, &scan->usage, &scan->reaped);
        // A closed output stays readable (at its end): once read to there,
        // it is left out, or the wait for the scanner's end would spin.
        struct pollfd fds[3]
            = {{outputOpen ? scan->output : -1, POLLIN, 0}, {childSignals, POLLIN, 0}, {requests, POLLIN, 0}};
        if (::poll(fds, outputOpen ? 3 : 2, -1) < 0 && errno != EINTR)
            break;
        if (outputOpen && fds[0].revents) {
            const ssize_t n = ::read(scan->output, buffer, sizeof buffer);
            if (n > 0)
                launcherThere = writeFrames(reply, encode(OutputFrame{QByteArray(buffer, int(n))}));
            else if (n == 0 || errno != EINTR)
                outputOpen = false;
        }
        if (fds[1].revents) {
            struct signalfd_siginfo info;
            while (::read(childSignals, &info, sizeof info) == sizeof info) { }
            if (!scan->reaped && ::wait4(scan->scanner, &scan->status, WNOHANG, &scan->usage) == scan->scanner)
                scan->reaped = true;
        }
        if (fds[2].revents && launcherAborts(requests, &frames, &launcherThere))
            reaper.killAll(scan->scanner, &scan->status, &scan->usage, &scan->reaped);
    }
    ::close(scan->output);
    reaper.killAll(scan->scanner, &scan->status, &scan->usage, &scan->reaped);
    return launcherThere;
}

EndedFrame endedFrame(const RunningScan &scan, qint64 memoryLimit)
{
    EndedFrame ended;
    ended.signalled = WIFSIGNALED(scan.status);
    ended.number = ended.signalled ? WTERMSIG(scan.status) : WEXITSTATUS(scan.status);
    ended.memoryLimitHit = hitMemoryLimit(scan.status, scan.usage, memoryLimit);
    // A crash, too, may come after the plug-ins were read and written down.
    ended.description = readDescription(scan.descriptionFile);
    return ended;
}

} // namespace

bool finishScan(RunningScan *scan, qint64 memoryLimit, const Reaper &reaper, int requests, int reply, int childSignals)
{
    const bool launcherThere = relayScan(scan, reaper, requests, reply, childSignals);
    const QByteArray frame = scan->why.isEmpty() ? encode(endedFrame(*scan, memoryLimit))
                                                 : encode(NotRunFrame{QString::fromLocal8Bit(scan->why)});
    QDir(QFile::decodeName(scan->store)).removeRecursively();
    return launcherThere && writeFrames(reply, frame);
}

bool runScanJob(const ScanJob &job, const QByteArray &storeBase, const Reaper &reaper, const SyscallFilter &filter,
                int requests, int reply, int childSignals)
{
    RunningScan scan;
    if (!startScan(job, storeBase, filter, &scan))
        return writeFrames(reply, encode(NotRunFrame{QString::fromLocal8Bit(scan.why)}));
    return finishScan(&scan, job.scan.memoryLimit, reaper, requests, reply, childSignals);
}
