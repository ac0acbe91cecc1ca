/* SPDX-License-Identifier: ISC */
// ombrel-scan-server: runs the scans of one launcher slot, one after the
// other, each exactly as the scanner runs on that path. Started by the
// launcher, in a sandbox of its own (as the PID namespace's init) or,
// where none can be had, directly; never by people or hosts.
//
// Usage: ombrel-scan-server <store base folder> [--namespace-init [--wine-standby]]
//   --wine-standby (routes.h): started ahead for one Windows scan
//   (Frame::Boot), so the system libraries of Linux plug-ins are not mapped
//
// Speaks the frames of contract/serverprotocol.h on standard input and output. Each scan
// gets a fresh store below the base folder, a data limit and a system call
// filter, in a child forked for it: the scanner built with this server runs
// there as its own code, with Qt and the system libraries plug-ins commonly
// link loaded once for all scans (systemlibraries.h); any other
// scanner (a 32-bit one, one named by the user) is exec'd; once its scanner has ended, every other process the scan
// started is killed, and in a sandbox its private temporary folders and
// home are emptied, so nothing reaches the next scan. Scans that run no
// code of the file they read (LV2) go instead to one child kept for them
// (passchild.h), ended before any scan that runs code. A scan through a
// route (ScanFrame::route) has it prepared first (serverroute.h, the table
// in routes.cpp): Windows scans run only in a sandbox, against Wine booted
// once and kept while no scan changes it (wine/winesession.h), or booted
// ahead for the one Windows scan a server is started for (Frame::Boot).
// Ends when the launcher closes its standard input, or with the launcher.

#include "emptyfolder.h"
#include "passchild.h"
#include "reaper.h"
#include "routes.h"
#include "sandboxsetup.h"
#include "scanjob.h"
#include "syscallfilter.h"
#include "systemlibraries.h"

#include "contract/installedlayout.h"
#include "contract/serverprotocol.h"
#include "scanner/describepass.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/utsname.h>
#include <unistd.h>

using namespace ombrel::scanserver;

namespace {

// The tasks (processes and threads) one scan may start; real plug-ins
// start a few threads, a fork storm ends here.
constexpr quint64 kScanTasks = 256;

// Whether RLIMIT_NPROC counts the tasks of a user namespace apart from
// those of its parents (Linux 5.14 on): the sandbox's count is then the
// server's and the scan's alone.
bool countsPerNamespace()
{
    struct utsname system = {};
    int major = 0;
    int minor = 0;
    return ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2
        && (major > 5 || (major == 5 && minor >= 14));
}

// RLIMIT_NPROC for a scan. Elsewhere it counts every task of the user on
// the machine, so the scan gets what the machine runs now (a bound above
// the user's own count) and kScanTasks more; 0 when that cannot be read.
quint64 scanTaskLimit(bool namespaceInit)
{
    static const bool ownCount = namespaceInit && countsPerNamespace();
    if (ownCount)
        return kScanTasks + 1; // the server
    FILE *load = std::fopen("/proc/loadavg", "re");
    unsigned long long running = 0;
    unsigned long long total = 0;
    const bool read = load && std::fscanf(load, "%*s %*s %*s %llu/%llu", &running, &total) == 2;
    if (load)
        std::fclose(load);
    return read ? total + kScanTasks : 0;
}

// Sets the variables (name, value) a scan starts with; what they were
// before, for putBack(), an unset one as null.
EnvironmentVariables setVariables(const EnvironmentVariables &variables)
{
    EnvironmentVariables before;
    for (const auto &[name, value] : variables) {
        const char *was = ::getenv(name.constData());
        before.emplace_back(name, was ? QByteArray(was, int(std::strlen(was))) : QByteArray());
        ::setenv(name.constData(), value.constData(), 1);
    }
    return before;
}

void putBack(const EnvironmentVariables &before)
{
    for (auto variable = before.rbegin(); variable != before.rend(); ++variable) {
        if (variable->second.isNull())
            ::unsetenv(variable->first.constData());
        else
            ::setenv(variable->first.constData(), variable->second.constData(), 1);
    }
}

// In the server itself, before anything else: it dies with the launcher,
// cannot be read or rewritten through /proc by the scans' processes, and
// reads the ends of its children from a descriptor. That descriptor, or
// -1 when it cannot be had.
int becomeServer()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Not dumpable: no process of the same user, a plug-in least of all,
    // may open the server's /proc/<pid>/mem and rewrite what it reports.
    ::prctl(PR_SET_DUMPABLE, 0);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childSignal, nullptr);
    return ::signalfd(-1, &childSignal, SFD_CLOEXEC | SFD_NONBLOCK);
}

