/* SPDX-License-Identifier: ISC */
// The Windows probe under Wine, started directly (the sandboxed route is
// the launcher's): the Windows builds of the test plug-in described field
// by field as the Linux scanner describes their Linux builds, byte for
// byte in the scanner's own format, and the ends a plug-in can bring
// about (crash, hang, exit) told apart by the exit code. One prefix for
// the whole run: making one takes 8-30 s.

#include "common/scannerrun.h"
#include "common/skips.h"
#include "contract/filedescription.h"
#include "contract/outcome.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kCrashed = 128 + 11; // the probe's code for a crash

QString loaderFor(int bits)
{
    return bits == 64 ? QStringLiteral("/usr/lib/wine/wine64") : QStringLiteral("/usr/lib/wine/wine");
}

QString probeFor(int bits)
{
    return QStringLiteral(WINPROBE_DIR "/ombrel-winprobe%1.exe").arg(bits);
}

QString windowsPlugin(int bits, const QString &format, const QString &variant)
{
    const QString folder = QStringLiteral(WIN_TEST_PLUGIN_ROOT "/win%1/").arg(bits);
    if (format == QLatin1String("vst3"))
        return folder + QStringLiteral("vst3/") + variant + QStringLiteral(".vst3");
    return folder + variant + (format == QLatin1String("clap") ? QStringLiteral(".clap") : QStringLiteral(".dll"));
}

QString linuxPlugin(const QString &format, const QString &variant)
{
    const QString folder = QStringLiteral(TEST_PLUGIN_DIR);
    if (format == QLatin1String("vst3"))
        return folder + QStringLiteral("/../vst3/") + variant + QStringLiteral(".vst3");
    if (format == QLatin1String("clap"))
        return folder + QStringLiteral("/../clap/") + variant + QStringLiteral(".clap");
    return testPluginPath(variant);
}

struct ProbeRun
{
    bool finished = false;
    int exitCode = -1;
    bool described = false; // a description file was written
    QByteArray bytes;
    FileDescription description;
    QString lastLine;
    QString firstLine;
};

} // namespace

