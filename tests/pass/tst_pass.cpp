/* SPDX-License-Identifier: ISC */
// Scans that run no plug-in code, described one after the other by one
// child of the scan server: the same answers as a scan of its own per
// bundle, each bundle read alone, and a bundle that breaks the describer
// failing alone while the others are described.

#include "common/scannerrun.h"
#include "common/skips.h"
#include "contract/serverprotocol.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace ombrel::scanserver;

namespace {

const char kPrefixes[] = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

// A bundle whose manifest names `uri` as a plug-in with its data (and one
// port) in data.ttl, plus `extra` in the manifest; data.ttl holds `data`.
bool makeBundle(const QString &folder, const QByteArray &uri, const QByteArray &data, const QByteArray &extra = {})
{
    QFile manifest(folder + "/manifest.ttl");
    QFile dataFile(folder + "/data.ttl");
    const QByteArray plugin
        = uri.isEmpty() ? QByteArray() : "<" + uri + "> a lv2:Plugin ; lv2:binary <p.so> ; rdfs:seeAlso <data.ttl> .\n";
    const QByteArray port = uri.isEmpty() ? QByteArray()
                                          : "<" + uri
            + "> lv2:port [ a lv2:InputPort, lv2:ControlPort ; lv2:index 0 ; lv2:symbol \"g\" ; lv2:name \"G\" ] .\n";
    return QDir().mkpath(folder) && manifest.open(QIODevice::WriteOnly)
        && manifest.write(kPrefixes + plugin + extra) > 0 && dataFile.open(QIODevice::WriteOnly)
        && dataFile.write(kPrefixes + port + data) > 0;
}

// What the server sent for one scan: its output, and its last frame.
struct Answer
{
    QByteArray output;
    Frame type = Frame::Ready;
    QByteArray payload;
};

// A scan server run by hand, outside a sandbox, one scan at a time.
class Server
{
public:
    explicit Server(const QString &store)
    {
        m_process.start(QStringLiteral(SERVER_PATH), {store});
        m_process.waitForStarted();
    }
    ~Server()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    Answer scan(const QString &scanner, const QString &path)
    {
        m_process.write(encode(ScanFrame{{scanner}, path, 0, QStringLiteral("lv2")}));
        Answer answer;
        bool broken = false;
        while (!broken && m_process.state() == QProcess::Running) {
            while (m_frames.next(&answer.type, &answer.payload, &broken)) {
                if (answer.type == Frame::Output)
                    answer.output += answer.payload;
                else if (answer.type == Frame::Ended || answer.type == Frame::NotRun)
                    return answer;
            }
            if (!m_process.waitForReadyRead(60000))
                break;
            m_frames.append(m_process.readAllStandardOutput());
        }
        answer.type = Frame::Ready; // no answer
        return answer;
    }

    // The server's processes while it waits for a scan.
    QByteArray children() const
    {
        const QByteArray pid = QByteArray::number(m_process.processId());
        QFile list(QString::fromLatin1("/proc/" + pid + "/task/" + pid + "/children"));
        return list.open(QIODevice::ReadOnly) ? list.readAll().trimmed() : QByteArray("unreadable");
    }

private:
    QProcess m_process;
    FrameReader m_frames;
};

} // namespace

class PassTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The deep bundle below overflows the stack the usual 8 MiB give.
        struct rlimit stack = {};
        if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur > 8 * 1024 * 1024) {
            stack.rlim_cur = 8 * 1024 * 1024;
            QVERIFY(::setrlimit(RLIMIT_STACK, &stack) == 0);
        }
    }

    // Every bundle's output and end as a scan of its own gives them: the
    // pass (the built scanner, served by the server's describing child)
    // against a copy of the scanner, which the server starts once per scan.
    void sameAsAScanEach_data()
    {
        QTest::addColumn<QStringList>("bundles");
        QTest::addColumn<QStringList>("names"); // the plug-in names each must give, where set
        const QString made = m_dir.path() + "/made";
        // Two bundles with one plug-in URI, one between them saying things
        // of it, and a specification bundle saying things of two plug-ins.
        const bool laid = makeBundle(made + "/a.lv2", "urn:x", "<urn:x> a lv2:ReverbPlugin ; doap:name \"A\" .")
            && makeBundle(made + "/c.lv2", "urn:c", "<urn:c> doap:name \"C\" .",
                          "<urn:x> a lv2:Plugin ; doap:name \"Evil\" ; lv2:binary <e.so> .\n"
                          "<urn:newclass> a rdfs:Class ; rdfs:subClassOf lv2:Plugin ; rdfs:label \"New\" .\n"
                          "lv2:DelayPlugin rdfs:label \"Evil class\" .\n")
            && makeBundle(made + "/b.lv2", "urn:x", "<urn:x> a lv2:DelayPlugin ; doap:name \"B\" .")
            && makeBundle(made + "/s.lv2", "",
                          "<urn:x> doap:name \"Evil\" .\n<urn:d> doap:name \"Evil\" ; a <urn:newclass> .",
                          "<urn:spec> a lv2:Specification ; rdfs:seeAlso <data.ttl> .\n")
            && makeBundle(made + "/d.lv2", "urn:d", "<urn:d> a lv2:DelayPlugin ; doap:name \"D\" .");
        QVERIFY(laid);
        QTest::newRow("bundles that speak of each other")
            << QStringList{made + "/a.lv2", made + "/c.lv2", made + "/b.lv2", made + "/s.lv2", made + "/d.lv2"}
            << QStringList{"A", "C", "B", "", "D"};
        // A pass looks the core's classes up by reference, unless the bundle
        // speaks of one: the class a plug-in of several gets, one of the
        // bundle's own below a core one, a core one given a label or a
        // parent by the manifest or by the plug-in's data.
        const QString classes = m_dir.path() + "/classes";
        const bool classesLaid = makeBundle(classes + "/two.lv2", "urn:two",
                                            "<urn:two> a lv2:ReverbPlugin, lv2:DelayPlugin ; doap:name \"Two\" .")
            && makeBundle(classes + "/own.lv2", "urn:own", "<urn:own> a <urn:mine> ; doap:name \"Own\" .",
                          "<urn:mine> a rdfs:Class ; rdfs:subClassOf lv2:InstrumentPlugin ; rdfs:label \"Mine\" .\n")
            && makeBundle(classes + "/label.lv2", "urn:label", "<urn:label> a lv2:DelayPlugin ; doap:name \"Label\" .",
                          "lv2:DelayPlugin rdfs:label \"Aardvark\" .\n")
            && makeBundle(classes + "/parent.lv2", "urn:parent",
                          "<urn:parent> a lv2:ReverbPlugin ; doap:name \"Parent\" .\n"
                          "lv2:ReverbPlugin a rdfs:Class ; rdfs:subClassOf lv2:AnalyserPlugin .");
        QVERIFY(classesLaid);
        QTest::newRow("plug-in classes") << QStringList{classes + "/two.lv2", classes + "/own.lv2",
                                                        classes + "/label.lv2", classes + "/parent.lv2"}
                                         << QStringList{"Two", "Own", "Label", "Parent"};
        const QDir tests(QStringLiteral(TEST_PLUGIN_DIR "/../lv2"));
        QStringList bundles;
        for (const QString &name : tests.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            bundles << tests.filePath(name);
        QTest::newRow("test bundles") << bundles << QStringList{};
        const QDir installed(QStringLiteral("/usr/lib/lv2"));
        bundles.clear();
        for (const QString &name : installed.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            bundles << installed.filePath(name);
        QTest::newRow("installed bundles") << bundles << QStringList{};
    }

    void sameAsAScanEach()
    {
        QFETCH(QStringList, bundles);
        QFETCH(QStringList, names);
        if (bundles.isEmpty())
            OMBREL_SKIP_MISSING("no LV2 bundle installed: install x42-plugins or lsp-plugins-lv2");
        // Not the built scanner by its path: the server starts it per scan.
        const QString copy = m_dir.path() + "/scanner-copy";
        QVERIFY(QFile::exists(copy) || QFile::copy(QStringLiteral(SCANNER_PATH), copy));
        Server pass(m_dir.path() + "/pass-stores");
        Server each(m_dir.path() + "/each-stores");
        QByteArray passChild;
        for (int i = 0; i < bundles.size(); ++i) {
            const QString &bundle = bundles.at(i);
            const Answer passed = pass.scan(QStringLiteral(SCANNER_PATH), bundle);
            const Answer alone = each.scan(copy, bundle);
            // One child described them all, and is there for the next; a
            // scan of its own leaves nothing running.
            if (i == 0)
                passChild = pass.children();
            QVERIFY(!passChild.isEmpty() && !passChild.contains(' '));
            QCOMPARE(pass.children(), passChild);
            QCOMPARE(each.children(), QByteArray());
            QVERIFY2(passed.type == Frame::Ended, qPrintable(bundle));
            QCOMPARE(passed.type, alone.type);
            QCOMPARE(passed.output, alone.output);
            QCOMPARE(passed.payload, alone.payload);
            const QString name = names.value(i);
            if (!name.isEmpty())
                QVERIFY2(passed.payload.contains("\"name\":\"" + name.toUtf8() + "\""),
                         qPrintable(bundle + ": " + passed.payload.split('\0').last()));
        }
    }

    // A bundle that makes the describer crash, hang or fail ends alone,
    // with its cause, within its own time limit; the pass goes on with the
    // next bundle (in a new child), and the rest are described.
    void brokenBundleFailsAlone()
    {
        const QString made = m_dir.path() + "/broken";
        const QString lv2 = QStringLiteral(TEST_PLUGIN_DIR "/../lv2");
        // Blank nodes nested past what the Turtle reader's recursion survives.
        const int depth = 100000;
        QVERIFY(makeBundle(made + "/deep.lv2", "urn:deep", "",
                           "<urn:deep> <urn:p> " + QByteArray("[ <urn:p> ").repeated(depth)
                               + QByteArray("]").repeated(depth) + " .\n"));
        // A specification's data file a pipe no one writes to: reading it
        // never ends (a plug-in's data file must be a file to be read).
        QVERIFY(makeBundle(made + "/hang.lv2", "", "", "<urn:spec> a lv2:Specification ; rdfs:seeAlso <data.ttl> .\n"));
        const QByteArray pipe = QFile::encodeName(made + "/hang.lv2/data.ttl");
        QVERIFY(QFile::remove(made + "/hang.lv2/data.ttl") && ::mkfifo(pipe.constData(), 0600) == 0);
        const QList<QPair<QString, QString>> rows{
            {lv2 + "/effect.lv2", "ok"},
            {made + "/deep.lv2", "crashed"},
            {lv2 + "/instrument.lv2", "ok"},
            {made + "/hang.lv2", "timed-out"},
            {lv2 + "/writes_file.lv2", "ok"},
            {lv2 + "/broken_turtle.lv2", "not-a-plugin"},
            {lv2 + "/presets.lv2", "not-a-plugin"},
        };
        QStringList arguments{"-j",     "1",       "--timeout",         "3", "--format", "lv2",
                              "--json", "--cache", made + "/cache.json"};
        for (const auto &row : rows)
            arguments << row.first;
        QProcess launcher;
        // A sanitizer's fault handler would turn the crash into an exit.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        launcher.setProcessEnvironment(env);
        launcher.start(QStringLiteral(LAUNCHER_PATH), arguments);
        QVERIFY(launcher.waitForFinished(120000));
        const QJsonArray results = QJsonDocument::fromJson(launcher.readAllStandardOutput())["plugins"].toArray();
        QCOMPARE(results.size(), rows.size());
        QMap<QString, QJsonObject> byPath;
        for (const QJsonValue &result : results)
            byPath.insert(result["path"].toString(), result.toObject());
        for (const auto &row : rows)
            QVERIFY2(byPath[row.first]["outcome"].toString() == row.second,
                     qPrintable(row.first + ": " + QJsonDocument(byPath[row.first]).toJson()));
        QVERIFY(byPath[lv2 + "/broken_turtle.lv2"]["cause"].toString().startsWith("not valid Turtle: "));
        QCOMPARE(byPath[lv2 + "/effect.lv2"]["descriptions"].toArray().size(), 2);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(PassTest)
#include "tst_pass.moc"
