/* SPDX-License-Identifier: ISC */
// Audacity's registry kept in step with a list, without Audacity: what a
// step writes, what it leaves (Audacity's own groups and the user's choice,
// line for line), what it takes out again, and each problem told. What
// Audacity itself makes of the entries is tst_audacity's.

#include "launcher/hosts/audacity/audacityentry.h"
#include "launcher/hosts/audacity/audacityregistry.h"
#include "launcher/hosts/audacity/audacityserve.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace ombrel;

namespace {

constexpr qint64 kNow = 2000000000;

// A registry as Audacity leaves it: its version, a built-in effect, and a
// plug-in of its own in the folder we serve.
const QByteArray kTheirs = "pluginregistryversion=1.2\n"
                           "[pluginregistry]\n"
                           "[pluginregistry/Effect]\n"
                           "[pluginregistry/Effect/base64\\:QnVpbHQtaW4\\=]\n"
                           "Path=Built-in Effect: Amplify\n"
                           "Enabled=1\n"
                           "[pluginregistry/Stub]\n"
                           "[pluginregistry/Stub/base64\\:dGhlaXJz]\n"
                           "Path=/p/vst/theirs.so\n"
                           "ProviderID=Module__The Audacity Team_VST Effects_\n"
                           "Enabled=0\n"
                           "Valid=0\n";

QByteArray readAll(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<none>");
}

bool write(const QString &file, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(contents) == contents.size();
}

ScanResult effect(const QString &file, const QString &name)
{
    ScanResult result;
    result.path = file;
    result.format = QStringLiteral("vst2");
    result.outcome = ScanOutcome::Ok;
    PluginDescription plugin;
    plugin.format = result.format;
    plugin.name = name;
    plugin.vendor = QStringLiteral("Kestrune_Tests");
    plugin.version = QStringLiteral("65536");
    plugin.kind = PluginKind::effect();
    plugin.audioInputs = plugin.audioOutputs = 2;
    plugin.parameters = 1;
    plugin.index = 0;
    result.descriptions << plugin;
    return result;
}

ScanResult failed(const QString &file, ScanOutcome outcome)
{
    ScanResult result;
    result.path = file;
    result.format = QStringLiteral("vst2");
    result.outcome = outcome;
    return result;
}

} // namespace

