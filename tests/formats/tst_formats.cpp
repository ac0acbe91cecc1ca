/* SPDX-License-Identifier: ISC */
// VST 3 and CLAP through the launcher: what a bundle is built for, read
// from its binaries' headers, and every test plug-in scanned by
// ombrel-scan in its sandbox beside a well-behaved one.

#include "common/scannerrun.h"

#include "contract/formatnames.h"
#include "launcher/files/candidates.h"
#include "launcher/files/formats.h"
#include "launcher/files/filestamp.h"
#include "launcher/files/scannerset.h"
#include "probe/describers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrel;

namespace {

// Just enough of an ELF header to say what it is built for.
QByteArray elfHeader(int bits, quint16 machine)
{
    QByteArray header(64, '\0');
    header.replace(0, 4,
                   "\x7f"
                   "ELF");
    header[4] = char(bits == 64 ? 2 : 1);
    header[5] = 1; // little-endian
    header[18] = char(machine & 0xff);
    header[19] = char(machine >> 8);
    return header;
}

// The same of a Windows library: a DOS header pointing at a PE header.
QByteArray peHeader(quint16 machine)
{
    QByteArray header(0x48, '\0');
    header.replace(0, 2, "MZ");
    header[0x3c] = 0x40;
    header.replace(0x40, 4, QByteArray("PE\0\0", 4));
    header[0x44] = char(machine & 0xff);
    header[0x45] = char(machine >> 8);
    return header;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every enum that a schema gives a "format" property, wherever it stands.
void collectFormatEnums(const QJsonValue &value, QList<QStringList> *enums)
{
    const QJsonObject object = value.toObject();
    const QJsonArray formatEnum
        = object.value(QLatin1String("format")).toObject().value(QLatin1String("enum")).toArray();
    if (!formatEnum.isEmpty()) {
        QStringList words;
        for (const QJsonValue &word : formatEnum)
            words << word.toString();
        enums->append(words);
    }
    for (const QJsonValue &inner : object)
        collectFormatEnums(inner, enums);
    for (const QJsonValue &inner : value.toArray())
        collectFormatEnums(inner, enums);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Long enough for ten thousand classes on a busy machine, sanitizers included.
#if defined(OMBREL_SANITIZED)
const char kTimeLimit[] = "30";
#else
const char kTimeLimit[] = "5";
#endif

} // namespace

class FormatsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QHash<QString, QJsonObject> m_results; // by file name

private Q_SLOTS:
    // One run over every VST 3 and CLAP test plug-in, in the sandbox where
    // there is one: each misbehaving plug-in scanned beside well-behaved ones.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString plugins = QStringLiteral(TEST_PLUGIN_DIR "/..");
        QProcess scan;
        // Under AddressSanitizer, a crashing plug-in must still crash.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asanOptions(QStringLiteral("handle_segv=0")).value(QStringLiteral("ASAN_OPTIONS")));
        scan.setProcessEnvironment(env);
        scan.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        scan.start(QStringLiteral(LAUNCHER_PATH),
                   {QStringLiteral("--json"), QStringLiteral("--timeout"), QLatin1String(kTimeLimit),
                    QStringLiteral("-j"), QStringLiteral("4"), QStringLiteral("--format"), QStringLiteral("vst3,clap"),
                    QStringLiteral("--cache"), m_dir.path() + QStringLiteral("/cache.json"),
                    plugins + QStringLiteral("/vst3"), plugins + QStringLiteral("/clap")});
        QVERIFY(scan.waitForFinished(120000));
        QCOMPARE(scan.exitCode(), 0);
        const QJsonObject report = QJsonDocument::fromJson(scan.readAllStandardOutput()).object();
        int described = 0;
        for (const QJsonValue &result : report.value(QLatin1String("plugins")).toArray()) {
            const QString path = result.toObject().value(QLatin1String("path")).toString();
            m_results.insert(QFileInfo(path).fileName(), result.toObject());
            described += int(result.toObject().value(QLatin1String("descriptions")).toArray().size());
        }
        // The summary counts plug-ins apart from the files holding them.
        QCOMPARE(report.value(QLatin1String("described")).toInt(), described);
        QVERIFY(described > report.value(QLatin1String("total")).toInt());
    }

