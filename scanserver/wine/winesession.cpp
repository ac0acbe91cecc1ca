/* SPDX-License-Identifier: ISC */
#include "scanserver/wine/winesession.h"

#include "contract/processstat.h"
#include "scanserver/reaper.h"
#include "scanserver/scanchild.h"
#include "scanserver/syscallfilter.h"
#include "scanserver/wine/wineview.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Wine boots in 1-5 s on a busy machine; past this it will not.
constexpr int kBootMs = 60000;
constexpr int kAnswerMs = 3000; // a hung wineserver ends the session, not the next scan

// Reads one line from `fd` within `ms`, without its end ("\n" or, from a
// C library's text mode, "\r\n"); empty on silence or the pipe's end.
QByteArray readLine(int fd, int ms)
{
    QByteArray line;
    char c = 0;
    while (line.size() < 512) {
        struct pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return QByteArray();
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QByteArray();
        if (c == '\n')
            return line.endsWith('\r') ? line.chopped(1) : line;
        line += c;
    }
    return QByteArray();
}

// The processes once Wine's boot has settled: those that ended reaped,
// and the rest unchanged for a while (a service may start a moment later).
std::vector<pid_t> settledProcesses()
{
    std::vector<pid_t> last;
    int same = 0;
    for (int round = 0; round < 60 && same < 3; ++round) {
        while (::waitpid(-1, nullptr, __WALL | WNOHANG) > 0) { }
        const std::vector<pid_t> now = ombrel::otherProcesses(); // the server is the namespace's init
        same = now == last ? same + 1 : 0;
        last = now;
        if (same < 3)
            ::usleep(50000);
    }
    return last;
}

// What a folder holds, below it too: name, inode, size and time of each
// entry, so that anything a plug-in added, removed or changed shows.
QByteArray listing(const QString &folder, bool below)
{
    QByteArray list;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         below ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (entries.hasNext()) {
        const QByteArray path = QFile::encodeName(entries.next());
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0)
            continue;
        list += path + ' ' + QByteArray::number(quint64(status.st_ino)) + ' '
            + QByteArray::number(qint64(status.st_size)) + ' ' + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(status.st_mtim.tv_nsec)) + '\n';
    }
    return list;
}

// The prefix's own entries (drive C and the drive links are mounts of
// their own, read-only) and everything below the socket folder.
QByteArray sessionFolders()
{
    return listing(qEnvironmentVariable("WINEPREFIX"), false)
        + listing(QFile::decodeName(WineSession::tmpFolder()), true);
}

} // namespace

QByteArray WineSession::tmpFolder()
{
    return QByteArrayLiteral("/run/ombrel-wine-tmp");
}

QByteArray WineSession::start(const QStringList &command, quint64 taskLimit, const SyscallFilter &filter)
{
    end();
    const QByteArray view = refreshWineView();
    if (!view.isEmpty())
        return view;
    QDir(QFile::decodeName(tmpFolder())).removeRecursively();
    if (!QDir().mkpath(QFile::decodeName(tmpFolder())))
        return "cannot make its folder " + tmpFolder();
    QList<QByteArray> words;
    for (const QString &word : command)
        words << QFile::encodeName(word);
    words << "--watch-registry";
    std::vector<char *> arguments;
    for (QByteArray &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return QByteArray("cannot make its pipes: ") + QByteArray(std::strerror(errno));
    m_watcher = ::fork();
    if (m_watcher == 0) {
        // As a scan's processes are: limited and filtered, but not in a
        // scan's process group, and with stderr to nowhere; or a line that
        // says why not.
        ::setenv("TMPDIR", tmpFolder().constData(), 1);
        ChildSetup setup;
        setup.ownGroup = false;
        setup.dumpable = true;
        setup.input = in[0];
        setup.output = out[1];
        setup.taskLimit = taskLimit;
        setup.filter = &filter;
        const char *step = setUpChild(setup);
        if (!step)
            ::execv(arguments.front(), arguments.data());
        const QByteArray why
            = QByteArray(step ? step : "cannot start Wine") + ": " + QByteArray(std::strerror(errno)) + '\n';
        [[maybe_unused]] const ssize_t told = ::write(STDOUT_FILENO, why.constData(), size_t(why.size()));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_toWatcher = in[1];
    m_fromWatcher = out[0];
    const QByteArray said = m_watcher < 0 ? QByteArray() : readLine(m_fromWatcher, kBootMs);
    if (said != "armed") {
        end();
        m_failed = true;
        // A child that could not be set up says why; else the boot never ended.
        return said.startsWith("cannot ") ? said
                                          : "its boot did not end, or the Windows scanner cannot watch the registry";
    }
    // Wine's boot may still be writing the registry: it settles first.
    QByteArray answer;
    for (int round = 0; round < 20 && (answer = ask()) == "changed"; ++round)
        ::usleep(50000);
    if (answer != "same") {
        end();
        m_failed = true;
        return "its registry did not settle after its boot";
    }
    m_processes = settledProcesses();
    m_folders = sessionFolders();
    return QByteArray();
}

QByteArray WineSession::ask()
{
    if (::write(m_toWatcher, "\n", 1) != 1)
        return QByteArray();
    return readLine(m_fromWatcher, kAnswerMs);
}

bool WineSession::unchanged(const Reaper &reaper)
{
    if (!running())
        return true;
    const bool actedFor = reaper.takeSparedParentSeen();
    for (const pid_t pid : m_processes) {
        if (ombrel::readProcessStat(pid).ended()) // a zombie, or dead and being reaped (X)
            return false;
    }
    return !actedFor && ask() == "same" && sessionFolders() == m_folders;
}

void WineSession::end()
{
    // Called between scans: every process of the namespace but its init
    // is the session's.
    if (running() || !m_processes.empty()) {
        // Again after each reaped one: a process forking as it died.
        while (::kill(-1, SIGKILL), ::waitpid(-1, nullptr, __WALL) > 0 || errno != ECHILD) { }
    }
    for (int *fd : {&m_toWatcher, &m_fromWatcher}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_watcher = -1;
    m_processes.clear();
    m_folders.clear();
    QDir(QFile::decodeName(tmpFolder())).removeRecursively();
}
