// ombrel-scan-server: runs the scans of one launcher slot, one after the
// other, each exactly as the scanner runs on that path. Started by the
// launcher, in a sandbox of its own (as the PID namespace's init) or,
// where none can be had, directly; never by people or hosts.
//
// Usage: ombrel-scan-server <store base folder> [--namespace-init [--wine-standby]]
//   --wine-standby: started ahead for one Windows scan (Frame::Boot), so
//   the system libraries of Linux plug-ins are not mapped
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
// (passchild.h), ended before any scan that runs code. Windows scans run
// only in a sandbox, against Wine booted once and kept while no scan
// changes it (winesession.h), or booted ahead for the one Windows scan a
// server is started for (Frame::Boot). Ends when the
// launcher closes its standard input, or with the launcher.

#include "emptyfolder.h"
#include "passchild.h"
#include "reaper.h"
#include "sandboxsetup.h"
#include "scanjob.h"
#include "wine/standbyscan.h"
#include "syscallfilter.h"
#include "wine/winesession.h"
#include "wine/wineview.h"
#include "systemlibraries.h"

#include "contract/installedlayout.h"
#include "contract/serverprotocol.h"
#include "scanner/describepass.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// Before a Windows scan: where the launcher asks Wine to be kept, the Wine
// session kept warm, started now where none runs; otherwise, or where none
// can be had, the private prefix's registry copied afresh for a Wine that
// boots and ends with the scan. Empty when the
// scan can go on, else why not.
QByteArray prepareWine(WineSession *wine, const ScanJob &job, const SyscallFilter &filter)
{
    if (wine->running())
        return QByteArray();
    if (job.scan.keepSession && !wine->failed() && wine->start(job.scan.command, job.taskLimit, filter).isEmpty())
        return QByteArray();
    return refreshWineView();
}

// A server started ahead for one Windows scan boots its Wine before that
// scan comes, outside any time limit, in the scan's own process
// (standbyscan.h); the scan then runs there, and the server ends with it.
// Empty when booted, else why not.
QByteArray bootWine(StandbyScan *standby, const QByteArray &payload, bool namespaceInit, const QByteArray &storeBase,
                    const SyscallFilter &filter)
{
    ScanJob boot;
    if (!decode(payload, &boot.scan) || boot.scan.route != QLatin1String("wine"))
        return "the scan server cannot read the boot asked";
    if (!namespaceInit)
        return "Windows plug-ins are scanned only in the sandbox";
    boot.taskLimit = scanTaskLimit(namespaceInit);
    return standby->boot(boot, storeBase, filter);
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
        , m_tmpdir(qgetenv("TMPDIR"))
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
            if (m_bootedAhead && job.scan.route == QLatin1String("wine"))
                return 0; // its one scan served: Wine and everything else end with the namespace
            if (!m_wine.unchanged(m_reaper)) {
                m_pass.end(); // ending the session kills every process but init
                m_wine.end();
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
        const QByteArray problem = bootWine(&m_standby, payload, m_namespaceInit, m_storeBase, m_filter);
        m_bootedAhead = problem.isEmpty();
        const QByteArray answer = m_bootedAhead
            ? frame(Frame::Booted)
            : encode(NotRunFrame{QStringLiteral("Wine could not be booted ahead: ") + QString::fromUtf8(problem)});
        return writeFrames(STDOUT_FILENO, answer);
    }

    // What the job needs besides the frame, and a Windows scan its Wine.
    // Empty when the scan can run, else why not.
    QByteArray prepare(ScanJob *job)
    {
        job->taskLimit = scanTaskLimit(m_namespaceInit);
        job->builtIn = job->scan.command.size() == 1
            && QFileInfo(job->scan.command.first()).canonicalFilePath() == m_builtInScanner;
        if (job->scan.route != QLatin1String("wine") || m_standby.booted())
            return QByteArray();
        // Wine outside the sandbox would reach the user's prefix and wineserver.
        return m_namespaceInit ? prepareWine(&m_wine, *job, m_filter)
                               : QByteArray("Windows plug-ins are scanned only in the sandbox");
    }

    // Runs one prepared scan where it belongs, its Ended (or NotRun) frame
    // written; false when the launcher is gone. *leftSomething: whether the
    // scan may have left something the next one must not find.
    bool scan(const ScanJob &job, bool *leftSomething)
    {
        // A scan of the pass that ended with its child may have left
        // something too; one that its child answered ran only our describer.
        m_reaper.spare(m_wine.processes());
        if (job.builtIn && describesWithoutCode(job.scan.format))
            return m_pass.run(job, STDIN_FILENO, STDOUT_FILENO, m_childSignals, leftSomething);
        if (job.scan.route == QLatin1String("wine") && m_standby.booted())
            return m_standby.run(job, m_storeBase, m_reaper, m_filter, STDIN_FILENO, STDOUT_FILENO, m_childSignals);
        m_pass.end();
        // A Windows scan finds the session's wineserver by its TMPDIR.
        const bool inSession = job.scan.route == QLatin1String("wine") && m_wine.running();
        if (inSession)
            ::setenv("TMPDIR", WineSession::tmpFolder().constData(), 1);
        const bool launcherThere
            = runScanJob(job, m_storeBase, m_reaper, m_filter, STDIN_FILENO, STDOUT_FILENO, m_childSignals);
        if (inSession)
            ::setenv("TMPDIR", m_tmpdir.constData(), 1);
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
    WineSession m_wine;
    StandbyScan m_standby;     // a --wine-standby server's one scan
    const QByteArray m_tmpdir; // the sandbox's: /tmp
    const QByteArray m_workingFolder;
    PassChild m_pass;           // declared last: ended first, as before the Wine session
    bool m_bootedAhead = false; // Wine was booted for one scan: the server ends with it
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        const char usage[] = "usage: ombrel-scan-server <store base folder> [--namespace-init [--wine-standby]]\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, usage, sizeof usage - 1);
        return 2;
    }
    const bool namespaceInit = argc > 2 && std::strcmp(argv[2], "--namespace-init") == 0 && ::getpid() == 1;
    const int childSignals = becomeServer();
    Server server(argv[1], namespaceInit, childSignals);
    // Mapped once, before any scan is forked: a scan pays only for the plug-in's own code.
    // A standby's one scan runs Wine, which maps none of them.
    const bool wineStandby = namespaceInit && argc > 3 && std::strcmp(argv[3], "--wine-standby") == 0;
    if (!wineStandby)
        preloadCommonLibraries();
    if (childSignals < 0 || ::write(STDOUT_FILENO, frame(Frame::Ready).constData(), kHeaderSize) != kHeaderSize)
        return 1;
    return server.serve();
}
