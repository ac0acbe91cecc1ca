/* SPDX-License-Identifier: ISC */
// Ardour itself as the judge of the caches ombrel-scan --serve writes:
// its headless session tool lists exactly our ok plug-ins (a bridge under
// its .so with the Windows plug-in's name), never the crasher or the
// hanger, and runs none of its helpers; and its own helpers, run over the
// same real plug-ins, write what we write, attribute by attribute, but for
// the few differences listed here with why. Needs Debian's ardour package
// (tools/install-deps --tests); without it the test skips, and fails under CI.

#include "common/scannerrun.h"
#include "common/skips.h"
#include "common/testwineprefix.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <unistd.h>

namespace {

const QString kArdourLib = QStringLiteral("/usr/lib/ardour7");
const QString kBuilt = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();
const QString kTrixieVst3 = QStringLiteral(FETCHED_PLUGIN_DIR "/trixie/usr/lib/vst3");

// Lists what Ardour lists once its engine has read the plug-in caches.
const char kListScript[] = R"lua(AudioEngine:set_backend("None (Dummy)", "", ""); AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  print(ARDOUR.PluginType.name(p.type, false) .. "\t" .. p.name .. "\t" .. p.unique_id .. "\t" .. p.path) end
AudioEngine:stop(false); quit()
)lua";

// Where our entries differ from those of Ardour 7.3's own helpers, and why.
struct Difference
{
    const char *element;
    const char *attribute;
    const char *why;
};
const Difference kDifferences[] = {
    {"VST3Cache", "version", "3, which Ardour 9 requires and 7 and 8 read; Ardour 7's helper writes 2"},
    {"VST3Info", "sdk-version", "the list keeps no SDK version a class was built with: empty"},
    {"VST3Info", "url", "the list keeps no factory web address: empty"},
    {"VST3Info", "email", "the list keeps no factory e-mail: empty"},
};

QString sha1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(text), QCryptographicHash::Sha1).toHex());
}

// Each element of an entry, in order, with its attributes.
QList<QPair<QString, QMap<QString, QString>>> elements(const QString &file)
{
    QList<QPair<QString, QMap<QString, QString>>> found;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&in);
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        QMap<QString, QString> attributes;
        for (const QXmlStreamAttribute &attribute : xml.attributes())
            attributes.insert(attribute.name().toString(), attribute.value().toString());
        found.append({xml.name().toString(), attributes});
    }
    if (xml.hasError())
        found.append({QStringLiteral("error"), {{QStringLiteral("why"), xml.errorString()}}});
    return found;
}

bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

} // namespace

