/* SPDX-License-Identifier: ISC */
#include "scanchild.h"

#include "syscallfilter.h"

#include "contract/serverprotocol.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

bool limitMemoryOf(pid_t process, qint64 memoryLimit)
{
#if !defined(OMBREL_SANITIZED) // a sanitizer's shadow memory alone is past any limit
    // A limit past what the word size can say is no limit.
    if (memoryLimit > 0 && quint64(memoryLimit) < quint64(RLIM_INFINITY)) {
        const struct rlimit limit = {rlim_t(memoryLimit), rlim_t(memoryLimit)};
        return ::prlimit(process, RLIMIT_DATA, &limit, nullptr) == 0;
    }
#else
    Q_UNUSED(process);
    Q_UNUSED(memoryLimit);
#endif
    return true;
}

namespace {

const char *limitScan(qint64 memoryLimit, quint64 taskLimit, const SyscallFilter *filter)
{
    if (!limitMemoryOf(0, memoryLimit))
        return "cannot limit the scan's memory";
    if (taskLimit > 0) {
        // A fork storm ends at the limit, as this scan's failure. Below
        // the limit already in force, if that is lower: only root may raise it.
        struct rlimit tasks = {};
        bool set = ::getrlimit(RLIMIT_NPROC, &tasks) == 0;
        tasks.rlim_cur = tasks.rlim_max = qMin<quint64>(taskLimit, tasks.rlim_max);
        set = set && ::setrlimit(RLIMIT_NPROC, &tasks) == 0;
        if (!set)
            return "cannot limit the scan's processes";
    }
    if (filter && filter->ready() && !filter->load())
        return "cannot load the system call filter";
    return nullptr;
}

// Each of the standard streams where the setup says, /dev/null elsewhere.
bool connectStreams(const ChildSetup &setup)
{
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    bool connected = nothing >= 0;
    const int streams[3][2]
        = {{setup.input, STDIN_FILENO}, {setup.output, STDOUT_FILENO}, {setup.errors, STDERR_FILENO}};
    for (const auto &[from, to] : streams)
        connected = ::dup2(from >= 0 ? from : nothing, to) == to && connected;
    return connected;
}

} // namespace

const char *setUpChild(const ChildSetup &setup)
{
    if (setup.ownGroup)
        ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The server is kept from being dumped or opened through /proc; a
    // scan's own process is the plug-in's, and dumpable as any program.
    if (setup.dumpable)
        ::prctl(PR_SET_DUMPABLE, 1);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (!connectStreams(setup))
        return "cannot set up the scan's output";
    return limitScan(setup.memoryLimit, setup.taskLimit, setup.filter);
}

QByteArray readDescription(const QByteArray &file)
{
    QFile in(QFile::decodeName(file));
    if (!in.open(QIODevice::ReadOnly) || in.size() >= qint64(ombrel::scanserver::kMaxPayload / 2))
        return QByteArray();
    return in.readAll();
}

bool hitMemoryLimit(int status, const struct rusage &usage, qint64 limit)
{
    const bool abnormal = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    return limit > 0 && abnormal && qint64(usage.ru_maxrss) * 1024 >= limit / 4 * 3;
}

bool launcherAborts(int requests, ombrel::scanserver::FrameReader *frames, bool *launcherThere)
{
    using namespace ombrel::scanserver;
    char buffer[4096];
    const ssize_t n = ::read(requests, buffer, sizeof buffer);
    frames->append(QByteArray(buffer, int(qMax<ssize_t>(n, 0))));
    Frame type;
    QByteArray payload;
    bool broken = false;
    bool abort = n <= 0;
    while (frames->next(&type, &payload, &broken))
        abort = abort || type == Frame::Abort;
    *launcherThere = n > 0 && !broken;
    return abort;
}
