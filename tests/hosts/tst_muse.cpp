/* SPDX-License-Identifier: ISC */
// MusE itself as the judge of the caches ombrel-scan --serve muse writes:
// over the test plug-ins and the installed ones, MusE starts without
// running its helper once, keeps our files as they are, and lists our
// plug-ins; its own helper, run over the same files, writes what we
// write, element by element, but for the differences listed here with
// why. Needs Debian's muse and strace packages (tools/install-deps
// --tests); without them the test skips, and fails under CI.

#include "common/scannerrun.h"
#include "common/skips.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

namespace {

const QString kMuse = QStringLiteral("/usr/bin/muse");
const QString kHelper = QStringLiteral("/usr/bin/muse_plugin_scan");
const QString kStrace = QStringLiteral("/usr/bin/strace");
const QStringList kCaches{"ladspa_plugins.scan", "dssi_plugins.scan", "linux_vst_plugins.scan",
                          "vst_plugins.scan",    "mess_plugins.scan", "unknown_plugins.scan"};

// Where our entries differ from those of MusE 4.1's own helper, and why;
// `fits` says whether our value, given theirs, is that difference.
struct Difference
{
    const char *element;
    const char *why;
    bool (*fits)(const QString &ours, const QString &theirs);
};
const Difference kDifferences[] = {
    {"latencyPortIdx", "the list keeps no port names, so no port named as a latency output",
     [](const QString &ours, const QString &) { return ours.isNull(); }},
    {"pluginFlags", "MusE's latency-port flag (32), for the same reason",
     [](const QString &ours, const QString &theirs) { return (ours.toLongLong() | 32) == theirs.toLongLong(); }},
    {"requiredFeatures", "the list keeps no LADSPA in-place-broken property",
     [](const QString &ours, const QString &) { return ours.isNull(); }},
    {"description", "the list keeps no VST 2 product string",
     [](const QString &ours, const QString &) { return ours.isNull(); }},
    {"apiVersionMajor", "the list keeps no VST 2 version of the interface a plug-in was built for",
     [](const QString &ours, const QString &) { return ours.isNull(); }},
    {"vstPluginFlags", "the list counts an instrument's MIDI input whether or not it says it receives events",
     [](const QString &ours, const QString &theirs) { return ours == "24" && theirs.isNull(); }},
};

// Files its helper cannot be compared on: it crashes on our test LADSPA and
// DSSI libraries, whose descriptors have no port names or range hints (they
// are malformed on purpose), and writes nothing for a library that holds no
// plug-in, for which MusE then keeps no entry and scans it again at every
// start; ours is an unknown entry, which MusE accepts.
const QStringList kNotComparable{"ladspa/plugins.so", "dssi/plugins.so", "ladspa/no_plugins.so"};

struct Entry
{
    QString file;
    QString label;
    QMap<QString, QString> elements;
};

// The entries of one cache file, read as a plain XML reader reads them.
QList<Entry> entriesOf(const QString &path)
{
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("muse"))
            continue;
        Entry entry;
        entry.file = xml.attributes().value("file").toString();
        entry.label = xml.attributes().value("label").toString();
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            entry.elements.insert(name, xml.readElementText(QXmlStreamReader::SkipChildElements));
        }
        entries << entry;
    }
    if (xml.hasError())
        entries << Entry{path, "error: " + xml.errorString(), {}};
    return entries;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 fileTime(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

} // namespace

