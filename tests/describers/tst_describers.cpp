/* SPDX-License-Identifier: ISC */
// The LADSPA, DSSI and LV2 describers, run in this process on the test
// plug-ins and bundles that end normally; those that crash or hang are
// scanned through the scanner in tst_scanner.

#include "common/descriptionline.h"
#include "probe/describers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString built(const QString &relative)
{
    return QDir::cleanPath(QStringLiteral(TEST_PLUGIN_DIR "/../") + relative);
}

// One plug-in as a host shows it, paths left out: format | id | label |
// name | vendor | version | category | kind | audio in | out | in, every
// bus | out, every bus | MIDI in | out | editor | parameters | index.
const QStringList kListed{
    "format",     "id",          "label",       "name",         "vendor",         "version",
    "category",   "kind",        "audioInputs", "audioOutputs", "audioInputsAll", "audioOutputsAll",
    "midiInputs", "midiOutputs", "editor",      "parameters",   "index"};

} // namespace

class DescribersTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_traceFile;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_traceFile = m_dir.filePath(QStringLiteral("trace"));
        qputenv("OMBREL_TEST_TRACE", QFile::encodeName(m_traceFile));
    }

    void describes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("plugins");
        QTest::addColumn<QString>("cause"); // its start

        QTest::newRow("vst2: an effect") << "vst2" << "plugins/good_effect.so" << 0 << QStringList{
            "vst2 | 1265849445 |  | Test Effect | Kestrune Tests | 1100 | effect | effect | 3 | 5 | 3 | 5 | 0 | 0 | 0 | 4 | 0"} << QString();
        QTest::newRow("vst2: an instrument, by its own names") << "vst2" << "plugins/instrument.so" << 0 << QStringList{
            "vst2 | 1265849449 |  | Test Synth | Kestrune Synths | 1100 | synth | instrument | 3 | 5 | 3 | 5 | 1 | 0 | 0 | 4 | 0"} << QString();
        // As for a host: the exit code and lines tell, no cause.
        QTest::newRow("vst2: no entry point") << "vst2" << "plugins/no_entry_point.so" << 5 << QStringList() << QString();
        QTest::newRow("vst2: nothing there") << "vst2" << "plugins/none.so" << 3 << QStringList() << QString();
        QTest::newRow("ladspa: three plug-ins") << "ladspa" << "ladspa/ladspa_plugins.so" << 0 << QStringList{
            "ladspa | 4001 | stereo | Test Stereo | Kestrune Tests |  |  | effect | 2 | 2 | 2 | 2 | - | - | - | 2 | 0",
            "ladspa | 4002 | synth | Test Synth | Kestrune Tests |  |  | effect | 0 | 1 | 0 | 1 | - | - | - | 1 | 1",
            // The endless name is cut at the bound; a port list missing tells no counts.
            "ladspa | 4003 | odd | " + QString(4096, 'n') + " |  |  |  | effect | - | - | - | - | - | - | - | - | 2"} << QString();
        QTest::newRow("ladspa: no plug-in") << "ladspa" << "ladspa/ladspa_no_plugins.so" << 5 << QStringList()
                                            << "ladspa_descriptor answered no plug-in";
        QTest::newRow("ladspa: VST 2 only") << "ladspa" << "plugins/good_effect.so" << 5 << QStringList()
                                            << "no ladspa_descriptor";
        QTest::newRow("ladspa: not a library") << "ladspa" << "lv2/effect.lv2/effect.ttl" << 5 << QStringList()
                                               << "not loadable: ";
        QTest::newRow("ladspa: a folder") << "ladspa" << "ladspa" << 5 << QStringList() << "not a regular file";
        QTest::newRow("ladspa: nothing there") << "ladspa" << "ladspa/none.so" << 3 << QStringList() << QString();
        QTest::newRow("dssi: a synth and an effect") << "dssi" << "dssi/dssi_plugins.so" << 0 << QStringList{
            "dssi | 4002 | synth | Test Synth | Kestrune Tests |  |  | instrument | 0 | 1 | 0 | 1 | 1 | - | 0 | 1 | 0",
            "dssi | 4001 | stereo | Test Stereo | Kestrune Tests |  |  | effect | 2 | 2 | 2 | 2 | 0 | - | 0 | 2 | 1"} << QString();
        QTest::newRow("dssi: LADSPA only") << "dssi" << "ladspa/ladspa_plugins.so" << 5 << QStringList()
                                           << "no dssi_descriptor";
        QTest::newRow("lv2: effect and analyser") << "lv2" << "lv2/effect.lv2" << 0 << QStringList{
            "lv2 | urn:kestrune:tests:effect |  | Test Reverb | Kestrune Tests | 2.4 | Reverb Plugin | effect | 2 | 2 | 3 | 2 | 1 | 0 | 1 | 2 | 0",
            "lv2 | urn:kestrune:tests:meter |  | Test Meter |  |  | Analyser Plugin | analyzer | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 0 | 1"}
            << QString();
        QTest::newRow("lv2: instrument") << "lv2" << "lv2/instrument.lv2" << 0 << QStringList{
            "lv2 | urn:kestrune:tests:instrument |  | Test Synth | Kestrune Tests | 1.0 | Instrument Plugin | instrument | 0 | 2 | 0 | 2 | 1 | 1 | 0 | 0 | 0"}
            << QString();
        QTest::newRow("lv2: broken Turtle") << "lv2" << "lv2/broken_turtle.lv2" << 5 << QStringList()
                                            << "not valid Turtle: manifest.ttl:7:31: bad verb";
        QTest::newRow("lv2: missing data file") << "lv2" << "lv2/missing_file.lv2" << 5 << QStringList()
                                                << "urn:kestrune:tests:missing: its data file missing.ttl is missing";
        QTest::newRow("lv2: binary never loaded") << "lv2" << "lv2/writes_file.lv2" << 0 << QStringList{
            "lv2 | urn:kestrune:tests:writes-file |  | Writes File |  |  | Amplifier Plugin | effect | 1 | 1 | 1 | 1 | 0 | 0 | 0 | 0 | 0"}
            << QString();
        QTest::newRow("lv2: specifications") << "lv2" << "lv2/specification.lv2" << 5 << QStringList()
                                             << "no LV2 plug-in: the bundle holds specifications";
        QTest::newRow("lv2: vocabularies") << "lv2" << "lv2/vocabulary.lv2" << 5 << QStringList()
                                           << "no LV2 plug-in: the bundle holds specifications";
        QTest::newRow("lv2: dynamic manifest") << "lv2" << "lv2/dynamic_manifest.lv2" << 5 << QStringList()
                                               << "a dynamic manifest, whose code is not run";
        QTest::newRow("lv2: presets") << "lv2" << "lv2/presets.lv2" << 5 << QStringList()
                                      << "no LV2 plug-in: the bundle holds presets";
        QTest::newRow("lv2: a file") << "lv2" << "lv2/effect.lv2/manifest.ttl" << 5 << QStringList() << "not a folder";
        QTest::newRow("lv2: no manifest") << "lv2" << "ladspa" << 5 << QStringList() << "no manifest.ttl";
        QTest::newRow("lv2: nothing there") << "lv2" << "lv2/none.lv2" << 3 << QStringList() << QString();
        // clang-format on
    }

    void describes()
    {
        QFETCH(QString, format);
        QFETCH(QString, path);
        QFETCH(int, outcome);
        QFETCH(QStringList, plugins);
        QFETCH(QString, cause);

        const FormatDescriber describe = describerFor(format);
        QVERIFY(describe);
        QFile::remove(m_traceFile);
        FileDescription description;
        QVERIFY2(describe(built(path), &description, {}) == outcome, qPrintable(description.cause));
        QStringList found;
        for (const PluginDescription &plugin : description.plugins)
            found << descriptionLine(plugin, kListed);
        QCOMPARE(found, plugins);
        QVERIFY2(description.cause.startsWith(cause), qPrintable(description.cause));
        // Marked for the report, which counts such bundles apart.
        QCOMPARE(description.specificationsOnly, cause.endsWith(QLatin1String("the bundle holds specifications")));
        if (format == QLatin1String("lv2")) {
            // LV2 is read from its data: nothing of a bundle's code ran.
            QVERIFY(!QFile::exists(m_traceFile));
            for (const PluginDescription &plugin : description.plugins)
                QCOMPARE(plugin.bundle, built(path));
        } else if (!plugins.isEmpty()) {
            QCOMPARE(description.plugins.first().file, built(path));
        }
    }

    // An endless descriptor list is cut, and said to be.
    void endlessList()
    {
        FileDescription description;
        QCOMPARE(
            describerFor(QStringLiteral("ladspa"))(built(QStringLiteral("ladspa/ladspa_endless.so")), &description, {}),
            0);
        QCOMPARE(description.plugins.size(), 4096);
        QVERIFY2(description.note.contains(QLatin1String("more than 4096")), qPrintable(description.note));
    }

    // DSSI's GUIs are programs beside the library, in a folder named after it.
    void dssiGui()
    {
        const QString folder = m_dir.filePath(QStringLiteral("dssi"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/dssi_plugins")));
        QVERIFY(
            QFile::copy(built(QStringLiteral("dssi/dssi_plugins.so")), folder + QStringLiteral("/dssi_plugins.so")));
        QFile gui(folder + QStringLiteral("/dssi_plugins/synth_gtk"));
        QVERIFY(gui.open(QIODevice::WriteOnly));
        gui.close();
        QVERIFY(gui.setPermissions(gui.permissions() | QFileDevice::ExeUser));

        FileDescription description;
        QCOMPARE(describerFor(QStringLiteral("dssi"))(folder + QStringLiteral("/dssi_plugins.so"), &description, {}),
                 0);
        QCOMPARE(description.plugins.size(), 2);
        QCOMPARE(description.plugins.at(0).editor, std::optional<bool>(true));  // synth
        QCOMPARE(description.plugins.at(1).editor, std::optional<bool>(false)); // stereo
    }
};

QTEST_GUILESS_MAIN(DescribersTest)
#include "tst_describers.moc"