    // What each plug-in comes to: the outcome, with the signal or exit
    // code where it ended so, and how many plug-ins the file was found to hold.
    void scansInTheSandbox_data()
    {
        // clang-format off
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("code"); // the signal of a crash, the exit code of a failure
        QTest::addColumn<int>("plugins");

        for (const char *format : {"vst3", "clap"}) {
            const QString prefix = QLatin1String(format) + QLatin1Char('_');
            const QString suffix = QLatin1Char('.') + QLatin1String(format);
            for (const char *place : {"entry", "factory", "init"}) {
                const QString at = QStringLiteral("_in_") + QLatin1String(place);
                QTest::newRow(qPrintable(prefix + "crash" + at)) << prefix + "crash" + at + suffix << "crashed" << 11 << 0;
                QTest::newRow(qPrintable(prefix + "hang" + at)) << prefix + "hang" + at + suffix << "timed-out" << 0 << 0;
                QTest::newRow(qPrintable(prefix + "exit" + at)) << prefix + "exit" + at + suffix << "failed" << 4 << 0;
            }
            // Once every plug-in was read, what de-initialisation does takes nothing away.
            QTest::newRow(qPrintable(prefix + "crash_in_deinit")) << prefix + "crash_in_deinit" + suffix << "ok" << 0 << 2;
            QTest::newRow(qPrintable(prefix + "exit_in_deinit")) << prefix + "exit_in_deinit" + suffix << "ok" << 0 << 2;
        }
        QTest::newRow("vst3 good") << "vst3_good.vst3" << "ok" << 0 << 2;
        QTest::newRow("vst3 no classes") << "vst3_no_classes.vst3" << "not-a-plugin" << 0 << 0;
        QTest::newRow("vst3 many classes") << "vst3_many_classes.vst3" << "ok" << 0 << 10000;
        QTest::newRow("vst3 unterminated") << "vst3_unterminated.vst3" << "ok" << 0 << 2;
        QTest::newRow("vst3 first factory only") << "vst3_factory_v1.vst3" << "ok" << 0 << 2;
        QTest::newRow("clap draft version") << "clap_draft_version.clap" << "not-a-plugin" << 0 << 0;
        QTest::newRow("clap good") << "clap_good.clap" << "ok" << 0 << 2;
        QTest::newRow("clap no plug-ins") << "clap_no_plugins.clap" << "not-a-plugin" << 0 << 0;
        QTest::newRow("clap many plug-ins") << "clap_many_plugins.clap" << "ok" << 0 << 10000;
        QTest::newRow("clap null fields") << "clap_null_fields.clap" << "ok" << 0 << 1;
        QTest::newRow("clap any factory") << "clap_any_factory.clap" << "ok" << 0 << 2;
        // clang-format on
    }

    void scansInTheSandbox()
    {
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        QFETCH(int, code);
        QFETCH(int, plugins);
        QVERIFY2(m_results.contains(file), qPrintable(file + QStringLiteral(" was not scanned")));
        const QJsonObject result = m_results.value(file);
        QCOMPARE(result.value(QLatin1String("outcome")).toString(), outcome);
        if (outcome == QLatin1String("crashed")) {
            QCOMPARE(result.value(QLatin1String("signal")).toInt(), code);
            QCOMPARE(result.value(QLatin1String("signalName")).toString(), QStringLiteral("segmentation fault"));
        }
        // Ok names a plug-in; anything else says why it is not one.
        if (outcome == QLatin1String("not-a-plugin"))
            QVERIFY(!result.value(QLatin1String("cause")).toString().isEmpty());
        if (outcome == QLatin1String("failed"))
            QCOMPARE(result.value(QLatin1String("exitCode")).toInt(), code);
        QCOMPARE(result.value(QLatin1String("descriptions")).toArray().size(), plugins);
    }