// What the server keeps from one frame to the next.
class Server
{
public:
    Server(const QByteArray &storeBase, bool namespaceInit, int childSignals)
        : m_storeBase(storeBase)
        , m_namespaceInit(namespaceInit)
        , m_childSignals(childSignals)
        , m_reaper(namespaceInit)
        // The scanner built with this server lies beside it.
        , m_builtInScanner(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath()
                           + QLatin1Char('/') + QString::fromLatin1(ombrel::layout::kScannerName))
        , m_privateFolders{QByteArray("/tmp"), QByteArray("/var/tmp"), QByteArray("/dev/shm"), qgetenv("HOME")}
        , m_routes(namespaceInit, storeBase, m_filter)
        , m_workingFolder(QFile::encodeName(QDir::currentPath()))
        , m_pass(m_storeBase, m_reaper, m_filter)
    {
        QDir().mkpath(QFile::decodeName(storeBase));
        if (namespaceInit) {
            for (const QByteArray &folder : m_privateFolders)
                m_setups.push_back(recordSetup(folder));
        }
    }

    // Serves frames until the launcher closes its side or goes; the exit code.
    int serve()
    {
        FrameReader reader;
        Frame type;
        QByteArray payload;
        while (readFrame(STDIN_FILENO, &reader, &type, &payload)) {
            if (type == Frame::Boot) {
                if (!answerBoot(payload))
                    return 0;
                continue;
            }
            if (type != Frame::Scan)
                continue; // an abort that came after its scan had ended
            ScanJob job;
            if (!decode(payload, &job.scan)) {
                // Not the launcher this server was built with: that scan fails, saying so.
                if (!writeFrames(STDOUT_FILENO,
                                 encode(NotRunFrame{QStringLiteral("the scan server cannot read the scan asked")})))
                    return 1;
                continue;
            }
            const QByteArray problem = prepare(&job);
            if (!problem.isEmpty()) {
                if (!writeFrames(STDOUT_FILENO, encode(NotRunFrame{QString::fromUtf8(problem)})))
                    return 0;
                continue;
            }
            bool leftSomething = true;
            const bool launcherThere = scan(job, &leftSomething);
            const ServerRoute *route = m_routes.find(job.scan.route);
            if (route && route->bootedAhead())
                return 0; // its one scan served: what was booted and everything else end with the namespace
            if (!m_routes.unchanged(m_reaper)) {
                m_pass.end(); // ending what a route keeps kills every process but init
                m_routes.end();
                m_reaper.spare({});
            }
            if (!launcherThere)
                return 0;
            if (m_namespaceInit && leftSomething)
                clearForNextScan();
        }
        return 0;
    }

private:
    // A Boot frame answered; false when the launcher is gone.
    bool answerBoot(const QByteArray &payload)
    {
        ScanJob boot;
        ServerRoute *route = nullptr;
        QByteArray problem;
        if (!decode(payload, &boot.scan) || boot.scan.route.isEmpty()) {
            problem = "the scan server cannot read the boot asked";
        } else if (!(route = m_routes.find(boot.scan.route))) {
            problem = unknownRoute(boot.scan.route);
        } else {
            boot.taskLimit = scanTaskLimit(m_namespaceInit);
            boot.cannotStart = route->cannotStart();
            problem = route->bootAhead(boot);
        }
        const QByteArray answer
            = problem.isEmpty() ? frame(Frame::Booted) : encode(NotRunFrame{QString::fromUtf8(problem)});
        return writeFrames(STDOUT_FILENO, answer);
    }

