/* SPDX-License-Identifier: ISC */
// Windows plug-ins through ombrel-scan: found by their exports, scanned by
// the Windows scanner under Wine's loader in the sandbox, named with the
// package to install where Wine is missing, and kept from the user's
// prefix and wineserver. The Windows scanner is a stand-in built with
// MinGW (standin.c) that loads the library and names it after its file.

#include "common/scannerrun.h"
#include "common/skips.h"
#include "common/testwineprefix.h"
#include "launcher/files/formats.h"
#include "launcher/files/peexports.h"
#include "launcher/run/sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTestDir = QStringLiteral(WINE_TEST_DIR);

// Windows scans need Wine (which CI installs: a failure there when it is
// missing) and the sandbox (which this machine may not allow).
#define SKIP_UNLESS_WINE_SCANS(bits)                                                                                   \
    do {                                                                                                               \
        if (!QFileInfo(QStringLiteral("/usr/lib/wine/wine64")).isExecutable())                                         \
            OMBREL_SKIP_MISSING("no Wine: install wine64");                                                            \
        if ((bits) == 32 && !QFileInfo(QStringLiteral("/usr/lib/wine/wine")).isExecutable())                           \
            OMBREL_SKIP_MISSING("no 32-bit Wine: install wine32:i386");                                                \
        if (!ombrel::checkSandbox().available)                                                                         \
            QSKIP("no sandbox here: Windows plug-ins are scanned only in one");                                        \
    } while (false)

// The Windows probe and its test plug-ins come from MinGW builds that a
// companion build does not make.
#define SKIP_UNLESS_BUILT(file)                                                                                        \
    do {                                                                                                               \
        if (sizeof(NO_WINPROBE_BECAUSE) > 1)                                                                           \
            OMBREL_SKIP_NOT_APPLICABLE(NO_WINPROBE_BECAUSE);                                                           \
        if (!QFileInfo::exists(file))                                                                                  \
            OMBREL_SKIP_MISSING("no MinGW (g++-mingw-w64): the Windows probe and test plug-ins were not built");       \
    } while (false)

struct Run
{
    int exitCode = -1;
    QString errors;
    QMap<QString, QJsonObject> byName; // each result by its file name
};

// Who writes to files directly in some folders, told by fanotify (which
// names the writing process, whatever its mount or namespace; root only).
class PrefixWrites
{
public:
    ~PrefixWrites()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // False where fanotify cannot be had (not root).
    bool watch(const QStringList &folders)
    {
        m_fd = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        for (const QString &folder : folders) {
            if (m_fd >= 0
                && fanotify_mark(m_fd, FAN_MARK_ADD, FAN_MODIFY | FAN_CLOSE_WRITE | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                 QFile::encodeName(folder).constData())
                    != 0)
                return false;
        }
        return m_fd >= 0;
    }

    // Takes the writes told so far, each with its writer as it is now.
    void read()
    {
        alignas(fanotify_event_metadata) char buffer[16384];
        ssize_t size = 0;
        while (m_fd >= 0 && (size = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
            for (; FAN_EVENT_OK(event, size); event = FAN_EVENT_NEXT(event, size)) {
                const QString file = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(event->fd));
                if (event->fd >= 0)
                    ::close(event->fd);
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(event->pid));
                const QByteArray line
                    = command.open(QIODevice::ReadOnly) ? command.readAll().replace('\0', ' ') : "gone";
                m_writes.append({qint64(event->pid),
                                 QStringLiteral("%1 by %2 (%3)")
                                     .arg(file)
                                     .arg(event->pid)
                                     .arg(QString::fromLocal8Bit(line.trimmed()))});
            }
        }
    }

    int count() const { return int(m_writes.size()); }

    // The writes by any process but `allowed`.
    QStringList notBy(qint64 allowed) const
    {
        QStringList others;
        for (const auto &[pid, write] : m_writes) {
            if (pid != allowed)
                others << write;
        }
        return others;
    }

private:
    int m_fd = -1;
    QList<QPair<qint64, QString>> m_writes;
};