    // VST 2 instruments, asked for their names in a describing scan only:
    // named by them, and by their file (what was read before) when the
    // question is their end.
    void vst2InstrumentNames_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<bool>("noted");
        QTest::newRow("named") << "instrument"
                               << "Test Synth"
                               << "Kestrune Synths" << false;
        QTest::newRow("crashes on names") << "instrument_crash_on_names"
                                          << "instrument_crash_on_names.so"
                                          << "" << true;
    }

    void vst2InstrumentNames()
    {
        QFETCH(QString, variant);
        QFETCH(QString, name);
        QFETCH(QString, vendor);
        QFETCH(bool, noted);
        QProcess scan;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asanOptions(QStringLiteral("handle_segv=0")).value(QStringLiteral("ASAN_OPTIONS")));
        scan.setProcessEnvironment(env);
        scan.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        scan.start(QStringLiteral(LAUNCHER_PATH),
                   {QStringLiteral("--json"), QStringLiteral("--cache"),
                    m_dir.path() + QStringLiteral("/vst2-cache.json"),
                    QStringLiteral(TEST_PLUGIN_DIR "/") + variant + QStringLiteral(".so")});
        QVERIFY(scan.waitForFinished(60000));
        QCOMPARE(scan.exitCode(), 0);
        const QJsonObject result = QJsonDocument::fromJson(scan.readAllStandardOutput())
                                       .object()
                                       .value(QLatin1String("plugins"))
                                       .toArray()
                                       .at(0)
                                       .toObject();
        QCOMPARE(result.value(QLatin1String("outcome")).toString(), QStringLiteral("ok"));
        const QJsonObject description = result.value(QLatin1String("descriptions")).toArray().at(0).toObject();
        QCOMPARE(description.value(QLatin1String("name")).toString(), name);
        QCOMPARE(description.value(QLatin1String("vendor")).toString(), vendor);
        QCOMPARE(description.value(QLatin1String("kind")).toString(), QStringLiteral("instrument"));
        QCOMPARE(result.value(QLatin1String("note")).toString().contains(QLatin1String("segmentation fault")), noted);
    }

    // Each row: the bundle's binaries (folder, bits, machine), what the
    // launcher reads the bundle as, and the files whose stamps are its own.
    void bundleFormat_data()
    {
        QTest::addColumn<QStringList>("binaries"); // "<arch folder>:<bits>:<machine>"; -win: a PE Plug.vst3
        QTest::addColumn<QString>("format");       // describe() of it, or "unreadable"
        QTest::addColumn<int>("stamped");

        QTest::newRow("64-bit x86") << QStringList{"x86_64-linux:64:62"} << "64-bit x86" << 1;
        QTest::newRow("both x86") << QStringList{"i386-linux:32:3", "x86_64-linux:64:62"} << "32-bit x86 + 64-bit x86"
                                  << 2;
        QTest::newRow("i686 folder") << QStringList{"i686-linux:32:3"} << "32-bit x86" << 1;
        QTest::newRow("ARM only") << QStringList{"aarch64-linux:64:183", "armv7l-linux:32:40"}
                                  << "64-bit ARM + 32-bit ARM" << 2;
        QTest::newRow("no binary") << QStringList() << "unreadable" << 0;
        // Windows builds are what the bundle is only where it has no Linux
        // one: a bridge's bundle holds both and is scanned as Linux's.
        QTest::newRow("Windows, both sizes")
            << QStringList{"x86-win:32:332", "x86_64-win:64:34404"} << "Windows, 32-bit x86 + 64-bit x86" << 2;
        QTest::newRow("a bridge's, Linux and Windows")
            << QStringList{"x86_64-linux:64:62", "x86_64-win:64:34404"} << "64-bit x86" << 2;
    }

    void bundleFormat()
    {
        QFETCH(QStringList, binaries);
        QFETCH(QString, format);
        QFETCH(int, stamped);
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/Plug.vst3");
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
        for (const QString &binary : binaries) {
            const QStringList parts = binary.split(QLatin1Char(':'));
            const bool windows = parts[0].endsWith(QLatin1String("-win"));
            QVERIFY(writeFile(bundle + QStringLiteral("/Contents/") + parts[0]
                                  + (windows ? QStringLiteral("/Plug.vst3") : QStringLiteral("/Plug.so")),
                              windows ? peHeader(quint16(parts[2].toUInt()))
                                      : elfHeader(parts[1].toInt(), quint16(parts[2].toUInt()))));
        }
        // Not a binary of the bundle: outside the architecture folders.
        QVERIFY(writeFile(bundle + QStringLiteral("/Contents/Resources/helper.so"), elfHeader(64, 62)));
        const BinaryFormat read = candidateBinaryFormat(bundle);
        QCOMPARE(read.container == Container::Unreadable ? QStringLiteral("unreadable") : describe(read), format);
        QCOMPARE(bundleStampedFiles(bundle).size(), stamped);
        QVERIFY(writeFile(bundle + QStringLiteral("/Contents/Resources/moduleinfo.json"), "{}"));
        QCOMPARE(bundleStampedFiles(bundle).size(), stamped + 1);
    }

    // An LV2 bundle's scan reads whichever data files its manifest names:
    // a change to any file in it, below it too, is a change of the bundle.
    void lv2BundleStampCoversItsFiles()
    {
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/plug.lv2");
        QVERIFY(writeFile(bundle + QStringLiteral("/manifest.ttl"), "manifest"));
        QVERIFY(writeFile(bundle + QStringLiteral("/data/plug.ttl"), "data"));
        const QString before = fileStamp(bundle);
        QVERIFY(writeFile(bundle + QStringLiteral("/data/plug.ttl"), "data, longer"));
        const QString changed = fileStamp(bundle);
        QVERIFY(changed != before);
        QVERIFY(writeFile(bundle + QStringLiteral("/more.ttl"), "more"));
        QVERIFY(fileStamp(bundle) != changed);
    }

    // Every name of the format list has a describer and a launcher row (in
    // the list's order), and is a word of each schema's format enum and of
    // the shell completion's --format; none of them knows another name.
    void formatNamesAgreeEverywhere()
    {
        QStringList names;
        for (const char *name : formats::kNames)
            names << QString::fromLatin1(name);
        for (const QString &name : names) {
#if !defined(OMBREL_HAVE_LILV)
            if (name == QLatin1String("lv2"))
                continue; // read with lilv alone, which this build lacks
#endif
            QVERIFY2(describerFor(name), qPrintable(name + QStringLiteral(": no describer")));
        }
        QStringList rows;
        for (const PluginFormat &format : pluginFormats())
            rows << format.name;
        QCOMPARE(rows, names);

        QList<QStringList> enums;
        for (const QString &schema : QDir(QStringLiteral(SCHEMA_DIR)).entryList({QStringLiteral("*.json")})) {
            QFile file(QStringLiteral(SCHEMA_DIR "/") + schema);
            QVERIFY(file.open(QIODevice::ReadOnly));
            collectFormatEnums(QJsonDocument::fromJson(file.readAll()).object(), &enums);
        }
        QVERIFY(!enums.isEmpty());
        for (const QStringList &words : enums)
            QCOMPARE(sorted(words), sorted(names));

        QFile completion(QStringLiteral(SCHEMA_DIR "/../ombrel-scan.bash.in"));
        QVERIFY(completion.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch words
            = QRegularExpression(QStringLiteral("--format\\)\\s*\\n[^\\n]*compgen -W '([^']*)'"))
                  .match(QString::fromUtf8(completion.readAll()));
        QVERIFY(words.hasMatch());
        QCOMPARE(sorted(words.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)), sorted(names));
    }

    // What a walk over each format's folders makes of a file: each row puts
    // one file (a built test library, or "text") at a place below the
    // folders named by VST_PATH (vst/), LADSPA_PATH (ladspa/), DSSI_PATH
    // (dssi/) and LV2_PATH (lv2/), or in other/, no format's folder.
    // Every test library exports VSTPluginMain but no_entry_point.
    void candidateFormats_data()
    {
        // clang-format off
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("expected"); // "<path below the root>:<format>"

        const QString all = QStringLiteral("vst2,vst3,clap,ladspa,dssi,lv2");
        QTest::newRow("data library in a LADSPA folder") << "ladspa/blop_files/data.so" << "plugins/no_entry_point.so" << all << QStringList();
        QTest::newRow("data library in a VST 2 folder") << "vst/data.so" << "plugins/no_entry_point.so" << all << QStringList{"vst/data.so:vst2"};
        QTest::newRow("data library in no format's folder") << "other/data.so" << "plugins/no_entry_point.so" << all << QStringList{"other/data.so:vst2"};
        QTest::newRow("not ELF in a LADSPA folder") << "ladspa/text.so" << "text" << all << QStringList{"ladspa/text.so:ladspa"};
        QTest::newRow("not ELF, LADSPA folder, VST 2 alone") << "ladspa/text.so" << "text" << "vst2" << QStringList();
        QTest::newRow("LADSPA library exporting VST 2") << "ladspa/both.so" << "ladspa/ladspa_plugins.so" << all << QStringList{"ladspa/both.so:vst2", "ladspa/both.so:ladspa"};
        QTest::newRow("DSSI library listed once") << "dssi/synth.so" << "dssi/dssi_plugins.so" << all << QStringList{"dssi/synth.so:vst2", "dssi/synth.so:dssi"};
        QTest::newRow("DSSI library, LADSPA alone") << "dssi/synth.so" << "dssi/dssi_plugins.so" << "ladspa" << QStringList{"dssi/synth.so:ladspa"};
        QTest::newRow("LV2 bundle by its manifest") << "lv2/b_synth/b_synth.so" << "plugins/no_entry_point.so" << all << QStringList{"lv2/b_synth:lv2"};
        QTest::newRow("LV2 folder, no manifest") << "lv2/shared/data.so" << "plugins/no_entry_point.so" << all << QStringList();
        // clang-format on
    }

    void candidateFormats()
    {
        QFETCH(QString, place);
        QFETCH(QString, library);
        QFETCH(QString, wanted);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        const QString file = root + place;
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        if (library == QLatin1String("text"))
            QVERIFY(writeFile(file, "not a library"));
        else
            QVERIFY(QFile::copy(QDir::cleanPath(QStringLiteral(TEST_PLUGIN_DIR "/../") + library), file));
        if (place.startsWith(QLatin1String("lv2/b_synth/")))
            QVERIFY(writeFile(QFileInfo(file).path() + QStringLiteral("/manifest.ttl"), "# plug-ins"));
        const QStringList folders{root + "vst", root + "ladspa", root + "dssi", root + "lv2", root + "other"};
        const QList<QPair<const char *, QString>> variables{{"VST_PATH", folders[0]},
                                                            {"VST3_PATH", root + "none"},
                                                            {"LADSPA_PATH", folders[1]},
                                                            {"DSSI_PATH", folders[2]},
                                                            {"LV2_PATH", folders[3]}};
        for (const auto &variable : variables)
            qputenv(variable.first, QFile::encodeName(variable.second));
        QStringList inputs;
        for (const QString &folder : folders) {
            if (QFileInfo(folder).isDir())
                inputs << folder;
        }
        QStringList found;
        for (const Candidate &candidate : candidatesOf(findCandidates(inputs), wanted.split(QLatin1Char(',')), inputs))
            found << candidate.path.mid(root.size()) + QLatin1Char(':') + candidate.format;
        for (const auto &variable : variables)
            qunsetenv(variable.first);
        QCOMPARE(found, expected);
    }
};

QTEST_GUILESS_MAIN(FormatsTest)
#include "tst_formats.moc"
