/* SPDX-License-Identifier: ISC */
// Our Qtractor helper against Qtractor's own (the Debian package's): the
// same request lines in, the same reply lines out for every plug-in its
// helper lists; where its helper dies or stalls on a plug-in, ours answers
// the error line within the time limit and goes on; bad requests and a
// reader that goes away.

#include "common/scannerrun.h"
#include "common/skips.h"
#include "launcher/hosts/qtractor/qtractorid.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kHelper = QStringLiteral(QTRACTOR_HELPER_PATH);
const QString kPlugins = QStringLiteral(TEST_PLUGIN_DIR "/..");
const QString kTrixie = QStringLiteral(FETCHED_PLUGIN_DIR "/trixie/usr/lib");

// Qtractor's own helper, where its package put it.
QString referenceHelper()
{
    QDirIterator found(QStringLiteral("/usr/lib"), {QStringLiteral("qtractor_plugin_scan")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        if (path.contains(QLatin1String("/qtractor/")))
            return path;
    }
    return QString();
}

struct Run
{
    QStringList lines; // standard output
    QString errors;    // standard error
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
};

Run run(const QString &program, const QStringList &arguments, const QStringList &requests,
        const QProcessEnvironment &environment, int waitMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForStarted();
    process.write((requests.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    process.closeWriteChannel();
    Run result;
    result.finished = process.waitForFinished(waitMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    result.status = process.exitStatus();
    result.code = process.exitCode();
    return result;
}

// A home of the test's own: our list, and nothing of the user's. Its user
// serves Qtractor (ombrel-scan --serve qtractor), unless told otherwise:
// else our helper hands each request to Qtractor's own.
QProcessEnvironment privateHome(const QTemporaryDir &home, const QByteArray &serve = "qtractor")
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A crash is the plug-in's signal, not AddressSanitizer's report and exit.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asanOptions(QStringLiteral("handle_segv=0")).value("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        environment.insert(QLatin1String(variable), home.filePath(QLatin1String(variable)));
    const QString config = home.filePath(QStringLiteral("XDG_CONFIG_HOME/Kestrune"));
    QDir().mkpath(config);
    QFile choice(config + QStringLiteral("/ombrel-scan.conf"));
    if (!serve.isNull() && choice.open(QIODevice::WriteOnly))
        choice.write("serve=" + serve + "\n");
    return environment;
}

// The reply without its last field: Qtractor's own helper hashes a pointer
// for VST 3 and CLAP ids, a new one every run.
QStringList withoutIds(QStringList lines)
{
    for (QString &line : lines)
        line = line.section(QLatin1Char('|'), 0, 7);
    return lines;
}

QStringList requestsFor(const QString &hint, const QString &folder, const QString &suffix)
{
    QStringList requests;
    QDirIterator found(folder, {QLatin1Char('*') + suffix}, QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext())
        requests << hint + QLatin1Char(':') + found.next();
    requests.sort();
    return requests;
}

} // namespace

class QtractorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stableId()
    {
        // The published SipHash-2-4 vectors (key 00..0f), and a zero key.
        QByteArray fifteen;
        for (char byte = 0; byte < 15; ++byte)
            fifteen.append(byte);
        QCOMPARE(ombrel::sipHash24(QByteArray(), 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL), 0x726fdb47dd0e0e31ULL);
        QCOMPARE(ombrel::sipHash24(fifteen, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL), 0xa129ca6149be45e5ULL);
        // Ids once given stay: a Qtractor session may hold them.
        QCOMPARE(ombrel::qtractorStableId(QByteArray("com.kestrune.tests.delay")), quint32(0x6ab1e49b));
    }

    void reference_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("LADSPA") << "LADSPA"
                                << "/usr/lib/ladspa"
                                << ".so";
        QTest::newRow("DSSI") << "DSSI"
                              << "/usr/lib/dssi"
                              << ".so";
        QTest::newRow("VST2") << "VST2"
                              << "/usr/lib/vst"
                              << ".so";
        QTest::newRow("CLAP") << "CLAP" << kTrixie + QStringLiteral("/clap") << ".clap";
    }
    void reference()
    {
        QFETCH(QString, hint);
        QFETCH(QString, folder);
        QFETCH(QString, suffix);
        if (sizeof(void *) != 8)
            OMBREL_SKIP_NOT_APPLICABLE("the installed plug-ins and Qtractor's helper are 64-bit");
        const QString reference = referenceHelper();
        if (reference.isEmpty())
            OMBREL_SKIP_MISSING("Qtractor's helper is not installed (package qtractor)");
        const QStringList requests = requestsFor(hint, folder, suffix);
        // The CLAP plug-ins are fetched, not installed: without a network they are not there.
        if (requests.isEmpty())
            QSKIP("no plug-ins here to compare");
        // Our list made as a musician makes it; the helper answers from it.
        QTemporaryDir home;
        const QProcessEnvironment environment = privateHome(home);
        const Run scan = run(QStringLiteral(LAUNCHER_PATH), {QStringLiteral("-j"), QStringLiteral("2"), folder},
                             QStringList(), environment, 300000);
        QVERIFY2(scan.finished, qPrintable(scan.errors));
        const Run theirs = run(reference, QStringList(), requests, environment, 120000);
        // Its helper sometimes dies on leaving (a plug-in's code at unload):
        // what it answered before is compared.
        QVERIFY2(theirs.finished, qPrintable(theirs.errors));
        const Run ours = run(kHelper, QStringList(), requests, environment, 120000);
        QVERIFY2(ours.finished && ours.code == 0, qPrintable(ours.errors));
        // Everything came from the list: nothing was scanned again.
        QVERIFY2(!ours.errors.contains(QLatin1String("timed-out")), qPrintable(ours.errors));
        const QStringList answered
            = theirs.status == QProcess::NormalExit ? ours.lines : QStringList(ours.lines.mid(0, theirs.lines.size()));
        if (hint == QLatin1String("CLAP"))
            QCOMPARE(withoutIds(answered), withoutIds(theirs.lines));
        else
            QCOMPARE(answered, theirs.lines);
    }

    // Test plug-ins that Qtractor's helper dies or stalls on; ours answers
    // the error line within its time limit and answers the next request.
    void faults_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("theirsCrash"); // else it stalls
        QTest::addColumn<QString>("why");
        QTest::newRow("LADSPA crash") << "LADSPA:" + kPlugins + "/ladspa/ladspa_crash.so" << true << "crashed";
        QTest::newRow("LADSPA hang") << "LADSPA:" + kPlugins + "/ladspa/ladspa_hang.so" << false << "timed-out";
        QTest::newRow("CLAP crash") << "CLAP:" + kPlugins + "/clap/clap_crash_in_init.clap" << true << "crashed";
        QTest::newRow("CLAP hang") << "CLAP:" + kPlugins + "/clap/clap_hang_in_init.clap" << false << "timed-out";
    }
    void faults()
    {
        QFETCH(QString, request);
        QFETCH(bool, theirsCrash);
        QFETCH(QString, why);
        QTemporaryDir home;
        const QProcessEnvironment environment = privateHome(home);
        const QString path = request.section(QLatin1Char(':'), 1);
        const QString hint = request.section(QLatin1Char(':'), 0, 0).toLower();
        const QString next = QStringLiteral("DSSI:") + kPlugins + QStringLiteral("/dssi/dssi_plugins.so");

#ifdef __SANITIZE_ADDRESS__
        // Here the test plug-ins are built with AddressSanitizer and load only
        // into a process whose run-time comes first: Qtractor's helper refuses
        // them before it meets the fault.
        const QString reference;
#else
        const QString reference = sizeof(void *) == 8 ? referenceHelper() : QString();
#endif
        if (!reference.isEmpty()) {
            // What Qtractor meets today: its helper dies, or says nothing
            // for as long as Qtractor waits (3 s; 2 s is enough to tell).
            const Run theirs = run(reference, QStringList(), {request}, environment, theirsCrash ? 10000 : 2000);
            if (theirsCrash)
                QVERIFY(theirs.finished && theirs.status == QProcess::CrashExit);
            else
                QVERIFY(!theirs.finished && theirs.lines.isEmpty());
        }

        const int limitMs = 2000;
        QElapsedTimer elapsed;
        elapsed.start();
        const Run ours = run(kHelper, {QStringLiteral("--time-limit"), QString::number(limitMs / 1000)},
                             {request, next}, environment, 60000);
        QVERIFY2(ours.finished && ours.status == QProcess::NormalExit && ours.code == 0, qPrintable(ours.errors));
        QVERIFY2(elapsed.elapsed() < 2 * limitMs + 10000, "the answers took far longer than the time limit");
        QCOMPARE(ours.lines.value(0), QStringLiteral("qtractor_%1_scan: %2: plugin file error.").arg(hint, path));
        QCOMPARE(ours.lines.mid(1).size(), 2); // the next request's two plug-ins
        QVERIFY2(ours.errors.contains(path + QStringLiteral(": ") + why), qPrintable(ours.errors));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("request");
        // Patterns of the reply lines and what stderr says; HERE stands for
        // the test's folder of plug-ins.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("why");
        const QString dssi = kPlugins + QStringLiteral("/dssi/dssi_plugins.so");
        const auto dssiLines = [](const QString &path) {
            return QStringList{
                QRegularExpression::escape(QStringLiteral("DSSI|Test Synth|0:1|1:0|1:0||%1|0|0xfa2").arg(path)),
                QRegularExpression::escape(QStringLiteral("DSSI|Test Stereo|2:2|1:0|2:1||%1|1|0xfa1").arg(path))};
        };
        const auto error = [](const char *scan, const QString &path) {
            return QStringList{QRegularExpression::escape(
                QStringLiteral("%1: %2: plugin file error.").arg(QLatin1String(scan), path))};
        };
        QTest::newRow("colon in the path")
            << "DSSI:HERE/with:colon.so" << dssiLines(QStringLiteral("HERE/with:colon.so")) << "";
        QTest::newRow("lower-case hint") << "dssi:" + dssi << dssiLines(dssi) << "";
        QTest::newRow("no such file") << "LADSPA:HERE/none.so"
                                      << error("qtractor_ladspa_scan", QStringLiteral("HERE/none.so"))
                                      << "HERE/none.so: no such file";
        QTest::newRow("a folder") << "CLAP:HERE" << error("qtractor_clap_scan", QStringLiteral("HERE"))
                                  << "HERE: not a file";
        QTest::newRow("not a library") << "LADSPA:HERE/text.so"
                                       << error("qtractor_ladspa_scan", QStringLiteral("HERE/text.so"))
                                       << "HERE/text.so: not-a-plugin";
        QTest::newRow("another format's library")
            << "DSSI:" + kPlugins + "/ladspa/ladspa_plugins.so"
            << error("qtractor_dssi_scan", kPlugins + QStringLiteral("/ladspa/ladspa_plugins.so")) << "not-a-plugin";
        QTest::newRow("relative path") << "VST2:plugin.so" << error("qtractor_vst2_scan", QStringLiteral("plugin.so"))
                                       << "plugin.so: not an absolute path";
        // A line cannot name it: one naming "with bar" would name no file.
        QTest::newRow("'|' in a folder's name")
            << "DSSI:HERE/with|bar/plugin.so" << error("qtractor_dssi_scan", QStringLiteral("HERE/with bar/plugin.so"))
            << "HERE/with|bar/plugin.so: its path holds '|'";
        QTest::newRow("a line too long for a request")
            << "LADSPA:/" + QString(20000, QLatin1Char('x')) << QStringList() << "a line longer than 16384 bytes";
        QTest::newRow("unknown hint") << "LV2:/usr/lib/lv2" << QStringList() << "\"LV2:/usr/lib/lv2\": not a request";
#if defined(__x86_64__)
        const QString module = kPlugins + QStringLiteral("/vst3/vst3_good.vst3/Contents/x86_64-linux/vst3_good.so");
        const QString vst3Line
            = QStringLiteral("VST3\\|%1\\|\\d+:\\d+\\|\\d+:\\d+\\|\\d+:0\\|EXT,RT\\|%2\\|%3\\|0x[0-9a-f]+");
        // Its two classes, by the module's path, each at its place among them.
        QTest::newRow("VST 3 module") << "VST3:" + module
                                      << QStringList{vst3Line.arg(QStringLiteral("Test Delay"),
                                                                  QRegularExpression::escape(module),
                                                                  QStringLiteral("0")),
                                                     vst3Line.arg(QStringLiteral("Test Synth"),
                                                                  QRegularExpression::escape(module),
                                                                  QStringLiteral("1"))}
                                      << "";
#endif
    }
    void badInput()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, lines);
        QFETCH(QString, why);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("plugins"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(
            QFile::copy(kPlugins + QStringLiteral("/dssi/dssi_plugins.so"), folder + QStringLiteral("/with:colon.so")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/with|bar")));
        QVERIFY(QFile::copy(kPlugins + QStringLiteral("/dssi/dssi_plugins.so"),
                            folder + QStringLiteral("/with|bar/plugin.so")));
        QFile text(folder + QStringLiteral("/text.so"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a library\n") > 0);
        text.close();
        const auto here = [&folder](QString text) { return text.replace(QLatin1String("HERE"), folder); };
        const auto herePattern = [&folder](QString text) {
            return text.replace(QLatin1String("HERE"), QRegularExpression::escape(folder));
        };

        // The next request is answered too, whatever came before it.
        const QString next = QStringLiteral("LADSPA:") + folder + QStringLiteral("/none.so");
        const Run ours = run(kHelper, QStringList(), {here(request), next}, privateHome(home), 60000);
        QVERIFY2(ours.finished && ours.code == 0, qPrintable(ours.errors));
        QCOMPARE(ours.lines.size(), lines.size() + 1);
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpression pattern(QLatin1Char('^') + herePattern(lines.at(i)) + QLatin1Char('$'));
            QVERIFY2(pattern.match(ours.lines.at(i)).hasMatch(), qPrintable(ours.lines.at(i)));
        }
        QVERIFY2(ours.errors.contains(here(why)), qPrintable(ours.errors));
    }

    // Installed for every user, ours answers only for a user who chose it;
    // for the others Qtractor's own helper gets the requests, as before.
    void handOver_data()
    {
        QTest::addColumn<QByteArray>("serve");
        QTest::addColumn<bool>("withOwnHelper");
        QTest::addColumn<bool>("ours");
        QTest::newRow("never chosen") << QByteArray() << true << false;
        QTest::newRow("another host") << QByteArray("ardour") << true << false;
        QTest::newRow("none") << QByteArray("none") << true << false;
        QTest::newRow("qtractor") << QByteArray("ardour,qtractor") << true << true;
        QTest::newRow("no own helper installed") << QByteArray() << false << true;
    }

    void handOver()
    {
        QFETCH(QByteArray, serve);
        QFETCH(bool, withOwnHelper);
        QFETCH(bool, ours);
        QTemporaryDir root;
        // Laid out as the packages lay them out: ours beside Qtractor,
        // Qtractor's own below lib/.
        const QString helper = root.filePath(QStringLiteral("bin/qtractor_plugin_scan"));
        const QString own = root.filePath(QStringLiteral("lib/qtractor/qtractor_plugin_scan"));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bin"))) && QFile::copy(kHelper, helper));
        if (withOwnHelper) {
            QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
            QFile script(own);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nwhile read -r line; do echo \"own|$line\"; done\n");
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        }
        QTemporaryDir home;
        const QString request = QStringLiteral("CLAP:") + home.filePath(QStringLiteral("nothing.clap"));
        const Run run = ::run(helper, QStringList(), {request}, privateHome(home, serve), 60000);
        QVERIFY2(run.finished && run.status == QProcess::NormalExit, qPrintable(run.errors));
        QCOMPARE(run.lines.size(), 1);
        QCOMPARE(run.lines.first().startsWith(QLatin1String("own|")), !ours);
        if (ours)
            QVERIFY2(run.lines.first().startsWith(QLatin1String("qtractor_clap_scan: ")),
                     qPrintable(run.lines.first()));
    }

    // ombrel-scan --serve qtractor says whether the helper Qtractor runs
    // (the one beside its executable) is ours; it writes nothing of Qtractor's.
    void servedLine_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QString>("said");
        QTest::newRow("ours") << "ours"
                              << "ombrel-scan: qtractor: served through %1/qtractor_plugin_scan";
        QTest::newRow("Qtractor's own")
            << "own"
            << "ombrel-scan: qtractor: not served yet: %1/qtractor_plugin_scan is not ours; install";
        QTest::newRow("none") << ""
                              << "ombrel-scan: qtractor: not served yet: %1/qtractor_plugin_scan does not exist";
    }

    void servedLine()
    {
        QFETCH(QString, beside);
        QFETCH(QString, said);
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), bin + QStringLiteral("/qtractor")));
        if (beside == QLatin1String("ours"))
            QVERIFY(QFile::copy(kHelper, bin + QStringLiteral("/qtractor_plugin_scan")));
        else if (beside == QLatin1String("own"))
            QVERIFY(QFile::copy(QStringLiteral("/bin/true"), bin + QStringLiteral("/qtractor_plugin_scan")));
        QTemporaryDir home;
        QProcessEnvironment environment = privateHome(home, QByteArray());
        environment.insert(QStringLiteral("PATH"), bin);
        QTemporaryDir empty;
        const Run run = ::run(QStringLiteral(LAUNCHER_PATH),
                              {QStringLiteral("--serve"), QStringLiteral("qtractor"), empty.path()}, QStringList(),
                              environment, 60000);
        QVERIFY2(run.finished && run.status == QProcess::NormalExit, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(said.arg(bin)), qPrintable(run.errors));
        QCOMPARE(QDir(home.filePath(QStringLiteral("XDG_CACHE_HOME/Qtractor"))).exists(), false);
    }

    // Qtractor closing its end before the answer is written: the helper
    // says so and ends (no SIGPIPE death), the scan is in the list whole.
    void outputClosed()
    {
        QTemporaryDir home;
        const QString list = home.filePath(QStringLiteral("list.json"));
        const QString dssi = kPlugins + QStringLiteral("/dssi/dssi_plugins.so");
        int requests[2];
        int replies[2];
        int errors[2];
        QVERIFY(::pipe(requests) == 0 && ::pipe(replies) == 0 && ::pipe(errors) == 0);
        ::close(replies[0]); // the reader is gone before the answer
        const QByteArray helper = kHelper.toLocal8Bit();
        const QByteArray listArgument = list.toLocal8Bit();
        const QByteArray homePath = home.path().toLocal8Bit();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(requests[0], STDIN_FILENO);
            ::dup2(replies[1], STDOUT_FILENO);
            ::dup2(errors[1], STDERR_FILENO);
            for (int fd : {requests[0], requests[1], replies[1], errors[0], errors[1]})
                ::close(fd);
            ::setenv("HOME", homePath.constData(), 1);
            ::setenv("XDG_CACHE_HOME", homePath.constData(), 1);
            ::setenv("XDG_CONFIG_HOME", homePath.constData(), 1);
            ::execl(helper.constData(), helper.constData(), "--list", listArgument.constData(), nullptr);
            ::_exit(127);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        ::close(errors[1]);
        const QByteArray request = ("DSSI:" + dssi + "\nDSSI:" + dssi + "\n").toUtf8();
        QCOMPARE(::write(requests[1], request.constData(), size_t(request.size())), ssize_t(request.size()));
        ::close(requests[1]);
        // Waited for a minute at most; what it said is read once it ended.
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 1200 && ended == 0; ++tries) {
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0)
                QTest::qSleep(50);
        }
        if (ended != child) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the helper did not end");
        }
        ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
        QByteArray said;
        char buffer[4096];
        for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, int(got));
        ::close(errors[0]);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 1, said.constData());
        QVERIFY2(said.contains("standard output was closed"), said.constData());
        QFile saved(list);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains(dssi.toUtf8()));
    }
};

QTEST_GUILESS_MAIN(QtractorTest)
#include "tst_qtractor.moc"
