/* SPDX-License-Identifier: ISC */
// Real plug-ins of every format but VST 2 (tests/realplugins has those).
// Debian 12's LADSPA, DSSI and LV2 plug-ins, where installed, read by the
// describers in this process. Debian 13's VST 3 and CLAP builds of
// zam-plugins and dragonfly-reverb (they load on Debian 12), scanned by
// ombrel-scan in its sandbox as a host would list them; and
// lsp-plugins-vst3, whose binary needs a newer C library, named from its
// moduleinfo.json. The builds of the tests' own word size are fetched (a
// 32-bit launcher rightly calls 64-bit plug-ins foreign); skipped where
// they could not be fetched (tests/realplugins/fetch-trixie.sh).

#include "common/descriptionline.h"
#include "common/scannerrun.h"
#include "common/skips.h"
#include "probe/describers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString fetched()
{
    return QStringLiteral(FETCHED_PLUGIN_DIR "/trixie/usr/lib");
}

// One plug-in as a host lists it, after its file: name | vendor | version |
// category | kind | audio in | out | in, every bus | out, every bus |
// MIDI in | out | parameters.
const QStringList kListed{"name",        "vendor",       "version",        "category",        "kind",
                          "audioInputs", "audioOutputs", "audioInputsAll", "audioOutputsAll", "midiInputs",
                          "midiOutputs", "parameters"};

QString summary(const QString &path, const QJsonObject &plugin)
{
    return QFileInfo(path).fileName() + QStringLiteral(" | ") + descriptionLine(descriptionFromJson(plugin), kListed);
}

// What the describers read, as tests/describers lists it: format | id |
// label | name | vendor | version | category | kind | audio in | out | in,
// every bus | out, every bus | MIDI in | out | editor | parameters | index.
const QStringList kDescribed{
    "format",     "id",          "label",       "name",         "vendor",         "version",
    "category",   "kind",        "audioInputs", "audioOutputs", "audioInputsAll", "audioOutputsAll",
    "midiInputs", "midiOutputs", "editor",      "parameters",   "index"};

} // namespace

class RealFormatsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QJsonArray m_results;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(fetched() + QStringLiteral("/vst3/ZamComp.vst3")))
            return; // the tests that need them say so
        QVERIFY(m_dir.isValid());
        QProcess scan;
        // Under AddressSanitizer: real plug-ins crash and leak as they do.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asanOptions(QStringLiteral("handle_segv=0:detect_leaks=0")).value(QStringLiteral("ASAN_OPTIONS")));
        scan.setProcessEnvironment(env);
        scan.start(QStringLiteral(LAUNCHER_PATH),
                   {QStringLiteral("--json"), QStringLiteral("--format"), QStringLiteral("vst3,clap"),
                    QStringLiteral("--cache"), m_dir.path() + QStringLiteral("/cache.json"),
                    fetched() + QStringLiteral("/vst3"), fetched() + QStringLiteral("/clap")});
        QVERIFY(scan.waitForFinished(300000));
        QCOMPARE(scan.exitCode(), 0);
        m_results
            = QJsonDocument::fromJson(scan.readAllStandardOutput()).object().value(QLatin1String("plugins")).toArray();
        QVERIFY(!m_results.isEmpty());
    }

    // Debian's plug-ins, where installed (tools/install-deps --tests): the
    // count in the file and one plug-in as lv2info and analyseplugin show it.
    void realPlugins_data()
    {
        // clang-format off
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("plugin");

        QTest::newRow("tap-plugins") << "ladspa" << "/usr/lib/ladspa/tap_echo.so" << 1
            << "ladspa | 2143 | tap_stereo_echo | TAP Stereo Echo | Tom Szilagyi |  |  | effect | 2 | 2 | 2 | 2 | - | - | - | 10 | 0";
        QTest::newRow("lsp-plugins-ladspa") << "ladspa" << "/usr/lib/ladspa/lsp-plugins-ladspa-1.2.5.so" << 114 << QString();
        QTest::newRow("hexter") << "dssi" << "/usr/lib/dssi/hexter.so" << 1
            << "dssi | 2183 | hexter | hexter DX7 emulation (v1.1.1) | Sean Bolton <sean AT smbolton DOT com> |  |  | instrument | 0 | 1 | 0 | 1 | 1 | - | 1 | 2 | 0";
        QTest::newRow("x42 fil4") << "lv2" << "/usr/lib/lv2/fil4.lv2" << 2 << QString();
        QTest::newRow("lsp-plugins-lv2") << "lv2" << "/usr/lib/lv2/lsp-plugins.lv2" << 134 << QString();
        // clang-format on
    }

    void realPlugins()
    {
        QFETCH(QString, format);
        QFETCH(QString, path);
        QFETCH(int, count);
        QFETCH(QString, plugin);

        // A 32-bit build cannot load the machine's 64-bit LADSPA and DSSI
        // libraries: it describes the i386 builds fetched for the tests
        // (LV2 is read from its Turtle files, whatever the word size).
        if (sizeof(void *) == 4 && format != QLatin1String("lv2")) {
            path.prepend(QStringLiteral(FETCHED_PLUGIN_DIR "/i386"));
            if (!QFile::exists(path))
                QSKIP("the package's i386 build could not be fetched (tests/multiarch/fetch-plugins.sh)");
        }
        if (!QFile::exists(path))
            OMBREL_SKIP_MISSING("the package is not installed (tools/install-deps --tests installs it)");
        FileDescription description;
        QVERIFY2(describerFor(format)(path, &description, {}) == 0, qPrintable(description.cause));
        QCOMPARE(description.plugins.size(), count);
        if (!plugin.isEmpty())
            QCOMPARE(descriptionLine(description.plugins.first(), kDescribed), plugin);
    }

    // The first plug-in of each file as the scan lists it.
    void listsEveryPlugin()
    {
        if (m_results.isEmpty())
            QSKIP("Debian 13's VST 3 and CLAP plug-ins could not be fetched (no network?)");
        QStringList found;
        for (const QJsonValue &value : std::as_const(m_results)) {
            const QJsonObject result = value.toObject();
            const QString path = result.value(QLatin1String("path")).toString();
            if (path.contains(QLatin1String("lsp-plugins")))
                continue;
            QCOMPARE(result.value(QLatin1String("outcome")).toString(), QStringLiteral("ok"));
            const QJsonArray descriptions = result.value(QLatin1String("descriptions")).toArray();
            QCOMPARE(descriptions.size(), 1);
            found << summary(path, descriptions.first().toObject());
        }
        found.sort();
        // clang-format off
        QStringList expected{
            "DragonflyEarlyReflections.vst3 | Dragonfly Early Reflections | Michael Willis | 3.2.10 | Fx|Reverb|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 9",
            "DragonflyHallReverb.vst3 | Dragonfly Hall Reverb | Michael Willis and Rob vd Berg | 3.2.10 | Fx|Reverb|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 20",
            "DragonflyPlateReverb.vst3 | Dragonfly Plate Reverb | Michael Willis | 3.2.10 | Fx|Reverb|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 11",
            "DragonflyRoomReverb.vst3 | Dragonfly Room Reverb | Michael Willis | 3.2.10 | Fx|Reverb|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 19",
            "ZaMaximX2.vst3 | ZaMaximX2 | Damien Zammit | 4.2.0 | Fx|Dynamics|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 9",
            "ZaMultiComp.vst3 | ZaMultiComp | Damien Zammit | 4.2.0 | Fx|Dynamics|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 37",
            "ZaMultiCompX2.vst3 | ZaMultiCompX2 | Damien Zammit | 4.2.0 | Fx|Dynamics|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 39",
            "ZamAutoSat.vst3 | ZamAutoSat | Damien Zammit | 4.2.0 | Fx|Dynamics|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 2",
            "ZamComp.vst3 | ZamComp | Damien Zammit | 4.2.0 | Fx|Dynamics|Mono | effect | 1 | 1 | 2 | 1 | 0 | 0 | 13",
            "ZamCompX2.vst3 | ZamCompX2 | Damien Zammit | 4.2.0 | Fx|Dynamics|Stereo | effect | 2 | 2 | 3 | 2 | 0 | 0 | 14",
            "ZamDelay.vst3 | ZamDelay | Damien Zammit | 4.2.0 | Fx|Delay|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 12",
            "ZamDynamicEQ.vst3 | ZamDynamicEQ | Damien Zammit | 4.2.0 | Fx|EQ|Mono | effect | 1 | 1 | 2 | 1 | 0 | 0 | 19",
            "ZamEQ2.vst3 | ZamEQ2 | Damien Zammit | 4.2.0 | Fx|EQ|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 15",
            "ZamGEQ31.vst3 | ZamGEQ31 | Damien Zammit | 4.2.0 | Fx|EQ|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 33",
            "ZamGate.vst3 | ZamGate | Damien Zammit | 4.2.0 | Fx|Dynamics|Mono | effect | 1 | 1 | 2 | 1 | 0 | 0 | 12",
            "ZamGateX2.vst3 | ZamGateX2 | Damien Zammit | 4.2.0 | Fx|Dynamics|Stereo | effect | 2 | 2 | 3 | 2 | 0 | 0 | 12",
            "ZamGrains.vst3 | ZamGrains | Damien Zammit | 4.2.0 | Fx|Delay|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 12",
            "ZamHeadX2.vst3 | ZamHeadX2 | Damien Zammit | 4.2.0 | Fx|EQ|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 6",
            "ZamPhono.vst3 | ZamPhono | Damien Zammit | 4.2.0 | Fx|Tools|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 5",
            "ZamTube.vst3 | ZamTube | Damien Zammit | 4.2.0 | Fx|Distortion|Mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 10",
            "ZamVerb.vst3 | ZamVerb | Damien Zammit | 4.2.0 | Fx|Reverb|Stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 6",
            "DragonflyEarlyReflections.clap | Dragonfly Early Reflections | Michael Willis |  | audio-effect reverb stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 7",
            "DragonflyHallReverb.clap | Dragonfly Hall Reverb | Michael Willis and Rob vd Berg |  | audio-effect reverb stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 18",
            "DragonflyPlateReverb.clap | Dragonfly Plate Reverb | Michael Willis |  | audio-effect reverb stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 9",
            "DragonflyRoomReverb.clap | Dragonfly Room Reverb | Michael Willis |  | audio-effect reverb stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 17",
            "ZaMaximX2.clap | ZaMaximX2 | Damien Zammit |  | audio-effect limiter stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 5",
            "ZaMultiComp.clap | ZaMultiComp | Damien Zammit |  | audio-effect compressor mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 34",
            "ZaMultiCompX2.clap | ZaMultiCompX2 | Damien Zammit |  | audio-effect compressor stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 36",
            "ZamAutoSat.clap | ZamAutoSat | Damien Zammit |  | audio-effect mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 0",
            "ZamComp.clap | ZamComp | Damien Zammit |  | audio-effect compressor mono | effect | 1 | 1 | 2 | 1 | 0 | 0 | 10",
            "ZamCompX2.clap | ZamCompX2 | Damien Zammit |  | audio-effect compressor stereo | effect | 2 | 2 | 3 | 2 | 0 | 0 | 11",
            "ZamDelay.clap | ZamDelay | Damien Zammit |  | audio-effect delay mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 9",
            "ZamDynamicEQ.clap | ZamDynamicEQ | Damien Zammit |  | audio-effect equalizer mono | effect | 1 | 1 | 2 | 1 | 0 | 0 | 16",
            "ZamEQ2.clap | ZamEQ2 | Damien Zammit |  | audio-effect equalizer mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 12",
            "ZamGEQ31.clap | ZamGEQ31 | Damien Zammit |  | audio-effect equalizer mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 30",
            "ZamGate.clap | ZamGate | Damien Zammit |  | audio-effect mono | effect | 1 | 1 | 2 | 1 | 0 | 0 | 9",
            "ZamGateX2.clap | ZamGateX2 | Damien Zammit |  | audio-effect stereo | effect | 2 | 2 | 3 | 2 | 0 | 0 | 9",
            "ZamGrains.clap | ZamGrains | Damien Zammit |  | audio-effect delay granular mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 9",
            "ZamHeadX2.clap | ZamHeadX2 | Damien Zammit |  | audio-effect equalizer stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 3",
            "ZamPhono.clap | ZamPhono | Damien Zammit |  | audio-effect utility mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 2",
            "ZamTube.clap | ZamTube | Damien Zammit |  | audio-effect distortion mono | effect | 1 | 1 | 1 | 1 | 0 | 0 | 7",
            "ZamVerb.clap | ZamVerb | Damien Zammit |  | audio-effect reverb stereo | effect | 2 | 2 | 2 | 2 | 0 | 0 | 3",
        };
        // clang-format on
        expected.sort();
        QCOMPARE(found, expected);
    }

    // A binary that needs a newer C library than this system's: its
    // classes are still listed, from moduleinfo.json, and the result is
    // marked as one that cannot load here, with the loader's reason.
    void namesFromModuleInfo()
    {
        if (m_results.isEmpty())
            QSKIP("Debian 13's VST 3 and CLAP plug-ins could not be fetched (no network?)");
        for (const QJsonValue &value : std::as_const(m_results)) {
            const QJsonObject result = value.toObject();
            if (!result.value(QLatin1String("path")).toString().endsWith(QLatin1String("lsp-plugins.vst3")))
                continue;
            QCOMPARE(result.value(QLatin1String("outcome")).toString(), QStringLiteral("ok"));
            const QJsonArray descriptions = result.value(QLatin1String("descriptions")).toArray();
            QCOMPARE(descriptions.size(), 184);
            QCOMPARE(
                summary(QString(), descriptions.first().toObject()),
                QStringLiteral(" | A/B Tester x2 Mono | LSP VST3 | 1.0.16 | Fx|Tools|Mono | effect | - | - | - | - | "
                               "- | - | -"));
            // Ok, but marked: a host cannot open them here, and is told why.
            const QString why = result.value(QLatin1String("unloadable")).toString();
            QVERIFY2(why.contains(QLatin1String("GLIBC_")), qPrintable(why));
            const QString note = result.value(QLatin1String("note")).toString();
            QVERIFY2(note.contains(QLatin1String("moduleinfo.json")), qPrintable(note));
            return;
        }
        QFAIL("lsp-plugins.vst3 was not scanned");
    }
};

QTEST_GUILESS_MAIN(RealFormatsTest)
#include "tst_realformats.moc"