class TestArdour : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir{QDir::tempPath() + "/tst_ardour-XXXXXX"};
    QString m_prefix;
    QJsonArray m_results; // what ombrel-scan --serve listed
    QString m_told;       // what it said on standard error
    QStringList m_vst2;   // the real plug-ins served: VST 2 files, VST 3 bundles
    QStringList m_vst3;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString cache() const { return path(QStringLiteral(".cache/ardour7")); }

    QProcessEnvironment homeEnvironment() const
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", m_dir.path());
        env.insert("XDG_CACHE_HOME", path(".cache"));
        env.insert("XDG_CONFIG_HOME", path(".config"));
        return env;
    }

    QJsonObject result(const QString &file) const
    {
        for (const QJsonValue &value : m_results) {
            if (value.toObject().value("path").toString() == file)
                return value.toObject();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo(kArdourLib + "/luasession").isExecutable()
            || !QFileInfo(kArdourLib + "/ardour-vst-scanner").isExecutable())
            OMBREL_SKIP_MISSING("needs Debian's ardour package (tools/install-deps --tests)");
        if (!QFileInfo::exists(kBuilt + "/tests/win64/replacing_effect.dll")
            || !QFileInfo("/usr/lib/wine/wine64").isExecutable())
            OMBREL_SKIP_MISSING("needs MinGW (the Windows test plug-ins) and wine64 for the bridge");
        QVERIFY(m_dir.isValid());
        // The library: test plug-ins that crash, hang and do not process in
        // place, a bridge to a Windows plug-in, a test VST 3 bundle and one
        // that crashes; the real plug-ins in Ardour's own folder and Debian
        // 13's VST 3 ones through Ardour's configuration.
        const QString vst = path(".vst");
        const QString vst3 = path(".vst3");
        QVERIFY(QDir().mkpath(vst) && QDir().mkpath(vst3));
        QVERIFY(QFile::copy(testPluginPath("crash_in_open"), vst + "/crash.so"));
        QVERIFY(QFile::copy(testPluginPath("hang_in_open"), vst + "/hang.so"));
        QVERIFY(QFile::copy(testPluginPath("good_effect"), vst + "/in_place_never.so"));
        // The bridge's own library is never loaded (a crasher shows it).
        QVERIFY(QFile::copy(testPluginPath("crash_in_open"), vst + "/Bridge.so"));
        QVERIFY(QFile::link(kBuilt + "/tests/win64/replacing_effect.dll", vst + "/Bridge.dll"));
        QVERIFY(copyTree(kBuilt + "/tests/vst3/vst3_good.vst3", vst3 + "/vst3_good.vst3"));
        QVERIFY(copyTree(kBuilt + "/tests/vst3/vst3_crash_in_init.vst3", vst3 + "/vst3_crash_in_init.vst3"));
        QString vst3Folders = vst3;
        if (QFileInfo(kTrixieVst3).isDir())
            vst3Folders += ':' + kTrixieVst3;
        else
            qWarning("Debian 13's VST 3 plug-ins were not fetched: only the test bundles are served");
        QFile config(path(".config/ardour7/config"));
        QVERIFY(QDir().mkpath(path(".config/ardour7")) && config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                                    "    <Option name=\"plugin-path-lxvst\" value=\"%1:/usr/lib/vst\"/>\n"
                                    "    <Option name=\"plugin-path-vst3\" value=\"%2\"/>\n  </Config>\n</Ardour>\n")
                         .arg(vst, vst3Folders)
                         .toUtf8());
        config.close();

        // The shared Wine prefix of the Windows tests (tests/wine).
        QString error;
        m_prefix = lockedTestWinePrefix(&error);
        QVERIFY2(!m_prefix.isEmpty(), qPrintable(error));
        if (!QFileInfo::exists(m_prefix + QStringLiteral("/system.reg")))
            QVERIFY(runUserWine(m_prefix));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : homeEnvironment().keys())
            env.insert(name, homeEnvironment().value(name));
        env.insert("WINEPREFIX", m_prefix);
        env.insert("VST_PATH", vst + ":/usr/lib/vst");
        env.insert("VST3_PATH", vst3Folders);
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        QProcess scan;
        scan.setProcessEnvironment(env);
        scan.start(QStringLiteral(LAUNCHER_PATH),
                   {"--serve", "ardour", "--format", "vst2,vst3", "--timeout", "3", "--json", "--scanner",
                    kBuilt + "/OmbrelPluginScanner"});
        QVERIFY(scan.waitForFinished(300000));
        m_told = QString::fromUtf8(scan.readAllStandardError());
        QCOMPARE(scan.exitCode(), 0);
        m_results = QJsonDocument::fromJson(scan.readAllStandardOutput()).object().value("plugins").toArray();
        QVERIFY2(m_told.contains("ombrel-scan: ardour: served " + cache()), qPrintable(m_told));
        for (const QJsonValue &value : m_results) {
            const QString file = value.toObject().value("path").toString();
            if (value.toObject().value("outcome") != "ok" || value.toObject().contains("unloadable"))
                continue;
            if (file.startsWith("/usr/lib/vst/"))
                m_vst2 << file;
            if (file.startsWith(kTrixieVst3))
                m_vst3 << file;
        }
        QVERIFY2(m_vst2.size() >= 16, "Debian's dpf-plugins-vst and lsp-plugins-vst are installed");
    }

    // What Ardour lists from the caches: exactly our ok plug-ins it can use.
    void listsWhatWeScanned()
    {
        // Ardour's own folder of libraries, but for its helpers, which
        // leave a mark when run.
        const QString lib = path("ardour-lib");
        QVERIFY(QDir().mkpath(lib));
        for (const QString &name : QDir(kArdourLib).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name.startsWith("ardour-vst"))
                continue;
            QVERIFY(QFile::link(kArdourLib + '/' + name, lib + '/' + name));
        }
        for (const char *helper : {"ardour-vst-scanner", "ardour-vst3-scanner"}) {
            QFile script(lib + '/' + QLatin1String(helper));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> %1\n").arg(path("helpers-ran")).toUtf8());
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        }
        QFile lua(path("list.lua"));
        QVERIFY(lua.open(QIODevice::WriteOnly) && lua.write(kListScript) > 0);
        lua.close();
        QProcessEnvironment env = homeEnvironment();
        env.insert("LD_LIBRARY_PATH", kArdourLib);
        env.insert("ARDOUR_DATA_PATH", "/usr/share/ardour7");
        env.insert("ARDOUR_CONFIG_PATH", "/etc/ardour7");
        env.insert("ARDOUR_DLL_PATH", lib);
        // A DSSI-to-LV2 bridge in the multiarch LV2 folder aborts the session.
        env.insert("LV2_PATH", "/usr/lib/lv2");
        QProcess session;
        session.setProcessEnvironment(env);
        session.start(kArdourLib + "/luasession", {path("list.lua")});
        QVERIFY(session.waitForFinished(180000));
        const QString log = QString::fromUtf8(session.readAllStandardError());
        QSet<QString> listed;
        for (const QString &line : QString::fromUtf8(session.readAllStandardOutput()).split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() == 4 && (fields[0] == "VST2" || fields[0] == "VST3"))
                listed.insert(fields.join('|'));
        }

        // Every ok plug-in we scanned in its folders that it can use: VST 2
        // ones that process in place (Ardour drops the others, saying so),
        // VST 3 ones whose binary loads here.
        QSet<QString> expected;
        for (const QJsonValue &value : m_results) {
            const QJsonObject result = value.toObject();
            if (result.value("outcome") != "ok" || result.contains("unloadable"))
                continue;
            for (const QJsonValue &plugin : result.value("descriptions").toArray()) {
                const QJsonObject d = plugin.toObject();
                if (d.value("format") == "vst2" && d.value("replacing").toBool())
                    expected.insert(QStringList{"VST2", d.value("name").toString(), d.value("id").toString(),
                                                result.value("path").toString()}
                                        .join('|'));
                else if (d.value("format") == "vst3")
                    expected.insert(QStringList{"VST3", d.value("name").toString(), d.value("id").toString(),
                                                d.value("file").toString()}
                                        .join('|'));
            }
        }
        QVERIFY(expected.contains("VST2|Test Replacing Effect|1265849458|" + path(".vst/Bridge.so")));
        QVERIFY(result(path(".vst/in_place_never.so")).value("outcome") == "ok");
        const QSet<QString> missing = expected - listed;
        const QSet<QString> extra = listed - expected;
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable(QStringLiteral("not listed: %1\nlisted too: %2\n%3")
                                .arg(QStringList(missing.values()).join('\n'), QStringList(extra.values()).join('\n'),
                                     log.right(4000))));
        QVERIFY2(!QFileInfo::exists(path("helpers-ran")), qPrintable(QString::fromUtf8([this] {
            QFile ran(path("helpers-ran"));
            return ran.open(QIODevice::ReadOnly) ? ran.readAll() : QByteArray();
        }())));
        // Neither the crasher nor the hanger: on its blacklists, by us; then
        // Ardour adds the plug-in it read and cannot use, itself.
        QCOMPARE(result(path(".vst/crash.so")).value("outcome").toString(), QStringLiteral("crashed"));
        QCOMPARE(result(path(".vst/hang.so")).value("outcome").toString(), QStringLiteral("timed-out"));
        QFile vst2List(cache() + "/vst2_x64_blacklist.txt");
        QVERIFY(vst2List.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(vst2List.readAll()),
                 path(".vst/crash.so\n") + path(".vst/hang.so\n") + path(".vst/in_place_never.so\n"));
        QFile vst3List(cache() + "/vst3_x64_blacklist.txt");
        QVERIFY(vst3List.open(QIODevice::ReadOnly));
        QCOMPARE(vst3List.readAll(),
                 QFile::encodeName(path(".vst3/vst3_crash_in_init.vst3/Contents/x86_64-linux/vst3_crash_in_init.so"))
                     + '\n');
    }

    // Ardour's own helpers over the same real plug-ins write what we wrote.
    void sameAsArdoursHelpers()
    {
        QProcessEnvironment env = homeEnvironment();
        env.insert("XDG_CACHE_HOME", path("reference"));
        env.insert("LD_LIBRARY_PATH", kArdourLib);
        // Made before: two of Ardour's helpers started together into a
        // cache folder that is not there yet both make it, and one of them
        // then writes no entry (2 of 15 such pairs here).
        QVERIFY(QDir().mkpath(path("reference/ardour7/vst")));
        // Two at a time, as the machine has two cores.
        QList<QStringList> runs;
        for (const QString &file : m_vst2)
            runs << QStringList{kArdourLib + "/ardour-vst-scanner", "-f", "-f", file};
        for (const QString &bundle : m_vst3)
            runs << QStringList{kArdourLib + "/ardour-vst3-scanner", "-f", "-f", bundle};
        for (int i = 0; i < runs.size(); i += 2) {
            QProcess helpers[2];
            for (int j = 0; j < 2 && i + j < runs.size(); ++j) {
                helpers[j].setProcessEnvironment(env);
                helpers[j].setStandardOutputFile(QProcess::nullDevice());
                helpers[j].setStandardErrorFile(QProcess::nullDevice());
                helpers[j].start(runs[i + j].first(), runs[i + j].mid(1));
            }
            for (QProcess &helper : helpers) {
                if (helper.state() != QProcess::NotRunning && !helper.waitForFinished(30000))
                    helper.kill();
            }
        }

        QStringList compared;
        QStringList unexpected;
        QMap<QString, int> known; // "element attribute" -> entries where it differs
        for (const QString &file : m_vst2 + m_vst3) {
            const bool vst2 = file.endsWith(".so");
            const QString binary
                = vst2 ? file : file + "/Contents/x86_64-linux/" + QFileInfo(file).completeBaseName() + ".so";
            const QString name = sha1(binary) + (vst2 ? "-x64.v2i" : ".v3i");
            const auto theirs = elements(path("reference/ardour7/vst/") + name);
            const auto ours = elements(cache() + "/vst/" + name);
            if (theirs.isEmpty()) {
                unexpected << file + ": Ardour's helper wrote no entry";
                continue;
            }
            if (ours.size() != theirs.size()) {
                unexpected
                    << QStringLiteral("%1: %2 elements, Ardour's %3").arg(file).arg(ours.size()).arg(theirs.size());
                continue;
            }
            compared << file;
            for (int i = 0; i < theirs.size(); ++i) {
                const QString element = theirs[i].first;
                QStringList attributes = theirs[i].second.keys() + ours[i].second.keys();
                attributes.removeDuplicates();
                for (const QString &attribute : attributes) {
                    if (ours[i].second.value(attribute, "<none>") == theirs[i].second.value(attribute, "<none>"))
                        continue;
                    const bool listedWhy
                        = std::any_of(std::begin(kDifferences), std::end(kDifferences), [&](const Difference &d) {
                              return element == d.element && attribute == d.attribute;
                          });
                    if (listedWhy)
                        ++known[element + ' ' + attribute];
                    else
                        unexpected << QStringLiteral("%1: %2 %3: ours \"%4\", Ardour's \"%5\"")
                                          .arg(file, element, attribute, ours[i].second.value(attribute, "<none>"),
                                               theirs[i].second.value(attribute, "<none>"));
                }
            }
        }
        for (const Difference &difference : kDifferences)
            qInfo("%s %s differs in %d entries: %s", difference.element, difference.attribute,
                  known.value(QStringLiteral("%1 %2").arg(difference.element, difference.attribute)), difference.why);
        qInfo("%d entries compared, %d VST 2 and %d VST 3 plug-in files", int(compared.size()), int(m_vst2.size()),
              int(m_vst3.size()));
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QCOMPARE(compared.size(), m_vst2.size() + m_vst3.size());
    }
};

QTEST_GUILESS_MAIN(TestArdour)
#include "tst_ardour.moc"