class TestWine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_prefix;                      // the "user's" prefix (common/testwineprefix.h)
    bool m_keepWine = false;               // scan() asks for --keep-wine
    QString m_memoryLimit;                 // scan()'s --memory-limit; empty: the default
    QSet<qint64> m_sandboxes;              // the scan servers' sandboxes the last scan() started
    QMap<QString, QJsonObject> m_asked;    // whatPluginsAskOfWine's run, by file name
    std::function<void()> m_whileScanning; // called again and again while scan() waits

    QString bin() const { return m_dir.filePath(QStringLiteral("bin")); }

    // Copies variant `variant` of the Windows library built for `bits` to `relative`.
    void place(int bits, const QString &variant, const QString &relative)
    {
        const QString to = m_dir.filePath(QStringLiteral("plugins/") + relative);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QVERIFY(QFile::copy(QStringLiteral("%1/win%2/%3.dll").arg(kTestDir).arg(bits).arg(variant), to));
    }

    Run scan(const QStringList &paths, const QProcessEnvironment &extra = QProcessEnvironment(),
             const QString &scanners = QString(), const QString &jobs = QStringLiteral("2"), bool rescan = true)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        for (const QString &name : extra.keys())
            environment.insert(name, extra.value(name));
        process.setProcessEnvironment(environment);
        QStringList arguments = {QStringLiteral("--scanner"),
                                 (scanners.isEmpty() ? bin() : scanners) + QStringLiteral("/OmbrelPluginScanner"),
                                 QStringLiteral("--cache"),
                                 m_dir.filePath(QStringLiteral("cache.json")),
                                 QStringLiteral("--json"),
                                 QStringLiteral("-j"),
                                 jobs};
        if (rescan)
            arguments << QStringLiteral("--rescan");
        if (m_keepWine)
            arguments << QStringLiteral("--keep-wine");
        if (!m_memoryLimit.isEmpty())
            arguments << QStringLiteral("--memory-limit") << m_memoryLimit;
        for (const QString &path : paths)
            arguments << m_dir.filePath(QStringLiteral("plugins/") + path);
        process.start(QStringLiteral(LAUNCHER_PATH), arguments);
        Run run;
        if (!waitNotingSandboxes(process)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.errors = QString::fromUtf8(process.readAllStandardError());
        const QJsonArray results = QJsonDocument::fromJson(process.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("plugins"))
                                       .toArray();
        for (const QJsonValue &result : results)
            run.byName.insert(QFileInfo(result.toObject().value(QStringLiteral("path")).toString()).fileName(),
                              result.toObject());
        return run;
    }

    // Waits for ombrel-scan to end, noting each sandbox it starts.
    bool waitNotingSandboxes(QProcess &process)
    {
        m_sandboxes.clear();
        QElapsedTimer waited;
        waited.start();
        while (!process.waitForFinished(10)) {
            if (process.state() == QProcess::NotRunning || waited.elapsed() > 240000)
                return false;
            if (m_whileScanning)
                m_whileScanning();
            const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
                if (!children.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray &child : children.readAll().split(' ')) {
                    // A scan server's sandbox, not the check that one can be had.
                    QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child.trimmed())));
                    if (!child.trimmed().isEmpty() && command.open(QIODevice::ReadOnly)
                        && command.readAll().contains("ombrel-scan-server"))
                        m_sandboxes.insert(child.trimmed().toLongLong());
                }
            }
        }
        return true;
    }

    // The processes of a sandbox (a PID namespace not ours) with the test
    // prefix: none may outlive ombrel-scan.
    QStringList sandboxedWineLeft() const
    {
        QStringList left;
        const QByteArray mark = "WINEPREFIX=" + QFile::encodeName(m_prefix) + '\0';
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (pidNamespace(pid) != pidNamespace(QStringLiteral("self")) && environ.open(QIODevice::ReadOnly)
                && environ.readAll().contains(mark))
                left << pid;
        }
        return left;
    }

    // Writes a registry file back as a wineserver does (a new file renamed
    // over the old), every key's time changed, and with `added` (keys in
    // the file's form) where Wine writes them: before the key line that
    // starts with `before`, else at the end.
    static void rewriteRegistry(const QString &file, const QByteArray &added = QByteArray(),
                                const QByteArray &before = QByteArray())
    {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray contents = in.readAll().replace("#time=", "#time=1");
        const int at = before.isEmpty() ? -1 : int(contents.indexOf("\n" + before));
        QVERIFY(before.isEmpty() || at >= 0);
        contents.insert(at >= 0 ? at : int(contents.size()), added);
        QFile out(file + QStringLiteral(".new"));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size());
        out.close();
        QVERIFY(::rename(QFile::encodeName(out.fileName()), QFile::encodeName(file)) == 0);
    }

    // Wine run on the prefix as its user runs it, outside any scan: booted
    // (made, the first time), its registry written back as it ends.
    void runUserWine() { QVERIFY(::runUserWine(m_prefix)); }

    // The wineserver of the test prefix that runs outside any sandbox (the
    // user's); 0 when none does.
    qint64 usersWineserver() const
    {
        const QByteArray mark = "WINEPREFIX=" + QFile::encodeName(m_prefix) + '\0';
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            if (QFileInfo(program).fileName().startsWith(QLatin1String("wineserver"))
                && pidNamespace(pid) == pidNamespace(QStringLiteral("self")) && environ.open(QIODevice::ReadOnly)
                && environ.readAll().contains(mark))
                return pid.toLongLong();
        }
        return 0;
    }

    static QByteArray pidNamespace(const QString &pid)
    {
        char target[64] = {};
        const ssize_t n
            = ::readlink(QStringLiteral("/proc/%1/ns/pid").arg(pid).toLatin1().constData(), target, sizeof target - 1);
        return n > 0 ? QByteArray(target, int(n)) : QByteArray();
    }

    // A layout with the scanners built with this tree, the Windows ones included.
    QString builtScanners()
    {
        const QString built = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();
        const QString scanners = m_dir.filePath(QStringLiteral("built"));
        QDir().mkpath(scanners);
        for (const char *name :
             {"OmbrelPluginScanner", "ombrel-scan-server", "ombrel-winprobe64.exe", "ombrel-winprobe32.exe"})
            QFile::link(built + QLatin1Char('/') + QLatin1String(name),
                        scanners + QLatin1Char('/') + QLatin1String(name));
        return scanners;
    }

    bool wineRuns() const { return QFileInfo(QStringLiteral("/usr/lib/wine/wine64")).isExecutable(); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(kTestDir + QStringLiteral("/win64/vst2.dll")))
            OMBREL_SKIP_MISSING("no MinGW (gcc-mingw-w64): the Windows test libraries were not built");
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(bin()));
        QVERIFY(QFile::link(QStringLiteral(SCANNER_PATH), bin() + QStringLiteral("/OmbrelPluginScanner")));
        QVERIFY(QFile::link(QStringLiteral(SERVER_PATH), bin() + QStringLiteral("/ombrel-scan-server")));
        for (const int bits : {64, 32}) {
            const QString probe = QStringLiteral("/win%1/ombrel-winprobe%1.exe").arg(bits);
            QFile::copy(kTestDir + probe, bin() + probe.mid(6));
        }
        QString error;
        m_prefix = lockedTestWinePrefix(&error);
        QVERIFY2(!m_prefix.isEmpty(), qPrintable(error));
        if (wineRuns() && !QFileInfo::exists(m_prefix + QStringLiteral("/system.reg"))) {
            runUserWine();
            QVERIFY(QFileInfo::exists(m_prefix + QStringLiteral("/user.reg")));
        }
    }

    // The export table, read without loading the file, tells the formats.
    void exportsTellTheFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("cutAt"); // 0: whole
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("64-bit VST 2") << "win64/vst2.dll" << 0LL << true << 64 << QStringList{"vst2"};
        QTest::newRow("64-bit VST 3") << "win64/vst3.dll" << 0LL << true << 64 << QStringList{"vst3"};
        QTest::newRow("64-bit CLAP (a data export)") << "win64/clap.dll" << 0LL << true << 64 << QStringList{"clap"};
        QTest::newRow("32-bit VST 3 (stdcall name)") << "win32/vst3.dll" << 0LL << true << 32 << QStringList{"vst3"};
        QTest::newRow("32-bit CLAP") << "win32/clap.dll" << 0LL << true << 32 << QStringList{"clap"};
        QTest::newRow("a program exports nothing")
            << "win64/ombrel-winprobe64.exe" << 0LL << true << 64 << QStringList();
        QTest::newRow("cut in its section table") << "win64/vst2.dll" << 400LL << false << 64 << QStringList();
        QTest::newRow("cut before its export names") << "win64/vst2.dll" << 4096LL << false << 64 << QStringList();
    }

    void exportsTellTheFormat()
    {
        QFETCH(QString, file);
        QFETCH(qint64, cutAt);
        QFETCH(bool, read);
        QFETCH(int, bits);
        QFETCH(QStringList, formats);
        QFile source(kTestDir + QLatin1Char('/') + file);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        if (cutAt)
            bytes.truncate(int(cutAt));
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const ombrel::PeExports exports = ombrel::readPeExports(&buffer);
        QCOMPARE(exports.read, read);
        if (!read)
            return;
        QCOMPARE(exports.bits, bits);
        QCOMPARE(ombrel::windowsFormatsOf(exports.names, {"vst2", "vst3", "clap"}), formats);
    }

    // Each layout a Windows plug-in comes in, scanned under Wine.
    void scannedUnderWine_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("placed");
        QTest::addColumn<QString>("format");
        QTest::newRow("VST 2 DLL") << 64 << "vst2"
                                   << "a.dll"
                                   << "vst2";
        QTest::newRow("single-file VST 3") << 64 << "vst3"
                                           << "s.vst3"
                                           << "vst3";
        QTest::newRow("CLAP") << 64 << "clap"
                              << "c.clap"
                              << "clap";
        QTest::newRow("VST 3 bundle") << 64 << "vst3"
                                      << "B.vst3/Contents/x86_64-win/B.vst3"
                                      << "vst3";
        QTest::newRow("32-bit VST 2 DLL") << 32 << "vst2"
                                          << "a32.dll"
                                          << "vst2";
        QTest::newRow("32-bit VST 3 bundle") << 32 << "vst3"
                                             << "B32.vst3/Contents/x86-win/B32.vst3"
                                             << "vst3";
    }

    void scannedUnderWine()
    {
        QFETCH(int, bits);
        QFETCH(QString, variant);
        QFETCH(QString, placed);
        QFETCH(QString, format);
        SKIP_UNLESS_WINE_SCANS(bits);
        place(bits, variant, placed);
        const QString scanned = placed.section(QLatin1Char('/'), 0, 0);
        const Run run = scan({scanned});
        const QJsonObject result = run.byName.value(scanned);
        QVERIFY2(result.value(QStringLiteral("outcome")).toString() == QLatin1String("ok"),
                 QJsonDocument(result).toJson().constData());
        QCOMPARE(result.value(QStringLiteral("format")).toString(), format);
        QCOMPARE(result.value(QStringLiteral("binary")).toString(), QStringLiteral("win%1").arg(bits));
        QCOMPARE(result.value(QStringLiteral("protection")).toString(), QStringLiteral("sandbox"));
        QCOMPARE(result.value(QStringLiteral("descriptions")).toArray().first().toObject().value("name").toString(),
                 scanned);
    }

    // Without Wine's loader of a word size, each Windows file of that size
    // names the package that scans it, the other size's loader installed or
    // not, and the Linux plug-in of the same run is scanned.
    void wineAbsent_data()
    {
        QTest::addColumn<QStringList>("loaders"); // of /usr/lib/wine, in the Wine folder used
        QTest::addColumn<QStringList>("rows");    // file=cause; foreign but for the Linux one
        const QString linux = QStringLiteral("good_effect.so=");
        const QString wine64
            = QStringLiteral("a.dll=64-bit Wine is not installed: install it with 'sudo apt install wine64'");
        const QString wine32 = QStringLiteral("a32.dll=32-bit Wine is not installed: install it with 'sudo dpkg "
                                              "--add-architecture i386 && sudo apt update && sudo apt install "
                                              "wine32:i386'");
        QTest::newRow("no Wine") << QStringList() << QStringList{wine64, wine32, linux};
        QTest::newRow("32-bit Wine alone") << QStringList{QStringLiteral("wine")} << QStringList{wine64, linux};
    }

    void wineAbsent()
    {
        QFETCH(QStringList, loaders);
        QFETCH(QStringList, rows);
        const QString wine = m_dir.filePath(QStringLiteral("wine-%1").arg(loaders.join(QLatin1Char('-'))));
        QVERIFY(QDir().mkpath(wine));
        for (const QString &loader : loaders)
            QFile::link(QStringLiteral("/usr/lib/wine/") + loader, wine + QLatin1Char('/') + loader);
        place(64, QStringLiteral("vst2"), QStringLiteral("a.dll"));
        place(32, QStringLiteral("vst2"), QStringLiteral("a32.dll"));
        const QString linux = m_dir.filePath(QStringLiteral("plugins/good_effect.so"));
        QFile::remove(linux);
        QVERIFY(QFile::copy(testPluginPath(QStringLiteral("good_effect")), linux));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("OMBREL_WINE_DIR"), wine);
        QStringList files;
        for (const QString &row : rows)
            files << row.section(QLatin1Char('='), 0, 0);
        const Run run = scan(files, environment);
        QCOMPARE(run.exitCode, 0);
        for (const QString &row : rows) {
            const QJsonObject result = run.byName.value(row.section(QLatin1Char('='), 0, 0));
            const QString cause = row.section(QLatin1Char('='), 1);
            QCOMPARE(result.value(QStringLiteral("outcome")).toString(),
                     cause.isEmpty() ? QStringLiteral("ok") : QStringLiteral("foreign"));
            QCOMPARE(result.value(QStringLiteral("cause")).toString(), cause);
        }
    }

    // Wine removed and installed again (another loader, as an upgrade or a
    // reinstall makes it) scans the Windows plug-ins again, never the Linux
    // ones: a Linux result does not stand on Wine.
    void wineChangeRescansOnlyWindows()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        place(64, QStringLiteral("vst2"), QStringLiteral("reinstalled/a.dll"));
        QVERIFY(QFile::copy(testPluginPath(QStringLiteral("good_effect")),
                            m_dir.filePath(QStringLiteral("plugins/reinstalled/linux.so"))));
        const auto run = [this](const QString &wine) {
            const QString folder = m_dir.filePath(QStringLiteral("wine-") + wine);
            QDir().mkpath(folder);
            if (wine != QLatin1String("removed"))
                QFile::link(QStringLiteral("/usr/lib/wine/wine64"), folder + QStringLiteral("/wine64"));
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("OMBREL_WINE_DIR"), folder);
            const Run done = scan({QStringLiteral("reinstalled")}, environment, QString(), QStringLiteral("2"), false);
            QStringList seen;
            for (const QString &name : {QStringLiteral("a.dll"), QStringLiteral("linux.so")}) {
                const QJsonObject result = done.byName.value(name);
                seen << QStringLiteral("%1 %2 %3")
                            .arg(name, result.value("outcome").toString(),
                                 result.value("cached").toBool() ? "cached" : "scanned");
            }
            return seen.join(QStringLiteral(", "));
        };
        QStringList seen;
        for (const char *wine : {"installed", "removed", "reinstalled"})
            seen << run(QLatin1String(wine));
        QDir(m_dir.filePath(QStringLiteral("plugins/reinstalled"))).removeRecursively();
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("a.dll ok scanned, linux.so ok scanned"),
                              QStringLiteral("a.dll foreign scanned, linux.so ok cached"),
                              QStringLiteral("a.dll ok scanned, linux.so ok cached")}));
    }

    // The user's own Windows program runs in the prefix while plug-ins are
    // scanned on a loaded machine, among them ones that write to drive C and
    // the registry and one that ends every process it can see. Nothing of a
    // scan reaches the user's wineserver (it and the program run on), its
    // socket (no sandboxed Wine process sees it) or its files (every write
    // to the prefix's folder or drive C is the user's wineserver's, told by
    // fanotify where it may be had: as root); what the plug-ins wrote is
    // nowhere once the user's Wine has saved the registry; the registry
    // stamp the scan read still holds then (the next run takes every result
    // from the cache); nothing of the scans is left running.
    void usersPrefixWhileTheUserRunsWine()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        // The user's program: cmd, waiting for its next line.
        QProcess user;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        user.setProcessEnvironment(environment);
        user.setProcessChannelMode(QProcess::MergedChannels);
        user.start(QStringLiteral("/usr/lib/wine/wine64"), {QStringLiteral("cmd")});
        QVERIFY(user.waitForStarted());
        // `wineserver -k` or `-w` on the user's prefix.
        const auto usersServer = [&environment](const QString &argument) {
            QProcess server;
            server.setProcessEnvironment(environment);
            server.start(QStringLiteral("/usr/lib/wine/wineserver"), {argument});
            server.waitForFinished(60000);
        };
        const auto answers = [&user](const QByteArray &word) {
            user.write("echo " + word + "\r\n");
            QByteArray said;
            QElapsedTimer waited;
            waited.start();
            while (!said.contains(word + "\r\n") && waited.elapsed() < 120000 && user.state() == QProcess::Running)
                said += user.waitForReadyRead(1000) ? user.readAll() : QByteArray();
            return said.contains(word + "\r\n");
        };
        const auto endUser = qScopeGuard([&] {
            user.closeWriteChannel();
            if (!user.waitForFinished(30000))
                user.kill();
            usersServer(QStringLiteral("-k"));
        });
        QVERIFY(answers("ombrel-ready"));
        const qint64 server = usersWineserver();
        QVERIFY(server > 0);
        // The wineserver works in the folder of its socket.
        const QString socket
            = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(server)) + QStringLiteral("/socket");
        QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));

        PrefixWrites writes;
        const bool watched = writes.watch({m_prefix, m_prefix + QStringLiteral("/drive_c")});
        QSet<QString> reached; // sandboxed Wine processes that could see the user's socket
        int looked = 0;        // sandboxed Wine processes looked at
        m_whileScanning = [&] {
            writes.read();
            for (const QString &pid : sandboxedWineLeft()) {
                // Wine's own programs, past the sandbox's set-up (bwrap's
                // child sees the machine's root until it has made its own).
                const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
                if (!QFileInfo(program).fileName().startsWith(QLatin1String("wine")))
                    continue;
                ++looked;
                if (QFileInfo::exists(QStringLiteral("/proc/%1/root").arg(pid) + socket))
                    reached.insert(pid);
            }
        };
        const auto stopLooking = qScopeGuard([this] { m_whileScanning = nullptr; });
        QList<QProcess *> load;
        const auto unload = qScopeGuard([&load] { qDeleteAll(load); });
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
            load << new QProcess;
            load.last()->start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
        const QStringList variants{QStringLiteral("vst2_kills_all"), QStringLiteral("vst2_writes_prefix"),
                                   QStringLiteral("vst2"), QStringLiteral("vst2_leaves_process")};
        for (const QString &variant : variants)
            place(64, variant, QStringLiteral("users/%1.dll").arg(variant));
        const Run run = scan({QStringLiteral("users")});
        for (QProcess *busy : load) {
            busy->kill();
            busy->waitForFinished();
        }
        writes.read();
        QCOMPARE(run.byName.size(), variants.size());
        for (const char *name : {"vst2_writes_prefix.dll", "vst2.dll", "vst2_leaves_process.dll"})
            QCOMPARE(run.byName.value(QLatin1String(name)).value("outcome").toString(), QStringLiteral("ok"));
        QVERIFY2(looked > 0, "no sandboxed Wine process was seen during the scan");
        QVERIFY2(reached.isEmpty(), qPrintable(QStringList(reached.begin(), reached.end()).join(QLatin1Char(' '))));
        QVERIFY(::kill(pid_t(server), 0) == 0);
        QVERIFY(answers("ombrel-still-running"));
        QCOMPARE(usersWineserver(), server);
        if (watched)
            QVERIFY2(writes.notBy(server).isEmpty(), qPrintable(writes.notBy(server).join(QLatin1Char('\n'))));
        else
            qInfo("who writes to the prefix is not known here: fanotify needs root");

        // The user's Wine ends and writes its registry back.
        user.closeWriteChannel();
        QVERIFY(user.waitForFinished(60000));
        usersServer(QStringLiteral("-w"));
        // The watch sees writes: the user's wineserver's as it ends.
        writes.read();
        if (watched) {
            QVERIFY2(writes.notBy(server).isEmpty(), qPrintable(writes.notBy(server).join(QLatin1Char('\n'))));
            QVERIFY2(writes.count() > 0, "the user's wineserver wrote no registry file as it ended");
        }
        for (const char *name : {"user.reg", "system.reg"}) {
            QFile registry(m_prefix + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(registry.open(QIODevice::ReadOnly));
            QVERIFY(!registry.readAll().contains("OmbrelPluginWasHere"));
        }
        QVERIFY(!QFileInfo::exists(m_prefix + QStringLiteral("/drive_c/ombrel-plugin-was-here.txt")));
        QVERIFY(!QFileInfo::exists(m_prefix + QStringLiteral("/ombrel-plugin-was-here.txt")));
        QVERIFY2(sandboxedWineLeft().isEmpty(), qPrintable(sandboxedWineLeft().join(QLatin1Char(' '))));
        const Run again = scan({QStringLiteral("users")}, QProcessEnvironment(), QString(), QStringLiteral("2"), false);
        QDir(m_dir.filePath(QStringLiteral("plugins/users"))).removeRecursively();
        QCOMPARE(again.byName.size(), variants.size());
        for (const QJsonObject &result : again.byName)
            QVERIFY2(result.value("cached").toBool(), QJsonDocument(result).toJson().constData());
    }

    // What a plug-in wrote to the registry or the prefix's folder (or tried
    // on drive C) is not seen by the next plug-in of that slot, which
    // refuses to load if it is: with Wine ending with each scan, and with
    // --keep-wine, where a warm Wine is kept only while no scan changes it.
    void nextScanOfTheSlotSeesNoWrite_data()
    {
        QTest::addColumn<QStringList>("variants"); // scanned in this order, in one slot
        QTest::addColumn<bool>("keepWine");
        for (const bool keep : {false, true}) {
            const QByteArray kept = keep ? ", Wine kept" : "";
            QTest::newRow("after a write" + kept) << QStringList{"vst2_writes_prefix", "vst2_refuses_marked"} << keep;
            QTest::newRow("after a clean scan and a write" + kept)
                << QStringList{"vst2", "vst2_writes_prefix", "vst2_refuses_marked", "vst2_refuses_marked"} << keep;
        }
    }

    void nextScanOfTheSlotSeesNoWrite()
    {
        QFETCH(QStringList, variants);
        QFETCH(bool, keepWine);
        m_keepWine = keepWine;
        const auto restore = qScopeGuard([this] { m_keepWine = false; });
        SKIP_UNLESS_WINE_SCANS(64);
        QStringList names;
        for (const QString &variant : variants) {
            names << QStringLiteral("slot/%1-%2.dll").arg(names.size()).arg(variant);
            place(64, variant, names.last());
        }
        const Run run = scan({QStringLiteral("slot")}, QProcessEnvironment(), QString(), QStringLiteral("1"));
        QDir(m_dir.filePath(QStringLiteral("plugins/slot"))).removeRecursively();
        QCOMPARE(run.byName.size(), names.size());
        for (const QString &name : names) {
            const QJsonObject result = run.byName.value(QFileInfo(name).fileName());
            QVERIFY2(result.value("outcome").toString() == QLatin1String("ok"),
                     QJsonDocument(result).toJson().constData());
        }
    }

    // Each Windows scan runs in a sandbox of its own, whose Wine was booted
    // ahead while earlier scans ran (the slot's own sandbox runs the Linux
    // scans); a run with no Windows file starts none. Nothing of them is
    // left once ombrel-scan has returned.
    void sandboxPerWindowsScan_data()
    {
        QTest::addColumn<int>("linuxFiles");
        QTest::addColumn<int>("windowsFiles");
        QTest::addColumn<int>("sandboxes");
        QTest::newRow("a Linux-only library") << 3 << 0 << 1;
        QTest::newRow("Windows files only") << 0 << 3 << 3;
        QTest::newRow("both") << 2 << 2 << 3;
    }

    void sandboxPerWindowsScan()
    {
        QFETCH(int, linuxFiles);
        QFETCH(int, windowsFiles);
        QFETCH(int, sandboxes);
        SKIP_UNLESS_WINE_SCANS(64);
        const QString folder = m_dir.filePath(QStringLiteral("plugins/mixed"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < linuxFiles; ++i)
            QVERIFY(QFile::copy(QStringLiteral(LINUX_PLUGIN), folder + QStringLiteral("/linux%1.so").arg(i)));
        for (int i = 0; i < windowsFiles; ++i)
            place(64, QStringLiteral("vst2"), QStringLiteral("mixed/windows%1.dll").arg(i));
        const Run run = scan({QStringLiteral("mixed")}, QProcessEnvironment(), QString(), QStringLiteral("1"));
        QDir(folder).removeRecursively();
        QCOMPARE(run.byName.size(), linuxFiles + windowsFiles);
        for (const QJsonObject &result : run.byName)
            QVERIFY2(result.value("outcome").toString() == QLatin1String("ok"),
                     QJsonDocument(result).toJson().constData());
        QCOMPARE(m_sandboxes.size(), sandboxes);
        QVERIFY2(sandboxedWineLeft().isEmpty(), qPrintable(sandboxedWineLeft().join(QLatin1Char(' '))));
    }

    // Standbys boot Wine with the run's first Windows scanner: a scan of the
    // other word size on one runs beside that scanner, against its Wine.
    void otherWordSizeOnAStandby()
    {
        SKIP_UNLESS_WINE_SCANS(32); // Wine of both word sizes
        place(64, QStringLiteral("vst2"), QStringLiteral("sizes/a.dll"));
        place(32, QStringLiteral("vst2"), QStringLiteral("sizes/b.dll"));
        place(64, QStringLiteral("vst2"), QStringLiteral("sizes/c.dll"));
        const Run run = scan({QStringLiteral("sizes")}, QProcessEnvironment(), QString(), QStringLiteral("1"));
        QDir(m_dir.filePath(QStringLiteral("plugins/sizes"))).removeRecursively();
        QCOMPARE(run.byName.size(), 3);
        for (const QString &name : {QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll")}) {
            const QJsonObject result = run.byName.value(name);
            QVERIFY2(result.value("outcome").toString() == QLatin1String("ok"),
                     QJsonDocument(result).toJson().constData());
            QCOMPARE(result.value("binary").toString(), name == QLatin1String("b.dll") ? "win32" : "win64");
        }
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    }

    // Wine that cannot be booted ahead (here: a Windows scanner that cannot
    // wait for its scan) is said once with its cause, and the Windows scans
    // boot Wine themselves.
    void failedBootAheadFallsBack()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        const QString scanners = m_dir.filePath(QStringLiteral("nostandby"));
        QVERIFY(QDir().mkpath(scanners));
        for (const char *name : {"OmbrelPluginScanner", "ombrel-scan-server"})
            QFile::link(QFile::symLinkTarget(bin() + QLatin1Char('/') + QLatin1String(name)),
                        scanners + QLatin1Char('/') + QLatin1String(name));
        QFile::remove(scanners + QStringLiteral("/ombrel-winprobe64.exe"));
        QVERIFY(QFile::copy(kTestDir + QStringLiteral("/win64/ombrel-winprobe64-nostandby.exe"),
                            scanners + QStringLiteral("/ombrel-winprobe64.exe")));
        place(64, QStringLiteral("vst2"), QStringLiteral("nostandby/a.dll"));
        place(64, QStringLiteral("vst2"), QStringLiteral("nostandby/b.dll"));
        const Run run = scan({QStringLiteral("nostandby")}, QProcessEnvironment(), scanners, QStringLiteral("1"));
        QDir(m_dir.filePath(QStringLiteral("plugins/nostandby"))).removeRecursively();
        QCOMPARE(run.byName.value("a.dll").value("outcome").toString(), QStringLiteral("ok"));
        QCOMPARE(run.byName.value("b.dll").value("outcome").toString(), QStringLiteral("ok"));
        const QStringList told = run.errors.split(QLatin1Char('\n')).filter(QStringLiteral("booted ahead"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("ended before Wine was up (exit 1)")), qPrintable(told.first()));
        QVERIFY2(sandboxedWineLeft().isEmpty(), qPrintable(sandboxedWineLeft().join(QLatin1Char(' '))));
    }

    // A Windows result from the cache stands until the prefix's registry is
    // written back (a licence installed later); a file written to drive C
    // alone does not scan again.
    void cacheFollowsTheRegistry()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        place(64, QStringLiteral("vst2"), QStringLiteral("cached.dll"));
        const auto cached = [this] {
            const QJsonObject result
                = scan({QStringLiteral("cached.dll")}, QProcessEnvironment(), QString(), QStringLiteral("1"), false)
                      .byName.value(QStringLiteral("cached.dll"));
            return result.value("outcome").toString() + QLatin1Char(' ')
                + (result.value("cached").toBool() ? "cached" : "scanned");
        };
        const QString userReg = m_prefix + QStringLiteral("/user.reg");
        const QString systemReg = m_prefix + QStringLiteral("/system.reg");
        const QString log = m_prefix + QStringLiteral("/drive_c/host-log.txt");
        // The prefix is shared with other tests: its registry is put back.
        for (const QString &file : {userReg, systemReg}) {
            QFile::remove(file + QStringLiteral(".kept"));
            QVERIFY(QFile::copy(file, file + QStringLiteral(".kept")));
        }
        const auto putBack = qScopeGuard([&] {
            for (const QString &file : {userReg, systemReg})
                ::rename(QFile::encodeName(file + QStringLiteral(".kept")), QFile::encodeName(file));
        });
        // As a new prefix's first boot leaves it (wineboot -i, Wine 8): with
        // the network cards' key, which its next boot removes.
        rewriteRegistry(systemReg,
                        "\n[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards] 1800000000\n"
                        "#time=1\n",
                        "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\OpenGLDrivers]");
        const std::pair<const char *, std::function<void()>> steps[] = {
            {"ok scanned", [] {}},
            {"ok cached", [] {}},
            {"ok cached",
             [&] {
                 QFile file(log);
                 QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
             }},
            // As a wineserver writes it back after any Windows program ran:
            // a new file, renamed over the old, with new times for its keys.
            {"ok cached", [&] { rewriteRegistry(userReg); }},
            // The user's own Wine ran: its boot writes its devices' keys
            // afresh, and removes the network cards' key the first left.
            {"ok cached", [&] { runUserWine(); }},
            // A licence installed.
            {"ok scanned",
             [&] {
                 rewriteRegistry(userReg,
                                 "\n[Software\\\\Test Vendor\\\\Licence] 1800000000\n#time=1\n\"Serial\"=\"1234\"\n");
             }},
            {"ok cached", [] {}},
        };
        // Each step's outcome, so that a failure shows which step it was.
        QStringList seen;
        QStringList expected;
        for (const auto &[outcome, change] : steps) {
            change();
            seen << cached();
            expected << QString::fromLatin1(outcome);
        }
        QFile::remove(log);
        QCOMPARE(seen, expected);
    }

    // A watch looks at Windows plug-ins again once the prefix's registry
    // says something new (a licence installed while it runs): the plug-in
    // that refuses to load where a key is seen is then listed as no plug-in.
    void watchFollowsTheRegistry()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        place(64, QStringLiteral("vst2_refuses_marked"), QStringLiteral("watched/marked.dll"));
        const QString userReg = m_prefix + QStringLiteral("/user.reg");
        QFile::remove(userReg + QStringLiteral(".kept"));
        QVERIFY(QFile::copy(userReg, userReg + QStringLiteral(".kept")));
        const QString folder = m_dir.filePath(QStringLiteral("plugins/watched"));
        const QString cache = m_dir.filePath(QStringLiteral("watch-cache.json"));
        QProcess watch;
        const auto putBack = qScopeGuard([&] {
            watch.kill();
            watch.waitForFinished();
            ::rename(QFile::encodeName(userReg + QStringLiteral(".kept")), QFile::encodeName(userReg));
            QDir(folder).removeRecursively();
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        watch.setProcessEnvironment(environment);
        watch.start(QStringLiteral(LAUNCHER_PATH),
                    {QStringLiteral("--watch"), QStringLiteral("--json-lines"), QStringLiteral("--scanner"),
                     bin() + QStringLiteral("/OmbrelPluginScanner"), QStringLiteral("--cache"), cache, folder});
        // The outcome the watch's list holds for the plug-in, once it is the one awaited.
        const auto listed = [&](const QString &awaited) {
            QString outcome;
            for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 60000;) {
                if (!clock.isValid())
                    clock.start();
                QFile file(cache);
                const QJsonObject entries = file.open(QIODevice::ReadOnly)
                    ? QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toObject()
                    : QJsonObject();
                for (const QJsonValue &entry : entries)
                    outcome = entry.toObject().value(QStringLiteral("result")).toObject().value("outcome").toString();
                if (outcome == awaited || watch.state() == QProcess::NotRunning)
                    break;
                QTest::qWait(200);
            }
            return outcome;
        };
        QCOMPARE(listed(QStringLiteral("ok")), QStringLiteral("ok"));
        rewriteRegistry(userReg, "\n[Software\\\\OmbrelPluginWasHere] 1800000000\n#time=1\n");
        QCOMPARE(listed(QStringLiteral("not-a-plugin")), QStringLiteral("not-a-plugin"));
    }

    // A Windows plug-in's memory is limited as a Linux one's, whether its
    // scan boots Wine, runs on Wine booted ahead (the scan's process started
    // before the limit was known) or on Wine kept from an earlier scan.
    void memoryLimitHolds_data()
    {
        QTest::addColumn<QStringList>("files"); // in the order scanned, one slot
        QTest::addColumn<bool>("keepWine");
        QTest::newRow("Wine booted for the scan") << QStringList{"eats.dll"} << false;
        QTest::newRow("Wine booted ahead") << QStringList{"a.dll", "eats.dll"} << false;
        QTest::newRow("Wine kept") << QStringList{"a.dll", "eats.dll"} << true;
    }

    void memoryLimitHolds()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, keepWine);