class TestWinProbe : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_work;
    QString m_prefix;
    QProcessEnvironment m_wine;

    // `standby`: started with --standby, the scan written to its input (and
    // the environment naming another format and file, which it must not take).
    ProbeRun runProbe(int bits, const QString &format, const QString &path, int timeoutMs = 60000, bool standby = false)
    {
        const QString file = m_work.filePath(QStringLiteral("descripci\u00f3n.json"));
        QFile::remove(file);
        QProcessEnvironment env = m_wine;
        env.insert(QStringLiteral("OMBREL_SCAN_FORMAT"), standby ? QStringLiteral("clap") : format);
        env.insert(QStringLiteral("OMBREL_DESCRIPTION_FILE"), standby ? file + QStringLiteral(".not") : file);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(loaderFor(bits), {probeFor(bits), standby ? QStringLiteral("--standby") : path});
        if (standby) {
            probe.write(format.toUtf8() + '\0' + path.toUtf8() + '\0' + QFile::encodeName(file) + '\0');
            probe.closeWriteChannel();
        }
        ProbeRun run;
        run.finished = probe.waitForFinished(timeoutMs);
        if (!run.finished) {
            probe.kill();
            probe.waitForFinished();
        }
        run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
        const QList<QByteArray> lines = probe.readAllStandardError().trimmed().split('\n');
        run.lastLine = QString::fromUtf8(lines.last());
        run.firstLine = QString::fromUtf8(lines.first());
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) {
            run.bytes = in.readAll();
            run.described = fileDescriptionFromBytes(run.bytes, &run.description);
        }
        return run;
    }

    // A Wine command run to its end in the test prefix (reg, wineboot).
    bool runWine(const QStringList &arguments, int timeoutMs = 120000)
    {
        QProcess wine;
        wine.setProcessEnvironment(m_wine);
        wine.start(loaderFor(64), arguments);
        return wine.waitForFinished(timeoutMs) && wine.exitStatus() == QProcess::NormalExit && wine.exitCode() == 0;
    }

    // -p keeps the prefix's server running once the last process ended, -w
    // waits for it to end, -k ends it.
    bool runWineServer(const QString &option)
    {
        QProcess server;
        server.setProcessEnvironment(m_wine);
        server.start(QStringLiteral("/usr/lib/wine/wineserver"), {option});
        return server.waitForFinished() && server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0;
    }

    void wordSizes() { QTest::addColumn<int>("bits"); }

    // What running the probe of a word size lacks here, both of which
    // tools/install-deps --tests installs; null when nothing.
    static const char *missingFor(int bits)
    {
        if (!QFileInfo(loaderFor(bits)).isExecutable())
            return bits == 64 ? "no Wine: install wine64" : "no 32-bit Wine: install wine32:i386";
        if (!QFileInfo::exists(probeFor(bits)))
            return "no Windows probe built: install MinGW (g++-mingw-w64) and build again";
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (sizeof(NO_WINPROBE_BECAUSE) > 1)
            OMBREL_SKIP_NOT_APPLICABLE(NO_WINPROBE_BECAUSE);
        if (const char *missing = missingFor(64))
            OMBREL_SKIP_MISSING(missing);
        QVERIFY(m_work.isValid());
        m_prefix = m_work.filePath(QStringLiteral("prefix"));
        m_wine = QProcessEnvironment::systemEnvironment();
        m_wine.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        m_wine.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        m_wine.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        // Wine reads the arguments and environment in the locale's encoding:
        // only a UTF-8 locale carries every Unix path (the launcher sets one).
        m_wine.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Without a display a message box returns at once, as in the sandbox.
        m_wine.remove(QStringLiteral("DISPLAY"));
        m_wine.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QVERIFY2(runWine({QStringLiteral("wineboot"), QStringLiteral("-i")}), "the test prefix could not be made");
        // Kept warm for the run: each probe then starts in tens of milliseconds.
        // The server wineboot left must end first (-w): -p is refused while one runs.
        QVERIFY(runWineServer(QStringLiteral("-w")));
        QVERIFY(runWineServer(QStringLiteral("-p")));
    }

    void cleanupTestCase()
    {
        if (!m_prefix.isEmpty())
            runWineServer(QStringLiteral("-k"));
    }

    // Same fields as the Linux build through the Linux scanner, but the
    // paths; VST 3 class IDs as a bridge hands them over, which for IDs
    // declared the usual way are the Linux build's.
    void describesAsTheLinuxScanner_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("singleFile"); // a VST 3 module given as its DLL, not its bundle
        for (const int bits : {64, 32}) {
            for (const auto &[format, variant] :
                 {std::pair{"vst2", "good_effect"}, std::pair{"vst2", "instrument"}, std::pair{"vst2", "control_names"},
                  std::pair{"vst2", "latin1_names"}, std::pair{"vst2", "unterminated_names"},
                  std::pair{"vst3", "vst3_good"}, std::pair{"vst3", "vst3_unterminated"},
                  std::pair{"clap", "clap_good"}, std::pair{"clap", "clap_null_fields"}}) {
                QTest::addRow("win%d %s", bits, variant)
                    << bits << QString::fromLatin1(format) << QString::fromLatin1(variant) << false;
            }
            QTest::addRow("win%d vst3_good as a single file", bits)
                << bits << QStringLiteral("vst3") << QStringLiteral("vst3_good") << true;
        }
    }

    void describesAsTheLinuxScanner()
    {
        QFETCH(int, bits);
        QFETCH(QString, format);
        QFETCH(QString, variant);
        QFETCH(bool, singleFile);
        if (const char *missing = missingFor(bits))
            OMBREL_SKIP_MISSING(missing);
        const QString architecture = bits == 64 ? QStringLiteral("x86_64-win") : QStringLiteral("x86-win");
        QString path = windowsPlugin(bits, format, variant);
        const QString binary = QStringLiteral("%1/Contents/%2/%3.vst3").arg(path, architecture, variant);
        if (singleFile)
            path = binary;
        const ProbeRun windows = runProbe(bits, format, path);
        QCOMPARE(windows.exitCode, int(OutcomeOk));
        QCOMPARE(windows.lastLine, QStringLiteral("\"OK\""));
        QVERIFY2(windows.described, windows.bytes.constData());
        // The scanner's own writer gives the same bytes for what it read.
        QCOMPARE(fileDescriptionToBytes(windows.description), windows.bytes);

        QTemporaryDir config;
        const QString file = config.filePath(QStringLiteral("linux.json"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("OMBREL_SCAN_FORMAT"), format);
        env.insert(QStringLiteral("OMBREL_DESCRIPTION_FILE"), file);
        const QString linuxPath = QFileInfo(linuxPlugin(format, variant)).absoluteFilePath();
        const ScanRun linuxRun = runScanner({linuxPath}, config.path(), env);
        QCOMPARE(linuxRun.exitCode, int(OutcomeOk));
        FileDescription linux;
        QVERIFY(readFileDescription(file, &linux));

        QCOMPARE(windows.description.plugins.size(), linux.plugins.size());
        QVERIFY(!linux.plugins.isEmpty());
        for (int i = 0; i < linux.plugins.size(); ++i) {
            const QJsonObject win = descriptionToJson(windows.description.plugins.at(i));
            const QJsonObject lin = descriptionToJson(linux.plugins.at(i));
            for (const DescriptionField &field : descriptionFields()) {
                const QString key = QString::fromLatin1(field.key);
                if (key == QLatin1String("file") || key == QLatin1String("bundle"))
                    continue;
                QVERIFY2(win.value(key) == lin.value(key),
                         qPrintable(QStringLiteral("%1 of plug-in %2").arg(key).arg(i)));
            }
            const PluginDescription &plugin = windows.description.plugins.at(i);
            if (format == QLatin1String("vst3")) {
                QCOMPARE(plugin.bundle, singleFile ? QString() : path);
                QCOMPARE(plugin.file, binary);
            } else {
                QCOMPARE(plugin.file, path);
            }
        }
        QCOMPARE(windows.description.cause, QString());
        QCOMPARE(windows.description.note, QString());
    }

    // How a scan ends: the code the launcher reads, what was described
    // before the end, and the last line.
    void ends_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exitCode");     // -1: still running at the bound
        QTest::addColumn<int>("plugins");      // described before the end; -1: no description
        QTest::addColumn<QString>("lastLine"); // its start
        for (const int bits : {64, 32}) {
            const auto plugin = [bits](const char *format, const char *variant) {
                return windowsPlugin(bits, QString::fromLatin1(format), QString::fromLatin1(variant));
            };
            const QString crashed = QStringLiteral("\"the plug-in crashed: exception 0xC0000005\"");
            const QString exited = QStringLiteral("\"Unspecified failure\"");
            QTest::addRow("win%d crash in open", bits)
                << bits << "vst2" << plugin("vst2", "crash_in_open") << kCrashed << -1 << crashed;
            QTest::addRow("win%d crash past the plug-in's own crash reporter", bits)
                << bits << "vst2" << plugin("vst2", "win_crash_reporter") << kCrashed << -1 << crashed;
            QTest::addRow("win%d crash in component init", bits)
                << bits << "vst3" << plugin("vst3", "vst3_crash_in_init") << kCrashed << -1 << crashed;
            QTest::addRow("win%d crash in deinit, after reading", bits)
                << bits << "clap" << plugin("clap", "clap_crash_in_deinit") << kCrashed << 2 << crashed;
            QTest::addRow("win%d exit(3) in open", bits)
                << bits << "vst2" << plugin("vst2", "exit_3_in_open") << int(OutcomeUnspecified) << -1 << exited;
            QTest::addRow("win%d ExitProcess(0) in open", bits)
                << bits << "vst2" << plugin("vst2", "win_exit_process_in_open") << int(OutcomeUnspecified) << -1
                << exited;
            QTest::addRow("win%d abort() in open", bits) << bits << "vst2" << plugin("vst2", "win_abort_in_open")
                                                         << 128 + 6 << -1 << "\"the plug-in called abort()\"";
            QTest::addRow("win%d exit in ExitDll, after reading", bits)
                << bits << "vst3" << plugin("vst3", "vst3_exit_in_deinit") << int(OutcomeUnspecified) << 2 << exited;
            QTest::addRow("win%d hang in open", bits)
                << bits << "vst2" << plugin("vst2", "hang_in_open") << -1 << -1 << QString();
            QTest::addRow("win%d message box at load", bits)
                << bits << "vst2" << plugin("vst2", "win_message_box") << int(OutcomeOk) << 1 << "\"OK\"";
            QTest::addRow("win%d thread left running", bits)
                << bits << "vst2" << plugin("vst2", "win_thread_left") << int(OutcomeOk) << 1 << "\"OK\"";
            QTest::addRow("win%d nothing there", bits)
                << bits << "vst2" << plugin("vst2", "no_such_plugin") << int(OutcomeNotFound) << -1
                << "\"Plugin binary file not found\"";
            const int other = bits == 64 ? 32 : 64;
            QTest::addRow("win%d a DLL of the other word size", bits)
                << bits << "vst2" << windowsPlugin(other, QStringLiteral("vst2"), QStringLiteral("good_effect"))
                << int(OutcomeNoName) << 0 << "\"not a vst2 plug-in: not loadable: error 193";
            QTest::addRow("win%d a bundle with no binary of its word size", bits)
                << bits << "vst3" << windowsPlugin(other, QStringLiteral("vst3"), QStringLiteral("vst3_good"))
                << int(OutcomeNoName) << 0
                << QStringLiteral("\"not a vst3 plug-in: no binary for %1 in the bundle\"")
                       .arg(bits == 64 ? QStringLiteral("x86_64-win") : QStringLiteral("x86-win"));
            QTest::addRow("win%d a folder as a CLAP file", bits)
                << bits << "clap" << QStringLiteral(WIN_TEST_PLUGIN_ROOT) << int(OutcomeNoName) << 0
                << "\"not a clap plug-in: not a regular file\"";
        }
    }

    void ends()
    {
        QFETCH(int, bits);
        QFETCH(QString, format);
        QFETCH(QString, path);
        QFETCH(int, exitCode);
        QFETCH(int, plugins);
        QFETCH(QString, lastLine);
        if (const char *missing = missingFor(bits))
            OMBREL_SKIP_MISSING(missing);
        // A hang is only shown to outlast a bound well past a scan's time here.
        const ProbeRun run = runProbe(bits, format, path, exitCode == -1 ? 3000 : 60000);
        QCOMPARE(run.finished, exitCode != -1);
        if (exitCode == -1)
            return;
        QCOMPARE(run.exitCode, exitCode);
        // Up to the cause's words, which are Wine's.
        QVERIFY2(run.lastLine.startsWith(lastLine), qPrintable(run.lastLine));
        QCOMPARE(run.described, plugins != -1);
        if (plugins != -1)
            QCOMPARE(run.description.plugins.size(), plugins);
    }

    // A path beyond ASCII, both the plug-in's and the description's, given
    // as the argument or, to a probe standing by, on its input once Wine is
    // up (which it says first).
    void unicodePaths_data()
    {
        wordSizes();
        QTest::addColumn<bool>("standby");
        QTest::newRow("win64") << 64 << false;
        QTest::newRow("win32") << 32 << false;
        QTest::newRow("win64, standing by") << 64 << true;
        QTest::newRow("win32, standing by") << 32 << true;
    }

    void unicodePaths()
    {
        QFETCH(int, bits);
        QFETCH(bool, standby);
        if (const char *missing = missingFor(bits))
            OMBREL_SKIP_MISSING(missing);
        const QString folder = m_work.filePath(QStringLiteral("Caf\u00e9 \u00fc %1").arg(bits));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Gr\u00fc\u00dfe \u266b.dll");
        QFile::remove(path);
        QVERIFY(QFile::copy(windowsPlugin(bits, QStringLiteral("vst2"), QStringLiteral("good_effect")), path));
        const ProbeRun run = runProbe(bits, QStringLiteral("vst2"), path, 60000, standby);
        QCOMPARE(run.exitCode, int(OutcomeOk));
        QCOMPARE(run.description.plugins.value(0).file, path);
        QCOMPARE(run.firstLine,
                 standby ? QStringLiteral("ombrel-winprobe: Wine is up, waiting for the scan")
                         : QStringLiteral("scanning plugin \"%1\"").arg(path));
    }

    // Licensed plug-ins name themselves from what their installer left in
    // the prefix: the scan sees the prefix's registry and drive.
    void namesFromTheInstallersLeftovers_data()
    {
        wordSizes();
        QTest::newRow("win64") << 64;
        QTest::newRow("win32") << 32;
    }

    void namesFromTheInstallersLeftovers()
    {
        QFETCH(int, bits);
        if (const char *missing = missingFor(bits))
            OMBREL_SKIP_MISSING(missing);
        const QString key = QStringLiteral("HKCU\\Software\\Kestrune Tests");
        const QString folder = m_prefix + QStringLiteral("/drive_c/ProgramData/Kestrune Tests");
        runWine({QStringLiteral("reg"), QStringLiteral("delete"), key, QStringLiteral("/v"), QStringLiteral("Owner"),
                 QStringLiteral("/f")});
        QDir(folder).removeRecursively();
        const QString path = windowsPlugin(bits, QStringLiteral("vst2"), QStringLiteral("win_licensed"));
        ProbeRun run = runProbe(bits, QStringLiteral("vst2"), path);
        QCOMPARE(run.exitCode, int(OutcomeOk));
        QCOMPARE(run.description.plugins.value(0).name, QStringLiteral("Unlicensed Test Effect"));

        QVERIFY(runWine({QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"),
                         QStringLiteral("Owner"), QStringLiteral("/d"), QStringLiteral("Ada"), QStringLiteral("/f")}));
        QVERIFY(QDir().mkpath(folder));
        QFile serial(folder + QStringLiteral("/serial.txt"));
        QVERIFY(serial.open(QIODevice::WriteOnly) && serial.write("KT-1234\r\n") > 0);
        serial.close();
        run = runProbe(bits, QStringLiteral("vst2"), path);
        QCOMPARE(run.exitCode, int(OutcomeOk));
        QCOMPARE(run.description.plugins.value(0).name, QStringLiteral("Test Effect for Ada (KT-1234)"));
    }

    // What the isolation of a Windows scan has to contain: run directly,
    // the plug-in's writes land in the prefix's drive and registry.
    void writesReachThePrefixWhenRunDirectly()
    {
        const QString written = m_prefix + QStringLiteral("/drive_c/ombrel-test/written.txt");
        QFile::remove(written);
        const ProbeRun run = runProbe(64, QStringLiteral("vst2"),
                                      windowsPlugin(64, QStringLiteral("vst2"), QStringLiteral("win_write_prefix")));
        QCOMPARE(run.exitCode, int(OutcomeOk));
        QVERIFY(QFileInfo::exists(written));
        QVERIFY(
            runWine({QStringLiteral("reg"), QStringLiteral("query"), QStringLiteral("HKCU\\Software\\Kestrune Tests"),
                     QStringLiteral("/v"), QStringLiteral("Written")}));
    }
};

QTEST_GUILESS_MAIN(TestWinProbe)
#include "tst_winprobe.moc"