class TestMuse : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir{QDir::tempPath() + "/tst_muse-XXXXXX"};
    QJsonArray m_results; // what ombrel-scan --serve listed

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString cache() const { return path(".cache/MusE/MusE/scanner"); }

    // The user's environment, MusE's folders the test's and the installed ones.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", m_dir.path());
        env.insert("XDG_CACHE_HOME", path(".cache"));
        env.insert("XDG_CONFIG_HOME", path(".config"));
        env.insert("XDG_RUNTIME_DIR", path("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LADSPA_PATH", path("ladspa") + ":/usr/lib/ladspa");
        env.insert("DSSI_PATH", path("dssi") + ":/usr/lib/dssi");
        env.insert("LXVST_PATH", path("vst") + ":/usr/lib/vst");
        env.insert("VST_PATH", path("vst") + ":/usr/lib/vst");
        return env;
    }

    // Starts MusE headless (its dummy audio driver) until it has read its
    // caches and set up its audio, then ends it; the number of times it ran
    // its helper, and what it printed.
    int startMuse(const QProcessEnvironment &env, QString *printed)
    {
        const QString trace = path("trace");
        QFile::remove(trace);
        QProcess muse;
        muse.setProcessEnvironment(env);
        muse.setProcessChannelMode(QProcess::MergedChannels);
        muse.start(kStrace, {"-f", "-qq", "-e", "trace=execve", "-o", trace, kMuse, "-a", "-D"});
        if (!muse.waitForStarted())
            return -1;
        // Its plug-in caches are behind it once it sets up its audio; a full
        // scan of the installed plug-ins takes minutes on a busy machine.
        QByteArray output;
        for (int waited = 0; waited < 600 && !output.contains("Init audio"); ++waited) {
            muse.waitForReadyRead(1000);
            output += muse.readAll();
        }
        // MusE itself, not strace: strace killed would leave it running.
        const QByteArray first = contentsOf(trace).split(' ').value(0);
        if (first.toInt() > 0)
            ::kill(first.toInt(), SIGKILL);
        muse.waitForFinished(30000);
        output += muse.readAll();
        *printed = QString::fromUtf8(output);
        int runs = 0;
        for (const QByteArray &line : contentsOf(trace).split('\n')) {
            if (line.contains("execve(\"" + kHelper.toUtf8() + "\"") && !line.contains("ENOENT"))
                ++runs;
        }
        return output.contains("Init audio") ? runs : -1;
    }

    QString serve(const QString &hosts)
    {
        QProcess scan;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QProcessEnvironment user = environment();
        for (const QString &name : user.keys())
            env.insert(name, user.value(name));
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        scan.setProcessEnvironment(env);
        scan.start(QStringLiteral(LAUNCHER_PATH),
                   {"--serve", hosts, "--format", "ladspa,dssi,vst2", "--timeout", "3", "--json", "--scanner",
                    QFileInfo(QStringLiteral(SCANNER_PATH)).absoluteFilePath()});
        if (!scan.waitForFinished(600000))
            return QStringLiteral("ombrel-scan did not end");
        const QByteArray json = scan.readAllStandardOutput();
        if (!json.isEmpty())
            m_results = QJsonDocument::fromJson(json).object().value("plugins").toArray();
        return QString::fromUtf8(scan.readAllStandardError());
    }

    // Our ok files of the formats MusE loads, as the list names them; not
    // one that crashed or hung in a scan as another format, which MusE is
    // told to leave.
    QStringList okFiles() const
    {
        QStringList files;
        QStringList failed;
        for (const QJsonValue &value : m_results) {
            const QJsonObject result = value.toObject();
            if (result.contains("signal") || result.value("outcome") == "timed-out")
                failed << result.value("path").toString();
        }
        for (const QJsonValue &value : m_results) {
            const QJsonObject result = value.toObject();
            const QString format = result.value("format").toString();
            if (result.value("outcome") == "ok" && !result.contains("unloadable")
                && (format == "ladspa" || format == "dssi" || format == "vst2"))
                files << result.value("path").toString();
        }
        files.removeDuplicates();
        for (const QString &file : failed)
            files.removeAll(file);
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo(kMuse).isExecutable() || !QFileInfo(kHelper).isExecutable())
            OMBREL_SKIP_MISSING("needs Debian's muse package (tools/install-deps --tests)");
        if (!QFileInfo(kStrace).isExecutable())
            OMBREL_SKIP_MISSING("needs strace, which counts MusE's helper runs (tools/install-deps --tests)");
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"ladspa", "dssi", "vst", "run"})
            QVERIFY(QDir().mkpath(path(folder)));
        QVERIFY(QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A user who never started MusE, with test plug-ins that crash,
        // hang or hold none beside good ones, and the installed packages'
        // ones; MusE's own effects and synths are described by its helper.
        const QString built = QFileInfo(testPluginPath("good_effect")).absolutePath() + "/..";
        const QList<QPair<QString, QString>> copies{
            {built + "/ladspa/ladspa_plugins.so", "ladspa/plugins.so"},
            {built + "/ladspa/ladspa_crash.so", "ladspa/crash.so"},
            {built + "/ladspa/ladspa_hang.so", "ladspa/hang.so"},
            {built + "/ladspa/ladspa_no_plugins.so", "ladspa/no_plugins.so"},
            {built + "/dssi/dssi_plugins.so", "dssi/plugins.so"},
            {testPluginPath("good_effect"), "vst/good.so"},
            {testPluginPath("instrument"), "vst/instrument.so"},
            {testPluginPath("crash_in_open"), "vst/crash.so"},
            {testPluginPath("hang_in_open"), "vst/hang.so"},
        };
        for (const auto &copy : copies)
            QVERIFY2(QFile::copy(copy.first, path(copy.second)), qPrintable(copy.first));
        QFile junk(path("vst/not_a_library.so"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a library\n") > 0);
        junk.close();

        const QString told = serve("muse");
        QVERIFY2(told.contains("ombrel-scan: muse: served " + cache() + ": 6 entries written"), qPrintable(told));
        QVERIFY2(told.contains("8 of MusE's own by its helper"), qPrintable(told));
        QVERIFY2(okFiles().size() >= 20, "Debian's lsp-plugins-ladspa, swh-plugins and dpf-plugins-vst are installed");
    }

    // MusE starts on our caches without running its helper once, keeps
    // them as they are, and lists our plug-ins.
    void startsWithoutItsHelper()
    {
        QByteArray before;
        for (const QString &name : kCaches)
            before += contentsOf(cache() + '/' + name);
        QString printed;
        QCOMPARE(startMuse(environment(), &printed), 0);
        QByteArray after;
        for (const QString &name : kCaches)
            after += contentsOf(cache() + '/' + name);
        QCOMPARE(after, before);
        QVERIFY2(!printed.contains("Re-scanning"), qPrintable(printed));
        // Every ok plug-in of ours has its entry, the bad files theirs.
        QStringList listed;
        for (const QString &name : kCaches) {
            for (const Entry &entry : entriesOf(cache() + '/' + name))
                listed << entry.file;
        }
        for (const QString &file : okFiles())
            QVERIFY2(listed.contains(file), qPrintable(file));
        for (const char *bad : {"ladspa/crash.so", "ladspa/hang.so", "vst/crash.so", "vst/hang.so",
                                "vst/not_a_library.so", "ladspa/no_plugins.so"}) {
            const QList<Entry> unknown = entriesOf(cache() + "/unknown_plugins.scan");
            QVERIFY2(std::any_of(unknown.begin(), unknown.end(),
                                 [&](const Entry &entry) { return entry.file == path(bad); }),
                     bad);
        }
    }

    // Our entries are those MusE's own helper writes for the same files.
    void entriesAreItsHelpers()
    {
        QMap<QString, QList<Entry>> ours;
        for (const QString &name : kCaches) {
            for (const Entry &entry : entriesOf(cache() + '/' + name))
                ours[entry.file] << entry;
        }
        QStringList unexpected;
        QMap<QString, int> known;
        int compared = 0;
        QStringList files = okFiles();
        for (const QString &file : kNotComparable) {
            QVERIFY2(files.contains(path(file)) || file.contains("no_plugins"), qPrintable(file));
            files.removeAll(path(file));
        }
        for (int i = 0; i < files.size(); ++i) {
            const QString out = path(QStringLiteral("reference-%1.xml").arg(i));
            QFile(out).open(QIODevice::WriteOnly); // its helper writes only into a file that exists
            QProcess helper;
            helper.setProcessEnvironment(environment());
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.setStandardOutputFile(QProcess::nullDevice());
            helper.start(kHelper, {"-t32895", "-f" + files[i], "-o" + out});
            if (!helper.waitForFinished(30000)) {
                helper.kill();
                helper.waitForFinished();
            }
            const QList<Entry> theirs = entriesOf(out);
            const QList<Entry> mine = ours.value(files[i]);
            if (theirs.size() != mine.size()) {
                unexpected << QStringLiteral("%1: %2 entries, its helper's %3")
                                  .arg(files[i])
                                  .arg(mine.size())
                                  .arg(theirs.size());
                continue;
            }
            ++compared;
            for (int j = 0; j < theirs.size(); ++j) {
                if (mine[j].label != theirs[j].label)
                    unexpected << QStringLiteral("%1: label \"%2\", its helper's \"%3\"")
                                      .arg(files[i], mine[j].label, theirs[j].label);
                QStringList names = theirs[j].elements.keys() + mine[j].elements.keys();
                names.removeDuplicates();
                for (const QString &name : names) {
                    const QString a = mine[j].elements.value(name);
                    const QString b = theirs[j].elements.value(name);
                    if (a == b && mine[j].elements.contains(name) == theirs[j].elements.contains(name))
                        continue;
                    const auto listed
                        = std::find_if(std::begin(kDifferences), std::end(kDifferences), [&](const Difference &d) {
                              return name == QLatin1String(d.element) && d.fits(a, b);
                          });
                    if (listed != std::end(kDifferences))
                        ++known[name];
                    else
                        unexpected << QStringLiteral("%1 (%2): %3: ours \"%4\", its helper's \"%5\"")
                                          .arg(files[i], theirs[j].label, name, mine[j].elements.value(name, "<none>"),
                                               theirs[j].elements.value(name, "<none>"));
                }
            }
        }
        for (const Difference &difference : kDifferences)
            qInfo("%s differs in %d entries: %s", difference.element, known.value(difference.element), difference.why);
        qInfo("%d of %d files compared", compared, int(files.size()));
        for (const QString &line : unexpected)
            qWarning("%s", qPrintable(line));
        QVERIFY2(unexpected.isEmpty(), "each difference is a warning above");
        QCOMPARE(compared, files.size());
    }

    // A plug-in changed since is in MusE's caches after our next run, with
    // its new time, and MusE still runs no helper; --serve none takes our
    // files out, so that MusE scans again.
    void followsChangesAndTakesOut()
    {
        const QString changed = path("ladspa/plugins.so");
        QVERIFY(QFile::copy(changed, path("ladspa/added.so")));
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(-1).addMSecs(123);
        QFile file(changed);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(later, QFileDevice::FileModificationTime));
        file.close();
        QString told = serve("muse");
        QVERIFY2(told.contains("muse: served " + cache() + ": 1 entry written, 5 unchanged"), qPrintable(told));
        bool found = false;
        for (const Entry &entry : entriesOf(cache() + "/ladspa_plugins.scan")) {
            if (entry.file == changed)
                found = entry.elements.value("filetime").toLongLong() == fileTime(changed);
        }
        QVERIFY(found);
        QString printed;
        QCOMPARE(startMuse(environment(), &printed), 0);

        told = serve("none");
        QVERIFY2(told.contains("muse: no longer served: " + cache() + ": 6 entries removed"), qPrintable(told));
        for (const QString &name : kCaches)
            QVERIFY2(!QFileInfo::exists(cache() + '/' + name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestMuse)
#include "tst_muse.moc"
