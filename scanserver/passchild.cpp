/* SPDX-License-Identifier: ISC */
#include "passchild.h"

#include "reaper.h"
#include "scanchild.h"

#include "contract/serverprotocol.h"
#include "scanner/describepass.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ombrel::scanserver;

namespace {

// Where the child's ends of its pipes are, once forked.
constexpr int kRequests = 3;
constexpr int kReplies = 4;

void closeFd(int *fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

// What a scan prints is held and sent with its end, in one write, so that
// the launcher wakes once per scan, not once per line; past this much it
// is sent at once.
constexpr int kHeldOutput = 65536;

// Reads what is there without waiting, into *held as Output frames; false
// once the pipe has ended.
bool drain(int fd, QByteArray *held, int reply, bool *launcherThere)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            *held += encode(OutputFrame{QByteArray(buffer, int(n))});
            if (held->size() >= kHeldOutput) {
                *launcherThere = *launcherThere && writeFrames(reply, *held);
                held->clear();
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

PassChild::PassChild(const QByteArray &storeBase, const Reaper &reaper, const SyscallFilter &filter)
    : m_storeBase(storeBase)
    , m_reaper(reaper)
    , m_filter(filter)
{
}

void PassChild::becomePass(const ScanJob &job, const QByteArray &program, int requests, int replies, int output)
{
    // Above the numbers they are moved to, so that no dup2 overwrites another.
    const int in = ::fcntl(requests, F_DUPFD, 10);
    const int out = ::fcntl(replies, F_DUPFD, 10);
    ::dup2(in, kRequests);
    ::dup2(out, kReplies);
    ::setenv("XDG_CONFIG_HOME", m_store.constData(), 1);
    // Left undumpable as the server: no plug-in code runs here, and no
    // other process is to open it.
    ChildSetup setup;
    setup.output = setup.errors = output;
    setup.memoryLimit = job.scan.memoryLimit;
    setup.taskLimit = job.taskLimit;
    setup.filter = &m_filter;
    const char *step = setUpChild(setup);
    const int error = errno;
    if (::syscall(SYS_close_range, kReplies + 1, ~0U, 0) != 0) {
        for (int fd = kReplies + 1; fd < 1024; ++fd)
            ::close(fd);
    }
    if (step) {
        const QString said = QString::fromLocal8Bit(QByteArray(step) + ": " + QByteArray(std::strerror(error)));
        [[maybe_unused]] const bool told = writeFrames(kReplies, encode(NotRunFrame{said}));
        ::_exit(127);
    }
    std::exit(runDescribePass(QFile::decodeName(program), kRequests, kReplies, QFile::decodeName(m_store)));
}

bool PassChild::start(const ScanJob &job, QByteArray *why)
{
    m_store = m_storeBase + "/pass.XXXXXX";
    int requests[2] = {-1, -1};
    int replies[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (!::mkdtemp(m_store.data()) || ::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0
        || ::pipe2(output, O_CLOEXEC) != 0) {
        *why = QByteArray("cannot set up the scan: ") + QByteArray(std::strerror(errno));
        for (int fd : {requests[0], requests[1], replies[0], replies[1], output[0], output[1]})
            closeFd(&fd);
        end();
        return false;
    }
    const QByteArray program = QFile::encodeName(job.scan.command.first());
    m_child = ::fork();
    if (m_child == 0)
        becomePass(job, program, requests[0], replies[1], output[1]);
    ::close(requests[0]);
    ::close(replies[1]);
    ::close(output[1]);
    m_requests = requests[1];
    m_replies = replies[0];
    m_output = output[0];
    m_reaped = false;
    if (m_child < 0) {
        *why = QByteArray("cannot set up the scan: ") + QByteArray(std::strerror(errno));
        end();
        return false;
    }
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    return true;
}

void PassChild::reap(int *status, struct rusage *usage)
{
    if (m_child > 0)
        m_reaper.killAll(m_child, status, usage, &m_reaped);
    m_child = -1;
}

void PassChild::end()
{
    if (m_child < 0 && m_store.isEmpty())
        return;
    int status = 0;
    struct rusage usage = {};
    reap(&status, &usage);
    closeFd(&m_requests);
    closeFd(&m_replies);
    closeFd(&m_output);
    if (!m_store.isEmpty())
        QDir(QFile::decodeName(m_store)).removeRecursively();
    m_store.clear();
}

bool PassChild::run(const ScanJob &job, int requests, int reply, int childSignals, bool *gone)
{
    *gone = false;
    // One that ended while idle (it should not) is replaced, never blamed.
    siginfo_t idle = {};
    if (m_child > 0 && (::waitid(P_PID, id_t(m_child), &idle, WEXITED | WNOHANG | WNOWAIT) != 0 || idle.si_pid != 0))
        end();
    QByteArray why;
    if (m_child < 0 && !start(job, &why)) {
        *gone = true;
        return writeFrames(reply, encode(NotRunFrame{QString::fromLocal8Bit(why)}));
    }
    const QByteArray descriptionFile = m_store + "/description.json";
    QFile::remove(QFile::decodeName(descriptionFile));
    PassScan scan;
    scan.childThere = writeFrames(m_requests, encode(job.scan));
    FrameReader frames;
    while (scan.launcherThere && scan.childThere && !scan.answered) {
        // A negative descriptor is left out: an output that has ended is not polled again.
        struct pollfd fds[4] = {{scan.outputOpen ? m_output : -1, POLLIN, 0},
                                {m_replies, POLLIN, 0},
                                {childSignals, POLLIN, 0},
                                {requests, POLLIN, 0}};
        if (::poll(fds, 4, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            scan.outputOpen = drain(m_output, &scan.held, reply, &scan.launcherThere);
        if (fds[1].revents)
            readAnswer(&scan, reply);
        if (fds[2].revents) {
            struct signalfd_siginfo signal;
            while (::read(childSignals, &signal, sizeof signal) == sizeof signal) { }
            // Looked at, not reaped: reap() takes its status and usage.
            siginfo_t ended = {};
            scan.childThere
                = ::waitid(P_PID, id_t(m_child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
        }
        if (fds[3].revents && launcherAborts(requests, &frames, &scan.launcherThere))
            scan.childThere = false;
    }
    if (!scan.answered || !scan.childThere) {
        *gone = true;
        endedWithChild(job, descriptionFile, &scan, reply);
    }
    return scan.launcherThere && writeFrames(reply, scan.held + scan.frame);
}

void PassChild::readAnswer(PassScan *scan, int reply)
{
    char buffer[65536];
    const ssize_t n = ::read(m_replies, buffer, sizeof buffer);
    if (n <= 0) {
        scan->childThere = scan->childThere && n < 0 && errno == EINTR;
        return;
    }
    scan->answers.append(QByteArray(buffer, int(n)));
    Frame type;
    QByteArray payload;
    bool broken = false;
    EndedFrame ended;
    NotRunFrame notRun;
    if (scan->answers.next(&type, &payload, &broken)) {
        // What it printed for this scan was written before its answer.
        drain(m_output, &scan->held, reply, &scan->launcherThere);
        if (type == Frame::Ended && decode(payload, &ended)) {
            ended.memoryLimitHit = false;
            scan->frame = encode(ended);
            scan->answered = true;
        } else if (type == Frame::NotRun && decode(payload, &notRun)) {
            scan->frame = encode(notRun);
            scan->answered = true;
            scan->childThere = false;
        } else {
            scan->childThere = false;
        }
    }
    scan->childThere = scan->childThere && !broken;
}

void PassChild::endedWithChild(const ScanJob &job, const QByteArray &descriptionFile, PassScan *scan, int reply)
{
    // The scan ended with its child: as a scan's process that did so.
    int status = 0;
    struct rusage usage = {};
    reap(&status, &usage);
    while (drain(m_output, &scan->held, reply, &scan->launcherThere)) {
        struct pollfd out = {m_output, POLLIN, 0};
        if (::poll(&out, 1, 1000) <= 0)
            break;
    }
    if (!scan->answered) {
        EndedFrame ended;
        ended.signalled = WIFSIGNALED(status);
        ended.number = ended.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
        ended.memoryLimitHit = hitMemoryLimit(status, usage, job.scan.memoryLimit);
        ended.description = readDescription(descriptionFile);
        scan->frame = encode(ended);
    }
    end();
}