class TestAudacityServe : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    AudacityPlaces m_places;
    QString m_record;

    QString registry() const { return m_places.registry; }

    ServeReport step(const QList<ScanResult> &results, bool served = true)
    {
        ServeReport report;
        keepAudacityInStep(m_places, results, served, m_record, kNow, &report);
        return report;
    }

    AudacityGroup group(const QString &name)
    {
        AudacityRegistry parsed;
        QString error;
        AudacityGroup found;
        if (!parsed.parse(readAll(registry()), &error) || !parsed.group(name, &found))
            return {};
        return found;
    }

    static QString nameOf(const ScanResult &result)
    {
        return audacityEffect(*audacityFormat(QStringLiteral("vst2")), result.descriptions.constFirst(), result.path)
            .name;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_places = audacityPlaces(QProcessEnvironment());
        m_places.registry = m_dir.filePath(QStringLiteral("config/audacity/pluginregistry.cfg"));
        for (auto &folders : m_places.folders)
            folders.folders = QStringList{QStringLiteral("/p/") + QLatin1String(folders.format->folders[0] + 3)};
        m_record = m_dir.filePath(QStringLiteral("cache/served-audacity.json"));
    }

    // An effect's entry as Audacity spells it: the id's '_' escaped, a
    // VST 2 version's bytes, the INI escapes of the group name.
    void spellsAnEntry()
    {
        const AudacityGroup entry
            = audacityEffect(*audacityFormat(QStringLiteral("vst2")),
                             effect(QStringLiteral("/p/vst/my_fx.so"), QStringLiteral("Fx")).descriptions.constFirst(),
                             QStringLiteral("/p/vst/my_fx.so"));
        QCOMPARE(
            entry.name,
            QStringLiteral("pluginregistry/Effect/base64:")
                + QString::fromLatin1(QByteArray("Effect_VST_Kestrune\\_Tests_Fx_/p/vst/my\\_fx.so;0").toBase64()));
        QCOMPARE(entry.value(QStringLiteral("Path")), QStringLiteral("/p/vst/my_fx.so;0"));
        QCOMPARE(entry.value(QStringLiteral("Version")), QStringLiteral("1.0.0"));
        QCOMPARE(escapeAudacityName(QStringLiteral("a/base64:x=")), QByteArray("a/base64\\:x\\="));
        QCOMPARE(unescapeAudacityValue(escapeAudacityValue(QStringLiteral(" a\\b\n\"c\" "))),
                 QStringLiteral(" a\\b\n\"c\" "));
    }

    // The registry where Audacity keeps it: its older versions' folder
    // while that exists, else the configuration folder.
    void findsTheRegistry()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), m_dir.path());
        QCOMPARE(audacityPlaces(env).registry, m_dir.filePath(QStringLiteral(".config/audacity/pluginregistry.cfg")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        QCOMPARE(audacityPlaces(env).registry, m_dir.filePath(QStringLiteral("config/audacity/pluginregistry.cfg")));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral(".audacity-data"))));
        QCOMPARE(audacityPlaces(env).registry, m_dir.filePath(QStringLiteral(".audacity-data/pluginregistry.cfg")));
    }

    // A new registry, then Audacity's own groups kept byte for byte, the
    // user's choice kept through a rewrite, a plug-in gone taken out, and
    // --serve none taking out exactly ours.
    void keepsTheirsAndTheUsersChoice()
    {
        const ScanResult fx = effect(QStringLiteral("/p/vst/fx.so"), QStringLiteral("Fx"));
        const ScanResult crash = failed(QStringLiteral("/p/vst/crash.so"), ScanOutcome::Crashed);
        const ScanResult theirs = effect(QStringLiteral("/p/vst/theirs.so"), QStringLiteral("Theirs"));
        const ScanResult elsewhere = effect(QStringLiteral("/q/fx.so"), QStringLiteral("Elsewhere"));
        ServeReport report = step({fx, crash, elsewhere});
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        QVERIFY(readAll(registry()).startsWith("pluginregistryversion=1.2\n"));
        QCOMPARE(group(nameOf(fx)).value(QStringLiteral("Name")), QStringLiteral("Fx"));
        QCOMPARE(group(audacityStub(*audacityFormat("vst2"), crash.path).name).value(QStringLiteral("Valid")),
                 QStringLiteral("0"));
        QVERIFY(group(nameOf(elsewhere)).name.isEmpty()); // not in Audacity's folders

        // Audacity's registry of its own: ours kept in it, its lines as they were.
        QByteArray before = readAll(registry());
        QVERIFY(write(registry(), kTheirs + before.mid(before.indexOf('\n') + 1)));
        before = readAll(registry());
        before.replace(QByteArray("Enabled=1\nValid=1\nEffectType"), QByteArray("Enabled=0\nValid=1\nEffectType"));
        QVERIFY(write(registry(), before)); // the user turned Fx off
        ScanResult changed = fx;
        changed.descriptions[0].parameters = 0;
        report = step({changed, crash, theirs});
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        const QByteArray after = readAll(registry());
        QVERIFY2(after.startsWith(kTheirs.left(kTheirs.indexOf("[pluginregistry/Stub]"))), after.constData());
        QVERIFY(after.contains(kTheirs.mid(kTheirs.indexOf("[pluginregistry/Stub/"))));
        QCOMPARE(group(nameOf(fx)).value(QStringLiteral("Enabled")), QStringLiteral("0"));
        QCOMPARE(group(nameOf(fx)).value(QStringLiteral("EffectAutomatable")), QStringLiteral("0"));
        QVERIFY(group(nameOf(theirs)).name.isEmpty()); // Audacity has its own entry for the file

        // The crasher gone from the list: its stub goes, Audacity's stay.
        report = step({changed});
        QVERIFY(group(audacityStub(*audacityFormat("vst2"), crash.path).name).name.isEmpty());
        QCOMPARE(group(nameOf(fx)).value(QStringLiteral("Enabled")), QStringLiteral("0"));

        report = step({}, false);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        QCOMPARE(readAll(registry()), kTheirs);
        QVERIFY(!QFileInfo::exists(m_record));
    }

    // A group we wrote that Audacity rewrote since is its own: never taken out.
    void leavesWhatAudacityRewrote()
    {
        const ScanResult fx = effect(QStringLiteral("/p/vst/fx.so"), QStringLiteral("Fx"));
        step({fx});
        QByteArray contents = readAll(registry());
        contents.replace("EffectInteractive=1", "EffectInteractive=0");
        QVERIFY(write(registry(), contents));
        const ServeReport report = step({}, false);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        QCOMPARE(readAll(registry()), contents);
    }

    // What cannot be read as Audacity's registry is left as it is, and said.
    void leavesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("told");
        QTest::newRow("a group not closed") << QByteArray("[pluginregistry\nPath=x\n") << false
                                            << QStringLiteral("not a registry Audacity wrote (line 1");
        QTest::newRow("a FIFO") << QByteArray() << true << QStringLiteral("not a regular file");
        QTest::newRow("another version") << QByteArray("pluginregistryversion=1.3\n[pluginregistry]\n") << false
                                         << QStringLiteral("a registry of version '1.3', whose entries are not known");
    }
    void leavesWhatItCannotRead()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, fifo);
        QFETCH(QString, told);
        QVERIFY(QDir().mkpath(QFileInfo(registry()).absolutePath()));
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(registry()).constData(), 0644), 0);
        else
            QVERIFY(write(registry(), contents));
        const ServeReport report = step({effect(QStringLiteral("/p/vst/fx.so"), QStringLiteral("Fx"))});
        QCOMPARE(report.problems.size(), 1);
        QVERIFY2(report.problems.constFirst().startsWith(registry() + ": " + told),
                 qPrintable(report.problems.join('\n')));
        QVERIFY(report.problems.constFirst().endsWith("Audacity's registry is left as it is"));
        if (!fifo)
            QCOMPARE(readAll(registry()), contents);
    }
};

QTEST_GUILESS_MAIN(TestAudacityServe)
#include "tst_audacityserve.moc"
