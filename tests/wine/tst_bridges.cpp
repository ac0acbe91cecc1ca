/* SPDX-License-Identifier: ISC */
// Linux bridges to Windows plug-ins through ombrel-scan: each listed once,
// under the bridge's path, described by scanning its Windows file under
// Wine (the bridge's own library is a Linux test plug-in that crashes when
// opened: a result that is ok and names the Windows plug-in shows it was
// never loaded), its stamp following the Windows file, and the same file
// in the Wine prefix's folders left to the bridge.

#include "common/scannerrun.h"
#include "common/skips.h"
#include "common/testwineprefix.h"
#include "launcher/run/sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scanners and Windows test plug-ins built with this tree.
const QString kBuilt = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();

QString windowsPlugin(int bits, const QString &relative)
{
    return kBuilt + QStringLiteral("/tests/win%1/").arg(bits) + relative;
}

QString vst3Module(int bits, const QString &variant)
{
    return windowsPlugin(bits,
                         QStringLiteral("vst3/%1.vst3/Contents/%2/%1.vst3")
                             .arg(variant, bits == 64 ? QStringLiteral("x86_64-win") : QStringLiteral("x86-win")));
}

struct Run
{
    int exitCode = -1;
    QString errors;
    QByteArray report; // the --json document
    QJsonArray results;

    QJsonObject at(const QString &path) const
    {
        for (const QJsonValue &result : results) {
            if (result.toObject().value(QStringLiteral("path")).toString() == path)
                return result.toObject();
        }
        return QJsonObject();
    }
    QStringList paths() const
    {
        QStringList all;
        for (const QJsonValue &result : results)
            all << result.toObject().value(QStringLiteral("path")).toString();
        return all;
    }
};

