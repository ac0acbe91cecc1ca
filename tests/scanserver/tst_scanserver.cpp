/* SPDX-License-Identifier: ISC */
// The scan server's own units: emptying a sandbox's private folders after
// a scan, the system call filter every scan runs under, the system
// libraries it maps before forking its scans, the registry a scan's
// Wine boots from, what the server answers for a scan it cannot run, and
// how it reads a process's state from /proc.

#include "common/skips.h"
#include "contract/installedlayout.h"
#include "contract/processstat.h"
#include "contract/serverprotocol.h"
#include "launcher/run/serverstandby.h"
#include "launcher/wine/wineroute.h"
#include "scanserver/emptyfolder.h"
#include "scanserver/sandboxsetup.h"
#include "scanserver/syscallfilter.h"
#include "scanserver/systemlibraries.h"
#include "scanserver/wine/bootregistry.h"
#include "scanserver/wine/wineroute.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lays out entries below `root`: "dir/" a folder, "a -> b" a link, else a
// file; "dir/ 0" a folder of mode 0 (its contents made before).
bool layOut(const QString &root, const QStringList &entries)
{
    QStringList locked;
    for (const QString &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry.section(QLatin1Char(' '), 0, 0);
        if (entry.contains(QLatin1String(" -> "))) {
            if (!QFile::link(entry.section(QLatin1String(" -> "), 1), path))
                return false;
        } else if (entry.contains(QLatin1String("/ "))) {
            locked << path;
        } else if (path.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
        } else {
            QFile file(path);
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
                return false;
            file.write("x");
        }
    }
    for (const QString &path : locked) {
        if (::chmod(QFile::encodeName(path).constData(), 0) != 0)
            return false;
    }
    return true;
}

QStringList leftIn(const QString &root)
{
    QStringList left;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << QDir(root).relativeFilePath(it.next());
    left.sort();
    return left;
}

// Unlocks what a test made unreadable, so that QTemporaryDir can remove it.
void unlock(const QString &root)
{
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(root).constData(), 0700);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0700);
}

// A user namespace with a mount namespace of its own, for a user who may
// not unshare mounts: the user is mapped to itself there, or the files it
// creates would belong to no one and could not be made.
bool enterUserNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    const auto write = [](const char *file, const QByteArray &line) {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::WriteOnly) && f.write(line) == line.size();
    };
    // The group map may be written only once setgroups is denied.
    return write("/proc/self/setgroups", "deny")
        && write("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        && write("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1");
}

// A scan server run by hand, its home and store in `dir`; sandboxed: in a
// sandbox of bwrap's, as its init, with private temporary folders and a
// private Wine prefix that holds nothing. What it answered `asked` with,
// as "<type> <payload>" each, then its exit once its standard input was
// closed after the answer; or what kept it from starting.
QStringList serverAnswers(const QByteArray &asked, const QString &dir, bool sandboxed)
{
    using namespace ombrel::scanserver;
    const QString serverPath = QFileInfo(QStringLiteral(LAUNCHER_PATH)).absolutePath() + QLatin1Char('/')
        + QString::fromLatin1(ombrel::layout::kServerName);
    QStringList command{serverPath, dir + QStringLiteral("/store")};
    if (sandboxed) {
        // clang-format off
        command = QStringList{QStandardPaths::findExecutable(QStringLiteral("bwrap")),
                              "--unshare-user", "--unshare-pid", "--die-with-parent", "--as-pid-1",
                              "--dev-bind", "/", "/", "--proc", "/proc",
                              "--tmpfs", "/tmp", "--tmpfs", "/var/tmp", "--tmpfs", "/dev/shm",
                              "--setenv", "HOME", "/var/tmp", "--setenv", "WINEPREFIX", "/dev/shm",
                              "--setenv", "OMBREL_WINE_REGISTRY", "/dev/shm/none",
                              "--", serverPath, "/tmp/store", "--namespace-init"};
        // clang-format on
    }
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(name), dir);
    server.setProcessEnvironment(environment);
    server.start(command.first(), command.mid(1));
    server.write(asked);
    // Its input stays open until it answers: a closed one aborts a scan.
    FrameReader reader;
    QStringList answers;
    Frame type = Frame::Abort;
    QByteArray payload;
    bool broken = false;
    while (answers.size() < 2 && server.waitForReadyRead(30000)) {
        reader.append(server.readAllStandardOutput());
        while (reader.next(&type, &payload, &broken))
            answers << QString(QLatin1Char(char(type))) + QLatin1Char(' ') + QString::fromUtf8(payload);
    }
    server.closeWriteChannel();
    if (!server.waitForFinished(30000))
        server.kill();
    server.waitForFinished();
    if (answers.isEmpty())
        return {QStringLiteral("not started: ") + QString::fromLocal8Bit(server.readAllStandardError())};
    answers << QStringLiteral("exit %1").arg(server.exitStatus() == QProcess::NormalExit ? server.exitCode() : -1);
    return answers;
}

} // namespace

class ScanServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyFolder_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("files and folders")
            << QStringList{".hidden", "a", "d/e/f", "d/g/", ".config/x/y"} << QStringList{};
        // A link is removed, never followed: what it names stays.
        QTest::newRow("links out") << QStringList{"../outside/kept", "in/", "in/link -> ../../outside",
                                                  "file -> ../outside/kept"}
                                   << QStringList{};
        QTest::newRow("folders made unreadable")
            << QStringList{"a/b/c/f", "a/b/g", "a/b/c/ 0", "a/b/ 0", "a/ 0"} << QStringList{};
    }

    void emptyFolder()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, left);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = base.path() + "/private";
        QVERIFY(QDir().mkpath(root));
        QVERIFY(layOut(root, entries));
        ::emptyFolder(QFile::encodeName(root));
        const QStringList found = leftIn(root);
        unlock(root);
        QCOMPARE(found, left);
        QVERIFY(QFileInfo(root).isDir());
        QVERIFY(!entries.contains("../outside/kept") || QFile::exists(base.path() + "/outside/kept"));
    }

    // What Wine's boot starts in the sandbox: two services on demand, the
    // HID and USB buses and Wine's menu builder not at all; nothing else of
    // the registry changes.
    void bootRegistry_data()
    {
        QTest::addColumn<QByteArray>("section"); // as the user's system.reg has it
        QTest::addColumn<QByteArray>("booted");  // as the scan's Wine gets it
        const QByteArray services = "[System\\\\CurrentControlSet\\\\Services\\\\";
        const QByteArray values = "] 1797210840\n#time=1dd8b6866c3382a\n\"ErrorControl\"=dword:00000001\n";
        const auto service = [&](const char *name, char start) {
            return services + name + values + "\"Start\"=dword:0000000" + start + "\n\"Type\"=dword:00000020\n";
        };
        QTest::newRow("Eventlog") << service("Eventlog", '2') << service("Eventlog", '3');
        QTest::newRow("PlugPlay, spelled otherwise") << service("plugPlay", '2') << service("plugPlay", '3');
        QTest::newRow("Eventlog set off by the user") << service("Eventlog", '4') << service("Eventlog", '4');
        QTest::newRow("a key below Eventlog")
            << service("Eventlog\\\\Application", '2') << service("Eventlog\\\\Application", '2');
        QTest::newRow("a volume driver") << service("MountMgr", '2') << service("MountMgr", '2');
        QTest::newRow("the network adapters' driver") << service("nsiproxy", '2') << service("nsiproxy", '2');
        QTest::newRow("a service of the user's") << service("Licence Service", '2') << service("Licence Service", '2');
        const QByteArray root = "[System\\\\CurrentControlSet\\\\Enum\\\\ROOT\\\\WINE\\\\";
        const QByteArray device = "] 1797210840\n#time=1dd8b6866c40e3a\n\"Service\"=\"winebus\"\n";
        QTest::newRow("the HID bus") << root + "WINEBUS" + device << QByteArray();
        QTest::newRow("below the USB bus") << root + "WINEUSB\\\\Device Parameters" + device << QByteArray();
        QTest::newRow("a device of another name") << root + "WINEBUSES" + device << root + "WINEBUSES" + device;
        const QByteArray run
            = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunServices] 1797212731\n#time=1\n";
        const QByteArray menus = "\"winemenubuilder\"=\"C:\\\\windows\\\\system32\\\\winemenubuilder.exe -a -r\"\n";
        const QByteArray licence = "\"Licence\"=\"C:\\\\licence.exe\"\n";
        QTest::newRow("Wine's menu builder") << run + menus << run;
        QTest::newRow("beside a program of the user's") << run + licence + menus << run + licence;
        QTest::newRow("the menu builder as the user changed it")
            << run + "\"winemenubuilder\"=\"C:\\\\windows\\\\system32\\\\winemenubuilder.exe -a\"\n"
            << run + "\"winemenubuilder\"=\"C:\\\\windows\\\\system32\\\\winemenubuilder.exe -a\"\n";
        QTest::newRow("RunServicesOnce")
            << "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunServicesOnce] 1\n" + menus
            << "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunServicesOnce] 1\n" + menus;
        QTest::newRow("a device the HID bus found")
            << "[System\\\\CurrentControlSet\\\\Enum\\\\WINEBUS\\\\VID_845E&PID_0001\\\\0&0000&0&0]" + device
            << "[System\\\\CurrentControlSet\\\\Enum\\\\WINEBUS\\\\VID_845E&PID_0001\\\\0&0000&0&0]" + device;
    }

    void bootRegistry()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, booted);
        // Between a file's header and other keys, and as its last key.
        const QByteArray header = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
        const QByteArray before = "[Software\\\\A] 1797210816\n#time=1\n\"Start\"=dword:00000002\n\n";
        const QByteArray after = "[Software\\\\B] 1797210816\n#time=2\n@=\"[x]\"\n\n";
        QCOMPARE(::bootRegistry(header + before + section + "\n" + after),
                 header + before + (booted.isEmpty() ? QByteArray() : booted + "\n") + after);
        QCOMPARE(::bootRegistry(header + section), header + booted);
    }

    // What the sandbox made in a private folder (the working folder, a
    // link on the way to a plug-in) is there again for the next scan,
    // however the last one left the folder; nothing else is.
    void setupPutBack_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QStringList>("left");
        const QStringList made{"work/", "home/", "home/.vst -> ../../studio/vst"};
        QTest::newRow("folders and links made again")
            << made << QStringList{"junk", "other/junk", ".vst2 -> /"} << QStringList{"home", "home/.vst", "work"};
        QTest::newRow("nothing made, nothing put back") << QStringList{} << QStringList{"a/b"} << QStringList{};
    }

    void setupPutBack()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, planted);
        QFETCH(QStringList, left);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = base.path() + "/private";
        QVERIFY(QDir().mkpath(root) && layOut(root, setup));
        const SandboxSetup recorded = recordSetup(QFile::encodeName(root));
        ::emptyFolder(QFile::encodeName(root));
        QVERIFY(layOut(root, planted));
        ::emptyFolder(QFile::encodeName(root));
        restoreSetup(recorded);
        QCOMPARE(leftIn(root), left);
        for (const QString &entry : setup) {
            if (entry.contains(" -> "))
                QCOMPARE(QFile::symLinkTarget(root + "/" + entry.section(" -> ", 0, 0)),
                         QDir::cleanPath(QFileInfo(root + "/" + entry.section(" -> ", 0, 0)).absolutePath() + "/"
                                         + entry.section(" -> ", 1)));
        }
    }

    // A folder bound into a private one, below folders the sandbox made:
    // not entered, so none of its files is touched (a writable file
    // system here, so that entering it would show).
    void emptyFolderStaysOffMounts()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QByteArray root = QFile::encodeName(base.path());
        const pid_t child = ::fork();
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 && !enterUserNamespace())
                ::_exit(77);
            const QByteArray mounted = root + "/x/y/plugins";
            if (!QDir().mkpath(QFile::decodeName(mounted))
                || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", mounted.constData(), "tmpfs", 0, "size=1m") != 0)
                ::_exit(77);
            QFile plugin(QFile::decodeName(mounted + "/plugin.so"));
            QFile other(QFile::decodeName(root + "/x/left-by-a-scan"));
            if (!plugin.open(QIODevice::WriteOnly) || !other.open(QIODevice::WriteOnly))
                ::_exit(2);
            plugin.close();
            other.close();
            ::emptyFolder(root);
            ::_exit(plugin.exists() && !other.exists() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            QSKIP("no mount namespace can be had here");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // Only a system library that root alone may change is ever loaded in
    // the server: never one from a folder a plug-in or its user can write,
    // even one named a system folder, nor one shadowing the system's.
    void preloadTakesOnlySystemFiles_data()
    {
        QTest::addColumn<QString>("layout");  // what is made in the folder searched
        QTest::addColumn<QString>("refusal"); // what the refusal says; empty: loaded
        QTest::newRow("the system's own") << "system" << QString();
        QTest::newRow("a copy in a folder anyone may write") << "open folder"
                                                             << "/lib may be changed by others than root";
        QTest::newRow("a copy anyone may write") << "open file"
                                                 << "/lib/libz.so.1 may be changed by others than root";
        QTest::newRow("a link from a folder to a copy elsewhere") << "link"
                                                                  << "lies outside the system's";
        QTest::newRow("a copy searched before the system's") << "shadow"
                                                             << "lies outside the system's";
        QTest::newRow("none of that name") << "missing"
                                           << "is not installed";
    }

    void preloadTakesOnlySystemFiles()
    {
        QFETCH(QString, layout);
        QFETCH(QString, refusal);
        const QByteArray soname = "libz.so.1"; // what this build links itself, so installed
        const QList<QByteArray> system = systemLibraryFolders();
        QByteArray why;
        const QByteArray installed = trustedLibrary(soname, loaderSearchOrder(system), system, &why);
        QVERIFY2(!installed.isEmpty(), why.constData());
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QByteArray folder = QFile::encodeName(base.path()) + "/lib";
        const QByteArray copy = QFile::encodeName(base.path()) + "/elsewhere/" + soname;
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)) && QDir().mkpath(QFileInfo(QFile::decodeName(copy)).path()));
        QVERIFY(QFile::copy(QFile::decodeName(installed), QFile::decodeName(copy)));
        if (layout == "link")
            QVERIFY(QFile::link(QFile::decodeName(copy), QFile::decodeName(folder + '/' + soname)));
        else if (layout != "missing")
            QVERIFY(QFile::copy(QFile::decodeName(installed), QFile::decodeName(folder + '/' + soname)));
        if (layout == "open folder")
            QVERIFY(::chmod(folder.constData(), 0777) == 0);
        if (layout == "open file")
            QVERIFY(::chmod((folder + '/' + soname).constData(), 0666) == 0);
        // The test's folder taken for a system folder, but for the shadow
        // and the system's own.
        const QList<QByteArray> searched = layout == "system" ? loaderSearchOrder(system)
            : layout == "shadow"                              ? QList<QByteArray>{folder} + system
                                                              : QList<QByteArray>{folder};
        const QList<QByteArray> trusted = layout == "system" || layout == "shadow" ? system : QList<QByteArray>{folder};
        const QByteArray found = trustedLibrary(soname, searched, trusted, &why);
        if (refusal.isEmpty()) {
            QVERIFY(installed.startsWith("/usr/lib/") || installed.startsWith("/lib/"));
        } else {
            QVERIFY2(found.isEmpty(), found.constData());
            // Not root's (as a user), or open to others (as root): refused either way.
            QVERIFY2(why.contains(refusal.toUtf8()) || why.endsWith(" is not root's"), why.constData());
        }
        const Preload preload = preloadSystemLibraries(QList<QByteArray>{soname}, searched, trusted);
        QCOMPARE(preload.loaded, refusal.isEmpty() ? QList<QByteArray>{installed} : QList<QByteArray>{});
    }

    // Whose files count as root's, by the user namespace the server runs
    // in: never the user's own, wherever the user is mapped.
    void rootOwners_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<uint>("self");
        QTest::addColumn<QList<uid_t>>("owners");
        QTest::newRow("the first namespace") << QByteArray("0 0 4294967295\n") << 1001u << QList<uid_t>{0};
        QTest::newRow("a user's sandbox (the parent's root is the user)")
            << QByteArray("      1001          0          1\n") << 1001u << QList<uid_t>{65534};
        QTest::newRow("root's sandbox") << QByteArray("0 0 1\n") << 0u << QList<uid_t>{0, 65534};
        QTest::newRow("a container whose root is a user")
            << QByteArray("0 1000 1\n1 100000 65536\n") << 0u << QList<uid_t>{65534};
    }

    void rootOwners()
    {
        QFETCH(QByteArray, map);
        QFETCH(uint, self);
        QFETCH(QList<uid_t>, owners);
        QCOMPARE(rootOwnersFrom(map, uid_t(self), 65534), owners);
    }

    // The whole list, as the server loads it, in a child of its own: every
    // installed one loads, and none starts a thread, which a fork would
    // not carry over into a scan.
    void preloadLoadsTheListWithoutThreads()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const auto threads = [] {
                return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
            };
            const int before = threads();
            const Preload preload = preloadCommonLibraries();
            for (const QByteArray &why : preload.skipped) {
                if (!why.endsWith(" is not installed")) {
                    std::fprintf(stderr, "%s\n", why.constData());
                    ::_exit(1);
                }
            }
            ::_exit(preload.loaded.isEmpty() ? 2 : threads() != before ? 3 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

#if defined(__x86_64__) || defined(__i386__)
    // A scan of either word size runs under the filter, with the same calls
    // refused; a call of a word size the filter does not name kills.
    void filterCoversBothWordSizes_data()
    {
        QTest::addColumn<QString>("arch");
        QTest::addColumn<QStringList>("refused");
        const QStringList both{"process_vm_readv",
                               "process_vm_writev",
                               "bpf",
                               "kexec_load",
                               "init_module",
                               "keyctl",
                               "mount",
                               "umount2",
                               "setns",
                               "unshare",
                               "iopl",
                               "ioctl"};
#if !defined(OMBREL_SANITIZED)
        const QStringList traced{"ptrace"};
#else
        const QStringList traced;
#endif
        QTest::newRow("64-bit x86") << "x86_64" << both + traced;
        QTest::newRow("32-bit x86") << "x86" << both + traced + QStringList{"umount", "vm86", "vm86old"};
    }

    void filterCoversBothWordSizes()
    {
        QFETCH(QString, arch);
        QFETCH(QStringList, refused);
        const SyscallFilter filter;
        if (!filter.ready())
            OMBREL_SKIP_MISSING("built without libseccomp: install libseccomp-dev and build again");
        const QString text = QString::fromStdString(filter.exported());
        // One section per word size, up to the next one or the end.
        const QString header = QStringLiteral("# filter for arch %1 (").arg(arch);
        const int start = text.indexOf(header);
        QVERIFY2(start >= 0, qPrintable(text));
        const int end = text.indexOf(QLatin1String("# filter for arch"), start + header.size());
        const QString section = text.mid(start, end < 0 ? -1 : end - start);
        for (const QString &call : refused)
            QVERIFY2(section.contains(QStringLiteral("# filter for syscall \"%1\"").arg(call)), qPrintable(call));
        QVERIFY(section.contains(QLatin1String("action ERRNO(1);")));
        QCOMPARE(text.count(QLatin1String("# filter for arch ")), 2);
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("# invalid architecture action\\s+action KILL"))),
                 qPrintable(text));
    }
