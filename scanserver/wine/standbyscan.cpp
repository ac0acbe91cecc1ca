/* SPDX-License-Identifier: ISC */
#include "scanserver/wine/standbyscan.h"

#include "scanserver/scanchild.h"
#include "scanserver/wine/wineview.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the probe says once Wine is up (winprobe/standby.h says the same).
constexpr char kReady[] = "ombrel-winprobe: Wine is up, waiting for the scan";
// Wine boots in 1-5 s on a busy machine; past this it will not (the
// launcher's own limit on a boot is the scan's time limit).
constexpr qint64 kBootMs = 60000;

qint64 nowMs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray ended(int status)
{
    return WIFSIGNALED(status) ? "signal " + QByteArray::number(WTERMSIG(status))
                               : "exit " + QByteArray::number(WEXITSTATUS(status));
}

} // namespace

StandbyScan::~StandbyScan()
{
    for (int fd : {m_input, m_probe.output}) {
        if (fd >= 0)
            ::close(fd);
    }
}

QByteArray StandbyScan::boot(const ScanJob &boot, const QByteArray &storeBase, const SyscallFilter &filter)
{
    const QByteArray view = refreshWineView();
    if (!view.isEmpty())
        return view;
    int input[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0)
        return QByteArray("cannot make its pipe: ") + QByteArray(std::strerror(errno));
    // The probe's one argument; what it scans comes on its input.
    ScanJob probe = boot;
    probe.scan.path = QStringLiteral("--standby");
    probe.scan.memoryLimit = 0; // set on it once the scan comes: Wine's own processes boot without it
    probe.builtIn = false;
    const bool started = startScan(probe, storeBase, filter, &m_probe, input[0]);
    ::close(input[0]);
    m_input = input[1];
    if (!started || !m_probe.why.isEmpty())
        return m_probe.why;
    m_command = boot.scan.command;
    const QByteArray problem = waitUntilUp();
    m_booted = problem.isEmpty();
    return problem;
}

QByteArray StandbyScan::waitUntilUp()
{
    const qint64 deadline = nowMs() + kBootMs;
    QByteArray line;
    for (;;) {
        // The boot's short-lived processes come back to the server, its init.
        int status = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &status, __WALL | WNOHANG)) > 0;) {
            if (pid == m_probe.scanner)
                return "the Windows scanner ended before Wine was up (" + ended(status) + ")";
        }
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            return "Wine was not up within " + QByteArray::number(kBootMs / 1000) + " s";
        struct pollfd wait = {m_probe.output, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(qMin<qint64>(left, 50)));
        if (ready < 0 && errno != EINTR)
            return QByteArray("cannot wait for Wine: ") + QByteArray(std::strerror(errno));
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(m_probe.output, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "the Windows scanner ended before Wine was up";
        if (c != '\n') {
            if (line.size() < 4096)
                line += c;
            continue;
        }
        if (line == kReady || line == QByteArray(kReady) + '\r')
            return QByteArray();
        line.clear(); // what Wine said while it booted is not the scan's
    }
}

bool StandbyScan::run(const ScanJob &job, const QByteArray &storeBase, const Reaper &reaper,
                      const SyscallFilter &filter, int requests, int reply, int childSignals)
{
    if (job.scan.command != m_command)
        return runScanJob(job, storeBase, reaper, filter, requests, reply, childSignals);
    if (!limitMemoryOf(m_probe.scanner, job.scan.memoryLimit)) {
        m_probe.why = QByteArray("cannot limit the scan's memory: ") + QByteArray(std::strerror(errno));
    } else {
        const QByteArray request
            = job.scan.format.toUtf8() + '\0' + job.scan.path.toUtf8() + '\0' + m_probe.descriptionFile + '\0';
        // A probe gone meanwhile reads nothing: its end is the scan's.
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t n = ::write(m_input, request.constData() + sent, size_t(request.size() - sent));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::close(m_input);
    m_input = -1;
    const bool launcherThere = finishScan(&m_probe, job.scan.memoryLimit, reaper, requests, reply, childSignals);
    m_probe.output = -1; // closed there
    return launcherThere;
}