    // What the job needs besides the frame, and what its route prepares
    // for it. Empty when the scan can run, else why not.
    QByteArray prepare(ScanJob *job)
    {
        job->taskLimit = scanTaskLimit(m_namespaceInit);
        job->builtIn = job->scan.command.size() == 1
            && QFileInfo(job->scan.command.first()).canonicalFilePath() == m_builtInScanner;
        if (job->scan.route.isEmpty())
            return QByteArray();
        ServerRoute *route = m_routes.find(job->scan.route);
        if (!route)
            return unknownRoute(job->scan.route);
        job->cannotStart = route->cannotStart();
        return route->bootedAhead() ? QByteArray() : route->prepare(*job);
    }

    // Runs one prepared scan where it belongs, its Ended (or NotRun) frame
    // written; false when the launcher is gone. *leftSomething: whether the
    // scan may have left something the next one must not find.
    bool scan(const ScanJob &job, bool *leftSomething)
    {
        // A scan of the pass that ended with its child may have left
        // something too; one that its child answered ran only our describer.
        m_reaper.spare(m_routes.kept());
        // A check runs a plug-in's code: in a process of its own, never the pass.
        if (job.builtIn && job.scan.check.isEmpty() && describesWithoutCode(job.scan.format))
            return m_pass.run(job, STDIN_FILENO, STDOUT_FILENO, m_childSignals, leftSomething);
        ServerRoute *route = m_routes.find(job.scan.route);
        if (route && route->bootedAhead())
            return route->runBootedAhead(job, m_reaper, STDIN_FILENO, STDOUT_FILENO, m_childSignals);
        m_pass.end();
        // Around the fork only: the server's own stay as the sandbox set them.
        const auto before = setVariables(route ? route->scanEnvironment() : EnvironmentVariables());
        const bool launcherThere
            = runScanJob(job, m_storeBase, m_reaper, m_filter, STDIN_FILENO, STDOUT_FILENO, m_childSignals);
        putBack(before);
        return launcherThere;
    }

    // The sandbox's private folders as the first scan found them. Where
    // relative plug-in paths start is made again after emptying if it lies
    // in a private folder, and entered again, since the old one is gone.
    void clearForNextScan()
    {
        for (const QByteArray &folder : m_privateFolders)
            emptyFolder(folder);
        for (const SandboxSetup &setup : m_setups)
            restoreSetup(setup);
        [[maybe_unused]] const int entered = ::chdir(m_workingFolder.constData());
        QDir().mkpath(QFile::decodeName(m_storeBase));
    }

    const QByteArray m_storeBase;
    const bool m_namespaceInit;
    const int m_childSignals;
    Reaper m_reaper;
    const SyscallFilter m_filter;
    const QString m_builtInScanner;
    const QList<QByteArray> m_privateFolders;
    std::vector<SandboxSetup> m_setups;
    ServerRoutes m_routes;
    const QByteArray m_workingFolder;
    PassChild m_pass; // declared last: ended first, as before what a route keeps
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        const QByteArray usage = QByteArray("usage: ombrel-scan-server <store base folder> [--namespace-init [")
            + standbyArgument() + "]]\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, usage.constData(), size_t(usage.size()));
        return 2;
    }
    const bool namespaceInit = argc > 2 && std::strcmp(argv[2], "--namespace-init") == 0 && ::getpid() == 1;
    const int childSignals = becomeServer();
    Server server(argv[1], namespaceInit, childSignals);
    // Mapped once, before any scan is forked: a scan pays only for the plug-in's own code.
    // A standby's one scan maps none of them (Wine's).
    const bool standby = namespaceInit && argc > 3 && std::strcmp(argv[3], standbyArgument()) == 0;
    if (!standby)
        preloadCommonLibraries();
    if (childSignals < 0 || ::write(STDOUT_FILENO, frame(Frame::Ready).constData(), kHeaderSize) != kHeaderSize)
        return 1;
    return server.serve();
}