#if defined(OMBREL_SANITIZED)
        OMBREL_SKIP_NOT_APPLICABLE("a sanitizer's shadow memory alone is past any data limit, so none is set");
#endif
        SKIP_UNLESS_WINE_SCANS(64);
        m_keepWine = keepWine;
        m_memoryLimit = QStringLiteral("256M");
        const auto restore = qScopeGuard([this] {
            m_keepWine = false;
            m_memoryLimit.clear();
        });
        for (const QString &file : files)
            place(64, file == QLatin1String("eats.dll") ? QStringLiteral("vst2_eats_memory") : QStringLiteral("vst2"),
                  QStringLiteral("eats/") + file);
        const Run run = scan({QStringLiteral("eats")}, QProcessEnvironment(), QString(), QStringLiteral("1"));
        QDir(m_dir.filePath(QStringLiteral("plugins/eats"))).removeRecursively();
        QCOMPARE(run.byName.size(), files.size());
        const QJsonObject eater = run.byName.value(QStringLiteral("eats.dll"));
        QVERIFY2(eater.value("outcome").toString() == QLatin1String("memory-limit"),
                 QJsonDocument(eater).toJson().constData());
    }

    // A crash ends the scan at once, as a crash: no crash dialog or
    // debugger waits, and the next scan runs. The Windows scanner built
    // with this tree tells a crash in the plug-in's code (one in its
    // DllMain only fails the load); a scan that never started fails instead.
    void crashEndsTheScan()
    {
        const QString built = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();
        const QString crashes = built + QStringLiteral("/tests/win64/crash_in_open.dll");
        SKIP_UNLESS_BUILT(crashes);
        SKIP_UNLESS_WINE_SCANS(64);
        QDir().mkpath(m_dir.filePath(QStringLiteral("plugins")));
        for (const auto &[from, to] :
             {std::pair{crashes, QStringLiteral("crashes.dll")},
              std::pair{built + QStringLiteral("/tests/win64/good_effect.dll"), QStringLiteral("after.dll")}}) {
            QFile::remove(m_dir.filePath(QStringLiteral("plugins/") + to));
            QVERIFY(QFile::copy(from, m_dir.filePath(QStringLiteral("plugins/") + to)));
        }
        const Run run = scan({QStringLiteral("crashes.dll"), QStringLiteral("after.dll")}, QProcessEnvironment(),
                             builtScanners(), QStringLiteral("1"));
        const QJsonObject crashed = run.byName.value(QStringLiteral("crashes.dll"));
        QVERIFY2(crashed.value(QStringLiteral("outcome")).toString() == QLatin1String("crashed"),
                 QJsonDocument(crashed).toJson().constData());
        QCOMPARE(crashed.value(QStringLiteral("signal")).toInt(), 11);
        QCOMPARE(run.byName.value("after.dll").value("outcome").toString(), QStringLiteral("ok"));
    }

    // Without a folder named, the prefix's plug-in folders are searched.
    void prefixFoldersSearched()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        const QString folder = m_prefix + QStringLiteral("/drive_c/Program Files (x86)/Steinberg/VstPlugins");
        QVERIFY(QDir().mkpath(folder));
        QFile::remove(folder + QStringLiteral("/in-prefix.dll"));
        QVERIFY(QFile::copy(kTestDir + QStringLiteral("/win64/vst2.dll"), folder + QStringLiteral("/in-prefix.dll")));
        QTemporaryDir home;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char *variable : {"VST_PATH", "VST3_PATH", "CLAP_PATH", "LADSPA_PATH", "DSSI_PATH", "LV2_PATH"})
            environment.insert(QLatin1String(variable), home.filePath(QStringLiteral("none")));
        const Run run = scan({}, environment);
        QDir(m_prefix + QStringLiteral("/drive_c/Program Files (x86)/Steinberg")).removeRecursively();
        QCOMPARE(run.byName.value(QStringLiteral("in-prefix.dll")).value("outcome").toString(), QStringLiteral("ok"));
    }

    // The Windows scanner built with this tree sees what an installer left
    // in the user's prefix: a registry value and a file on drive C.
    void licensedFromTheUsersPrefix()
    {
        const QString built = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();
        const QString plugin = built + QStringLiteral("/tests/win64/win_licensed.dll");
        SKIP_UNLESS_BUILT(plugin);
        SKIP_UNLESS_BUILT(built + QStringLiteral("/ombrel-winprobe64.exe"));
        SKIP_UNLESS_WINE_SCANS(64);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        QProcess install;
        install.setProcessEnvironment(environment);
        install.start(QStringLiteral("/usr/lib/wine/wine64"),
                      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Kestrune Tests"),
                       QStringLiteral("/v"), QStringLiteral("Owner"), QStringLiteral("/d"), QStringLiteral("Ada"),
                       QStringLiteral("/f")});
        QVERIFY(install.waitForFinished(60000));
        install.start(QStringLiteral("/usr/lib/wine/wineserver"), {QStringLiteral("-w")});
        QVERIFY(install.waitForFinished(60000));
        const QString installed = m_prefix + QStringLiteral("/drive_c/ProgramData/Kestrune Tests");
        QVERIFY(QDir().mkpath(installed));
        QFile serial(installed + QStringLiteral("/serial.txt"));
        QVERIFY(serial.open(QIODevice::WriteOnly) && serial.write("1234") == 4);
        serial.close();

        const QString scanners = builtScanners();
        const QString placed = m_dir.filePath(QStringLiteral("plugins/win_licensed.dll"));
        QDir().mkpath(QFileInfo(placed).absolutePath());
        QFile::remove(placed);
        QVERIFY(QFile::copy(plugin, placed));
        const Run run = scan({QStringLiteral("win_licensed.dll")}, QProcessEnvironment(), scanners);
        const QJsonObject result = run.byName.value(QStringLiteral("win_licensed.dll"));
        QCOMPARE(result.value(QStringLiteral("binary")).toString(), QStringLiteral("win64"));
        QCOMPARE(result.value(QStringLiteral("descriptions")).toArray().first().toObject().value("name").toString(),
                 QStringLiteral("Test Effect for Ada (1234)"));
    }

    // What plug-ins ask of Wine as they load works in a scan's Wine, which
    // boots without the services that start on demand (bootregistry.h):
    // COM (RpcSs), a service started through the service manager, a named
    // pipe, a volume serial and the network interfaces (the drivers Wine
    // boots), a window and device notifications. The sandbox has no
    // display, so no window can be made, with or without the lighter boot.
    void whatPluginsAskOfWine_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("name");
        QTest::newRow("COM") << "win_com"
                             << "Test Effect (COM registered)";
        QTest::newRow("services") << "win_service"
                                  << "Test Effect (PlugPlay running, Eventlog running)";
        QTest::newRow("a named pipe") << "win_named_pipe"
                                      << "Test Effect (pipe: hello)";
        QTest::newRow("a machine's identity") << "win_machine_id"
                                              << "Test Effect (a volume serial, network interfaces)";
        QTest::newRow("a window") << "win_window"
                                  << "Test Effect (no window)";
    }

    void whatPluginsAskOfWine()
    {
        QFETCH(QString, variant);
        QFETCH(QString, name);
        const QString built = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();
        const QString plugin = built + QStringLiteral("/tests/win64/") + variant + QStringLiteral(".dll");
        SKIP_UNLESS_BUILT(plugin);
        SKIP_UNLESS_WINE_SCANS(64);
        // All in one run, the first time: a boot each, as ever.
        if (m_asked.isEmpty()) {
            const QString folder = m_dir.filePath(QStringLiteral("plugins/asked"));
            QVERIFY(QDir().mkpath(folder));
            for (const char *each : {"win_com", "win_service", "win_named_pipe", "win_machine_id", "win_window"})
                QFile::copy(built + QStringLiteral("/tests/win64/%1.dll").arg(QLatin1String(each)),
                            folder + QStringLiteral("/%1.dll").arg(QLatin1String(each)));
            m_asked = scan({QStringLiteral("asked")}, QProcessEnvironment(), builtScanners()).byName;
            QDir(folder).removeRecursively();
        }
        const QJsonObject result = m_asked.value(variant + QStringLiteral(".dll"));
        QVERIFY2(result.value(QStringLiteral("outcome")).toString() == QLatin1String("ok"),
                 QJsonDocument(result).toJson().constData());
        QCOMPARE(result.value(QStringLiteral("descriptions")).toArray().first().toObject().value("name").toString(),
                 name);
    }

    // How the Windows scanner's ends read: as a Linux scan's would.
    void builtScannerEnds_data()
    {
        QTest::addColumn<QString>("plugin"); // below the build tree's tests/
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("signal");
        QTest::newRow("a crash") << "win64/crash_in_open.dll"
                                 << "crashed" << 11;
        QTest::newRow("a 32-bit crash") << "win32/vst3/vst3_crash_in_init.vst3"
                                        << "crashed" << 11;
        QTest::newRow("ExitProcess") << "win64/win_exit_process_in_open.dll"
                                     << "failed" << 0;
        QTest::newRow("a message box") << "win64/win_message_box.dll"
                                       << "ok" << 0;
        QTest::newRow("a thread left running") << "win64/win_thread_left.dll"
                                               << "ok" << 0;
    }

    void builtScannerEnds()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, outcome);
        QFETCH(int, signal);
        const QString built = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();
        const QString source = built + QStringLiteral("/tests/") + plugin;
        SKIP_UNLESS_BUILT(source);
        SKIP_UNLESS_WINE_SCANS(plugin.startsWith(QLatin1String("win32")) ? 32 : 64);
        const QString name = QFileInfo(source).fileName();
        const QString placed = m_dir.filePath(QStringLiteral("plugins/") + name);
        QDir().mkpath(QFileInfo(placed).absolutePath());
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), placed});
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), source, placed});
        const QJsonObject result = scan({name}, QProcessEnvironment(), builtScanners()).byName.value(name);
        QCOMPARE(result.value(QStringLiteral("outcome")).toString(), outcome);
        QCOMPARE(result.value(QStringLiteral("signal")).toInt(), signal);
    }

    // With no prefix of the user's, one is made once under the cache
    // folder, announced in one line, and used from then on.
    void pristinePrefixOnce()
    {
        SKIP_UNLESS_WINE_SCANS(64);
        place(64, QStringLiteral("vst2"), QStringLiteral("a.dll"));
        QTemporaryDir home;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("WINEPREFIX"), home.filePath(QStringLiteral("none")));
        for (const bool first : {true, false}) {
            const Run run = scan({QStringLiteral("a.dll")}, environment);
            QVERIFY2(run.byName.value("a.dll").value("outcome").toString() == QLatin1String("ok"),
                     QJsonDocument(run.byName.value("a.dll")).toJson().constData());
            const QStringList told = run.errors.split(QLatin1Char('\n')).filter(QStringLiteral("Wine prefix"));
            QCOMPARE(told.size(), first ? 1 : 0);
            if (first)
                QVERIFY2(told.first().contains(QStringLiteral("(once; about 10-30 s)")), qPrintable(told.first()));
        }
        // Made by another Wine version: updated once, before the scans, and said so.
        const QString stamp = home.filePath(QStringLiteral(".cache/Kestrune/wine-prefix/.update-timestamp"));
        QFile older(stamp);
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("1\n") == 2);
        older.close();
        for (const bool first : {true, false}) {
            const Run run = scan({QStringLiteral("a.dll")}, environment);
            QCOMPARE(run.byName.value("a.dll").value("outcome").toString(), QStringLiteral("ok"));
            const QStringList told = run.errors.split(QLatin1Char('\n')).filter(QStringLiteral("after a Wine upgrade"));
            QCOMPARE(told.size(), first ? 1 : 0);
        }
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestWine)
#include "tst_wine.moc"