#endif

    // A scan or a boot the server cannot run is answered NotRun ('F') with
    // why: a route it does not know is named; each route's own refusal and
    // what a command that cannot start says stay as they were.
    void notRunSaysWhy_data()
    {
        using namespace ombrel::scanserver;
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<QString>("why");
        const ScanFrame unknown{{"/bin/true"}, "/p.so", 0, "vst2", "nosuch"};
        const ScanFrame wine{{"/nonexistent/wine", "/p.exe"}, "/p.dll", 0, "vst2", "wine"};
        const QString notKnown = QStringLiteral("the scan server does not know the route \"nosuch\"");
        // clang-format off
        QTest::newRow("scan, a route it does not know") << false << encode(unknown) << notKnown;
        QTest::newRow("boot, a route it does not know") << false << encodeBoot(unknown) << notKnown;
        QTest::newRow("boot without a route") << false << encodeBoot(ScanFrame{{"/bin/true"}, "", 0, "vst2"}) << "the scan server cannot read the boot asked";
        QTest::newRow("scan through Wine outside the sandbox") << false << encode(wine) << "Windows plug-ins are scanned only in the sandbox";
        QTest::newRow("boot of Wine outside the sandbox") << false << encodeBoot(wine) << "Wine could not be booted ahead: Windows plug-ins are scanned only in the sandbox";
        QTest::newRow("scanner that is not there") << false << encode(ScanFrame{{"/nonexistent/scanner"}, "/p.so", 0, "vst2"}) << "cannot start the scanner: No such file or directory";
        QTest::newRow("Wine that is not there, in the sandbox") << true << encode(wine) << "cannot start Wine: No such file or directory";
        // clang-format on
    }

    void notRunSaysWhy()
    {
        QFETCH(bool, sandboxed);
        QFETCH(QByteArray, asked);
        QFETCH(QString, why);
        if (sandboxed && QStandardPaths::findExecutable(QStringLiteral("bwrap")).isEmpty())
            OMBREL_SKIP_MISSING("bwrap: install bubblewrap");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList answers = serverAnswers(asked, dir.path(), sandboxed);
        if (sandboxed && answers.first().startsWith(QLatin1String("not started: bwrap: ")))
            QSKIP(qPrintable(answers.first())); // no sandbox can be had here
        // Ready, the answer, and the end the closed input asks for.
        QCOMPARE(answers, (QStringList{"R ", "F " + why, "exit 0"}));
    }

    // The launcher starts a standby of a route with the argument the scan
    // server starts as that route's standby on (an argument it does not
    // know starts a plain server, which boots nothing ahead): Wine's, the
    // route that boots ahead.
    void standbyArgumentIsTheServers()
    {
        QCOMPARE(ombrel::wineRoute().name, QString::fromLatin1(WineRoute::kName));
        QVERIFY(ombrel::wineRoute().bootsAhead);
        QCOMPARE(ombrel::standbyArgument(ombrel::wineRoute()), QString::fromLatin1(WineRoute::kStandbyArgument));
    }

    // What /proc/<pid>/stat says, as the reaper and Wine's kept session read
    // it: a process dead and being reaped ('X', shown only for an instant)
    // has ended as a zombie has, so a session that lost one is not kept.
    void processStat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<char>("state");
        QTest::addColumn<int>("parent");
        QTest::addColumn<bool>("ended");
        // clang-format off
        QTest::newRow("sleeping") << QByteArray("42 (wineserver) S 1 42 42 0 -1") << true << 'S' << 1 << false;
        QTest::newRow("running") << QByteArray("42 (wine) R 7 42 42") << true << 'R' << 7 << false;
        QTest::newRow("a zombie") << QByteArray("42 (services.exe) Z 7 42") << true << 'Z' << 7 << true;
        QTest::newRow("dead, being reaped") << QByteArray("42 (explorer.exe) X 7 42") << true << 'X' << 7 << true;
        QTest::newRow("a name with brackets and spaces") << QByteArray("42 (a) S (b)) D 9 42") << true << 'D' << 9 << false;
        QTest::newRow("cut after the state") << QByteArray("42 (wine) S") << true << 'S' << 0 << false;
        QTest::newRow("cut before the state") << QByteArray("42 (wine) ") << false << char(0) << 0 << true;
        QTest::newRow("no name") << QByteArray("42 S 1") << false << char(0) << 0 << true;
        QTest::newRow("empty: gone") << QByteArray() << false << char(0) << 0 << true;
        // clang-format on
    }

    void processStat()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(char, state);
        QFETCH(int, parent);
        QFETCH(bool, ended);
        const ombrel::ProcessStat stat = ombrel::parseProcessStat(text.constData(), size_t(text.size()));
        QCOMPARE(stat.read, read);
        QCOMPARE(stat.state, state);
        QCOMPARE(int(stat.parent), parent);
        QCOMPARE(stat.ended(), ended);
    }

    // This process, as /proc shows it: running, its parent, and listed
    // among the processes by any other process but itself.
    void processStatOfThisProcess()
    {
        const ombrel::ProcessStat stat = ombrel::readProcessStat(::getpid());
        QVERIFY(stat.read);
        QVERIFY(!stat.ended());
        QCOMPARE(stat.parent, ::getppid());
        const std::vector<pid_t> others = ombrel::otherProcesses();
        QVERIFY(std::find(others.begin(), others.end(), ::getpid()) == others.end());
        QVERIFY(std::find(others.begin(), others.end(), ::getppid()) != others.end());
    }
};

QTEST_GUILESS_MAIN(ScanServerTest)
#include "tst_scanserver.moc"