class TestBridges : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_prefix; // the "user's" prefix, shared with tst_wine (common/testwineprefix.h)

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // The scanners as installed: the Linux ones and the Windows probes side by side.
    QString scanners() const { return path(QStringLiteral("bin")); }

    Run scan(const QStringList &arguments, const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        for (const QString &name : extra.keys())
            environment.insert(name, extra.value(name));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LAUNCHER_PATH),
                      QStringList{QStringLiteral("--scanner"), scanners() + QStringLiteral("/OmbrelPluginScanner"),
                                  QStringLiteral("--cache"), path(QStringLiteral("cache.json")),
                                  QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("20")}
                          + arguments);
        Run run;
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.errors = QString::fromUtf8(process.readAllStandardError());
        run.report = process.readAllStandardOutput();
        run.results = QJsonDocument::fromJson(run.report).object().value(QStringLiteral("plugins")).toArray();
        return run;
    }

    // Whether a document keeps to its schema (doc/schema): "" when it does.
    QString schemaErrors(const QString &kind, const QByteArray &document)
    {
        const QString file = path(kind + QStringLiteral("-checked.json"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size())
            return QStringLiteral("cannot write ") + file;
        out.close();
        QProcess validator;
        validator.start(QStringLiteral(PYTHON3),
                        {QStringLiteral(SCHEMA_VALIDATOR), QStringLiteral(SCHEMA_DIR), kind, file});
        if (!validator.waitForFinished(60000))
            return QStringLiteral("the validator hung");
        if (validator.exitCode() == 2)
            return QString(); // no python3-jsonschema: told by the schema test
        return QString::fromUtf8(validator.readAllStandardError());
    }

    static bool link(const QString &target, const QString &at)
    {
        QDir().mkpath(QFileInfo(at).absolutePath());
        QFile::remove(at);
        return QFile::link(target, at);
    }

    static bool copy(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        return QFile::copy(from, to);
    }

    // A bridge's Linux copy: a Linux test plug-in that crashes when opened.
    static QString linuxCopy() { return testPluginPath(QStringLiteral("crash_in_open")); }

    static bool wineFor(int bits)
    {
        return QFileInfo(bits == 64 ? QStringLiteral("/usr/lib/wine/wine64") : QStringLiteral("/usr/lib/wine/wine"))
            .isExecutable();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (sizeof(NO_WINPROBE_BECAUSE) > 1)
            OMBREL_SKIP_NOT_APPLICABLE(NO_WINPROBE_BECAUSE);
        if (!QFileInfo::exists(windowsPlugin(64, QStringLiteral("good_effect.dll")))
            || !QFileInfo::exists(kBuilt + QStringLiteral("/ombrel-winprobe64.exe")))
            OMBREL_SKIP_MISSING("no MinGW (g++-mingw-w64): the Windows probe and test plug-ins were not built");
        if (!wineFor(64))
            OMBREL_SKIP_MISSING("no Wine: install wine64");
        if (!ombrel::checkSandbox().available)
            QSKIP("no sandbox here: Windows plug-ins are scanned only in one");
        QVERIFY(m_dir.isValid());
        for (const char *name :
             {"OmbrelPluginScanner", "ombrel-scan-server", "ombrel-winprobe64.exe", "ombrel-winprobe32.exe"})
            QVERIFY(link(kBuilt + QLatin1Char('/') + QLatin1String(name),
                         scanners() + QLatin1Char('/') + QLatin1String(name)));
        QString error;
        m_prefix = lockedTestWinePrefix(&error);
        QVERIFY2(!m_prefix.isEmpty(), qPrintable(error));
        if (!QFileInfo::exists(m_prefix + QStringLiteral("/system.reg")))
            QVERIFY(runUserWine(m_prefix));
    }

    // Each layout: the files made (path -> what it is a copy of, or with a
    // leading '@' a link to), the path listed and what it says.
    void listedAsTheBridge_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QStringList>("layout"); // path=source pairs
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("target"); // "" where the listed file is no bridge
        QTest::addColumn<QString>("file");   // the description's file
        QTest::addColumn<QString>("binary");
        const QString linux = linuxCopy();
        QTest::newRow("VST 2: X.so beside a link X.dll")
            << 64
            << QStringList{QStringLiteral("vst/B.so=") + linux,
                           QStringLiteral("vst/B.dll=@") + windowsPlugin(64, QStringLiteral("good_effect.dll"))}
            << "vst/B.so"
            << "vst/B.dll"
            << "vst/B.so"
            << "win64";
        QTest::newRow("VST 2, 32-bit: X.so beside a copy X.dll")
            << 32
            << QStringList{QStringLiteral("vst32/B.so=") + linux,
                           QStringLiteral("vst32/B.dll=") + windowsPlugin(32, QStringLiteral("instrument.dll"))}
            << "vst32/B.so"
            << "vst32/B.dll"
            << "vst32/B.so"
            << "win32";
        QTest::newRow("CLAP: X.clap beside X.clap-win")
            << 64
            << QStringList{QStringLiteral("clap/B.clap=") + linux,
                           QStringLiteral("clap/B.clap-win=@") + windowsPlugin(64, QStringLiteral("clap_good.clap"))}
            << "clap/B.clap"
            << "clap/B.clap-win"
            << "clap/B.clap"
            << "win64";
        QTest::newRow("VST 3: a bundle with x86_64-linux and x86_64-win")
            << 64
            << QStringList{QStringLiteral("vst3/B.vst3/Contents/x86_64-linux/B.so=") + linux,
                           QStringLiteral("vst3/B.vst3/Contents/x86_64-win/B.vst3=@")
                               + vst3Module(64, QStringLiteral("vst3_good"))}
            << "vst3/B.vst3"
            << "vst3/B.vst3/Contents/x86_64-win/B.vst3"
            << "vst3/B.vst3/Contents/x86_64-linux/B.so"
            << "win64";
        QTest::newRow("VST 3: a bundle with x86_64-linux and x86-win")
            << 32
            << QStringList{QStringLiteral("vst3_32/B.vst3/Contents/x86_64-linux/B.so=") + linux,
                           QStringLiteral("vst3_32/B.vst3/Contents/x86-win/B.vst3=@")
                               + vst3Module(32, QStringLiteral("vst3_good"))}
            << "vst3_32/B.vst3"
            << "vst3_32/B.vst3/Contents/x86-win/B.vst3"
            << "vst3_32/B.vst3/Contents/x86_64-linux/B.so"
            << "win32";
        // A text named .dll makes no bridge: the .so is scanned as ever.
        QTest::newRow("a text X.dll beside X.so")
            << 64
            << QStringList{QStringLiteral("text/B.so=") + testPluginPath(QStringLiteral("good_effect")),
                           QStringLiteral("text/B.dll=") + QStringLiteral(SCHEMA_VALIDATOR)}
            << "text/B.so"
            << ""
            << "text/B.so"
            << "";
    }

    void listedAsTheBridge()
    {
        QFETCH(int, bits);
        QFETCH(QStringList, layout);
        QFETCH(QString, listed);
        QFETCH(QString, target);
        QFETCH(QString, file);
        QFETCH(QString, binary);
        if (!wineFor(bits))
            OMBREL_SKIP_MISSING("no 32-bit Wine: install wine32:i386");
        for (const QString &entry : layout) {
            const QString at = path(entry.section(QLatin1Char('='), 0, 0));
            const QString from = entry.section(QLatin1Char('='), 1);
            QVERIFY2(from.startsWith(QLatin1Char('@')) ? link(from.mid(1), at) : copy(from, at), qPrintable(at));
        }
        const QString folder = path(listed.section(QLatin1Char('/'), 0, 0));
        const Run run = scan({QStringLiteral("--rescan"), folder});
        QCOMPARE(run.exitCode, 0);
        // Listed once: the Windows file beside it is the bridge's.
        QCOMPARE(run.paths(), QStringList{path(listed)});
        const QJsonObject result = run.at(path(listed));
        QVERIFY2(result.value(QStringLiteral("outcome")).toString() == QLatin1String("ok"),
                 QJsonDocument(result).toJson().constData());
        QCOMPARE(result.value(QStringLiteral("binary")).toString(), binary);
        const QJsonObject plugin = result.value(QStringLiteral("descriptions")).toArray().first().toObject();
        QCOMPARE(plugin.value(QStringLiteral("bridgeTarget")).toString(), target.isEmpty() ? QString() : path(target));
        QCOMPARE(plugin.value(QStringLiteral("file")).toString(), path(file));
        QVERIFY(!plugin.value(QStringLiteral("name")).toString().isEmpty());
        if (listed.endsWith(QLatin1String(".vst3"))) {
            QCOMPARE(plugin.value(QStringLiteral("bundle")).toString(), path(listed));
            // The test plug-in's class IDs start "KTST" on Linux; a bridge
            // hands the Windows build's over the same.
            QVERIFY2(plugin.value(QStringLiteral("id")).toString().startsWith(QLatin1String("4B545354")),
                     qPrintable(plugin.value(QStringLiteral("id")).toString()));
        }
    }

    // A bridge whose Windows file has gone (a link left dangling: the prefix
    // moved, the plug-in uninstalled) is listed as the bridge, missing, with
    // the Windows file named; its own library is never loaded; it stays so
    // from the cache, and scans again once the file is back.
    void missingWindowsFile_data()
    {
        QTest::addColumn<QString>("bridge");
        QTest::addColumn<QString>("target");  // the dangling link
        QTest::addColumn<QString>("linux");   // the bridge's own library
        QTest::addColumn<QString>("windows"); // what the link points to once the file is back
        QTest::newRow("VST 2") << "gone/B.so"
                               << "gone/B.dll"
                               << "gone/B.so" << windowsPlugin(64, QStringLiteral("good_effect.dll"));
        QTest::newRow("CLAP") << "gone/B.clap"
                              << "gone/B.clap-win"
                              << "gone/B.clap" << windowsPlugin(64, QStringLiteral("clap_good.clap"));
        QTest::newRow("VST 3 bundle") << "gone/B.vst3"
                                      << "gone/B.vst3/Contents/x86_64-win/B.vst3"
                                      << "gone/B.vst3/Contents/x86_64-linux/B.so"
                                      << vst3Module(64, QStringLiteral("vst3_good"));
    }

    void missingWindowsFile()
    {
        QFETCH(QString, bridge);
        QFETCH(QString, target);
        QFETCH(QString, linux);
        QFETCH(QString, windows);
        QDir(path(QStringLiteral("gone"))).removeRecursively();
        const QString moved = path(QStringLiteral("moved/") + QFileInfo(windows).fileName());
        QVERIFY(copy(linuxCopy(), path(linux)));
        QVERIFY(link(moved, path(target)));
        QByteArray report;
        const auto listed = [&] {
            const Run run = scan({path(QStringLiteral("gone"))});
            report = run.report;
            const QJsonObject result = run.at(path(bridge));
            return QStringList{
                run.paths().join(QLatin1Char(' ')), result.value("outcome").toString(),
                result.value("cause").toString(),   result.value("bridgeTarget").toString(),
                result.value("scanner").toString(), result.value("cached").toBool() ? "cached" : "scanned"};
        };
        const QStringList missing{
            path(bridge),
            QStringLiteral("missing"),
            QStringLiteral("its Windows file %1 is a link to %2, which does not exist").arg(path(target), moved),
            path(target),
            QString(),
            QStringLiteral("scanned")};
        QCOMPARE(listed(), missing);
        QCOMPARE(schemaErrors(QStringLiteral("report"), report), QString());
        QStringList fromCache = missing;
        fromCache.last() = QStringLiteral("cached");
        QCOMPARE(listed(), fromCache);
        // The file is back where the link points: the bridge is scanned.
        QVERIFY(copy(windows, moved));
        const QStringList back = listed();
        QFile::remove(moved);
        QCOMPARE(back.mid(0, 2), (QStringList{path(bridge), QStringLiteral("ok")}));
        QCOMPARE(back.at(3), path(target));
    }

    // Replacing the Windows file, even with its old modification time, is a
    // change of the bridge, whose own file is untouched; a list written
    // before descriptions named a Windows file is read as it is.
    void stampFollowsTheWindowsFile()
    {
        const QString bridge = path(QStringLiteral("stamped/S.so"));
        const QString target = path(QStringLiteral("stamped/S.dll"));
        QVERIFY(copy(linuxCopy(), bridge));
        QVERIFY(copy(windowsPlugin(64, QStringLiteral("good_effect.dll")), target));
        const QString folder = path(QStringLiteral("stamped"));
        const auto nameOf = [&](const Run &run) {
            return run.at(bridge)
                .value(QStringLiteral("descriptions"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("name"))
                .toString();
        };
        // A list of its own: the report of a first run names nothing new.
        QFile::remove(path(QStringLiteral("cache.json")));
        const Run first = scan({QStringLiteral("--rescan"), folder});
        const QString effect = nameOf(first);
        QVERIFY(!effect.isEmpty());
        // The new field keeps to the report's and the list's schemas.
        QVERIFY(first.report.contains("bridgeTarget"));
        QCOMPARE(schemaErrors(QStringLiteral("report"), first.report), QString());
        QFile written(path(QStringLiteral("cache.json")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(schemaErrors(QStringLiteral("cache"), written.readAll()), QString());
        QCOMPARE(scan({folder}).at(bridge).value(QStringLiteral("cached")).toBool(), true);

        struct stat before = {};
        QVERIFY(::stat(QFile::encodeName(bridge).constData(), &before) == 0);
        QVERIFY(copy(windowsPlugin(64, QStringLiteral("instrument.dll")), target + QStringLiteral(".new")));
        QCOMPARE(
            QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-r"), target, target + QStringLiteral(".new")}),
            0);
        QVERIFY(::rename(QFile::encodeName(target + QStringLiteral(".new")).constData(),
                         QFile::encodeName(target).constData())
                == 0);
        const Run after = scan({folder});
        QCOMPARE(after.at(bridge).value(QStringLiteral("cached")).toBool(), false);
        QVERIFY(nameOf(after) != effect);
        struct stat now = {};
        QVERIFY(::stat(QFile::encodeName(bridge).constData(), &now) == 0);
        QCOMPARE(now.st_ino, before.st_ino);
        QCOMPARE(now.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

        // The table tells a musician the plug-in loads through its bridge.
        QProcess table;
        // The same prefix: a Windows result stands on its registry's stamp.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        table.setProcessEnvironment(environment);
        table.start(QStringLiteral(LAUNCHER_PATH),
                    {QStringLiteral("--scanner"), scanners() + QStringLiteral("/OmbrelPluginScanner"),
                     QStringLiteral("--cache"), path(QStringLiteral("cache.json")), folder});
        QVERIFY(table.waitForFinished(60000));
        const QByteArray shown = table.readAllStandardOutput();
        QVERIFY2(shown.contains("vst2 via bridge"), shown.constData());
        // --log of the bridge, or of its Windows file, names both.
        for (const QString &asked : {bridge, target}) {
            QProcess log;
            log.start(QStringLiteral(LAUNCHER_PATH),
                      {QStringLiteral("--scanner"), scanners() + QStringLiteral("/OmbrelPluginScanner"),
                       QStringLiteral("--cache"), path(QStringLiteral("cache.json")), QStringLiteral("--log"), asked});
            QVERIFY(log.waitForFinished(60000));
            const QString told = QString::fromUtf8(log.readAllStandardOutput());
            QVERIFY2(told.startsWith(bridge + QStringLiteral("\nformat: vst2 via bridge\nWindows file: ") + target
                                     + QStringLiteral(" (")),
                     qPrintable(told + QString::fromUtf8(log.readAllStandardError())));
        }

        // The list as an older version wrote it: no bridgeTarget anywhere.
        QFile list(path(QStringLiteral("cache.json")));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QByteArray older = list.readAll();
        list.close();
        const int field = older.indexOf("\"bridgeTarget\"");
        QVERIFY(field > 0);
        older.replace(QByteArray("\"bridgeTarget\""), QByteArray("\"bridgeTargetOfNoOne\""));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate) && list.write(older) == older.size());
        list.close();
        const Run read = scan({folder});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.at(bridge).value(QStringLiteral("cached")).toBool(), true);
        QCOMPARE(nameOf(read), nameOf(after));
    }

    // --watch over the bridge's folder sees its Windows file, in a folder
    // outside it, replaced: the bridge changed.
    void watchSeesTheWindowsFile()
    {
        const QString outside = path(QStringLiteral("installed/W.dll"));
        const QString bridge = path(QStringLiteral("watched/W.so"));
        QVERIFY(copy(windowsPlugin(64, QStringLiteral("good_effect.dll")), outside));
        QVERIFY(copy(linuxCopy(), bridge));
        QVERIFY(link(outside, path(QStringLiteral("watched/W.dll"))));
        QProcess watch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        watch.setProcessEnvironment(environment);
        watch.start(QStringLiteral(LAUNCHER_PATH),
                    {QStringLiteral("--watch"), QStringLiteral("--json-lines"), QStringLiteral("--scanner"),
                     scanners() + QStringLiteral("/OmbrelPluginScanner"), QStringLiteral("--cache"),
                     path(QStringLiteral("watch.json")), path(QStringLiteral("watched"))});
        // The next line of this record, or an empty object after 60 s.
        QByteArray seen; // every line read, to show when the change is missed
        const auto next = [&watch, &seen](const QString &record) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 60000 && watch.state() != QProcess::NotRunning) {
                while (watch.canReadLine()) {
                    const QByteArray read = watch.readLine();
                    seen += read.left(200) + '\n';
                    const QJsonObject line = QJsonDocument::fromJson(read).object();
                    if (line.value(QStringLiteral("record")).toString() == record)
                        return line;
                }
                watch.waitForReadyRead(200);
            }
            return QJsonObject();
        };
        QVERIFY(!next(QStringLiteral("summary")).isEmpty());
        QVERIFY(copy(windowsPlugin(64, QStringLiteral("instrument.dll")), outside));
        const QJsonObject told = next(QStringLiteral("change"));
        watch.kill();
        watch.waitForFinished();
        QVERIFY2(told.value(QStringLiteral("change")).toString() == QLatin1String("changed"),
                 (seen + watch.readAllStandardError()).constData());
        QCOMPARE(told.value(QStringLiteral("path")).toString(), bridge);
    }

    // A Windows plug-in in the prefix's folders that a bridge links to is
    // listed once, as the bridge.
    void prefixCopyLeftToTheBridge()
    {
        const QString installed = m_prefix + QStringLiteral("/drive_c/Program Files/VstPlugins/bridged-effect.dll");
        QVERIFY(copy(windowsPlugin(64, QStringLiteral("good_effect.dll")), installed));
        QTemporaryDir home;
        QVERIFY(copy(linuxCopy(), home.filePath(QStringLiteral(".vst/bridged/bridged-effect.so"))));
        QVERIFY(link(installed, home.filePath(QStringLiteral(".vst/bridged/bridged-effect.dll"))));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("VST_PATH"), home.filePath(QStringLiteral(".vst")));
        for (const char *variable : {"VST3_PATH", "CLAP_PATH", "LADSPA_PATH", "DSSI_PATH", "LV2_PATH"})
            environment.insert(QLatin1String(variable), home.filePath(QStringLiteral("none")));
        const Run run
            = scan({QStringLiteral("--rescan"), QStringLiteral("--format"), QStringLiteral("vst2")}, environment);
        QFile::remove(installed);
        const QStringList named = run.paths().filter(QStringLiteral("bridged-effect"));
        QCOMPARE(named, QStringList{home.filePath(QStringLiteral(".vst/bridged/bridged-effect.so"))});
        QCOMPARE(run.at(named.value(0)).value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestBridges)
#include "tst_bridges.moc"
