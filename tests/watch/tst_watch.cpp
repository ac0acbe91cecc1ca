/* SPDX-License-Identifier: ISC */
// ombrel-scan --watch as a service runs it: plug-ins copied in, replaced,
// removed and half-written under a running watch, two watches on one cache,
// the system's inotify limits, and the signals that end it; and the two
// decisions under it, settling and telling changes apart, as tables.

#include "common/listindex.h"
#include "common/scannerrun.h"
#include "common/skips.h"
#include "launcher/watch/changes.h"
#include "launcher/watch/rescanscope.h"
#include "launcher/watch/settling.h"
#include "launcher/watch/watchedfolders.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace ombrel;

namespace {

// Long enough for a settle and a scan on a loaded machine, never waited
// for in full unless a change is missing.
constexpr int kChangeMs = 20000;

QString plugin(const char *variant)
{
    return testPluginPath(QString::fromLatin1(variant));
}

// One ombrel-scan --watch --json-lines over a folder, read line by line.
class Watch
{
public:
    Watch(const QString &folder, const QString &cache, const QString &home,
          const QProcessEnvironment &extra = QProcessEnvironment(), const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(LAUNCHER_PATH),
                        QStringList{"--watch", "--json-lines", "--timeout", "5", "--cache", cache} + args
                            + QStringList{folder});
    }

    ~Watch()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The next line whose "record" is `record`, or an empty object.
    QJsonObject next(const QString &record, int ms = kChangeMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine();
                m_lines += line;
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                if (object.value("record").toString() == record)
                    return object;
            }
            const qint64 left = ms - clock.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(qMin<qint64>(left, 200)));
        }
    }

    // The watch after its first scan, watching.
    bool started() { return !next("summary").isEmpty(); }

    // Signalled, how it ended: exit code, or -1 when killed or still running.
    int endBy(int signal)
    {
        ::kill(pid_t(m_process.processId()), signal);
        if (!m_process.waitForFinished(30000))
            return -1;
        m_lines += m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QString err() { return QString::fromUtf8(m_process.readAllStandardError()); }
    QByteArray lines() const { return m_lines; }

private:
    QProcess m_process;
    QByteArray m_lines;
};

// The cache's result keys, or "unreadable" when it is not whole.
QStringList cachedKeys(const QString &cache)
{
    QFile file(cache);
    if (!file.open(QIODevice::ReadOnly))
        return {"unreadable"};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return {"unreadable"};
    QStringList keys = document.object().value("entries").toObject().keys();
    keys.sort();
    return keys;
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A plug-in of the same size as `original`, its name changed, put in its
// place by a rename (a new file), with the original's modification time:
// what an archive or a copy keeping times does.
bool replaceKeepingTime(const QString &path)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = original.readAll();
    const QDateTime modified = original.fileTime(QFileDevice::FileModificationTime);
    original.close();
    const int at = bytes.indexOf("Test Effect");
    if (at < 0)
        return false;
    bytes[at + 3] = 's'; // "Tess Effect"
    QFile copy(path + ".new");
    const bool written = copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size();
    copy.close();
    return written && copy.open(QIODevice::ReadWrite) && copy.setFileTime(modified, QFileDevice::FileModificationTime)
        && std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
}

enum class Act { CopyIn, ReplaceNewer, ReplaceKeepingTime, Remove, FolderThenFill, LinkToFolder };

} // namespace

Q_DECLARE_METATYPE(Act)

class WatchTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_count = 0;

    // A fresh folder holding good_effect.so, with its cache and home.
    struct Place
    {
        QString folder, cache, home;
    };
    Place place()
    {
        const QString base = m_dir.path() + "/" + QString::number(++m_count);
        Place p{base + "/plugins", base + "/cache.json", base + "/home"};
        QDir().mkpath(p.folder);
        QDir().mkpath(p.home);
        copyFile(plugin("good_effect"), p.folder + "/effect.so");
        return p;
    }

private Q_SLOTS:
    void changesAreToldAndCached_data()
    {
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("file"); // under the folder
        QTest::addColumn<QString>("name"); // the plug-in's, once scanned; empty when removed
        QTest::newRow("copied in") << Act::CopyIn << "added"
                                   << "synth.so"
                                   << "Test Synth";
        QTest::newRow("replaced by a newer file") << Act::ReplaceNewer << "changed"
                                                  << "effect.so"
                                                  << "Test Synth";
        QTest::newRow("replaced, the old time kept") << Act::ReplaceKeepingTime << "changed"
                                                     << "effect.so"
                                                     << "Tess Effect";
        QTest::newRow("removed") << Act::Remove << "removed"
                                 << "effect.so"
                                 << "";
        QTest::newRow("a folder made, then filled") << Act::FolderThenFill << "added"
                                                    << "vendor/deeper/synth.so"
                                                    << "Test Synth";
        QTest::newRow("a link to a folder") << Act::LinkToFolder << "added"
                                            << "linked/synth.so"
                                            << "Test Synth";
    }

    void changesAreToldAndCached()
    {
        QFETCH(Act, act);
        QFETCH(QString, change);
        QFETCH(QString, file);
        QFETCH(QString, name);
        const Place p = place();
        const QString outside = m_dir.path() + "/outside-" + QString::number(m_count);
        Watch watch(p.folder, p.cache, p.home);
        QVERIFY2(watch.started(), qPrintable(watch.err()));
        switch (act) {
        case Act::CopyIn:
            QVERIFY(copyFile(plugin("instrument"), p.folder + "/synth.so"));
            break;
        case Act::ReplaceNewer:
            QVERIFY(copyFile(plugin("instrument"), p.folder + "/effect.so"));
            break;
        case Act::ReplaceKeepingTime:
            QVERIFY(replaceKeepingTime(p.folder + "/effect.so"));
            break;
        case Act::Remove:
            QVERIFY(QFile::remove(p.folder + "/effect.so"));
            break;
        case Act::FolderThenFill:
            // Filled at once, before the watch can know of the folder.
            QVERIFY(QDir().mkpath(p.folder + "/vendor/deeper"));
            QVERIFY(copyFile(plugin("instrument"), p.folder + "/vendor/deeper/synth.so"));
            break;
        case Act::LinkToFolder:
            QVERIFY(QDir().mkpath(outside));
            QVERIFY(QFile::link(outside, p.folder + "/linked"));
            QVERIFY(copyFile(plugin("instrument"), outside + "/synth.so"));
            break;
        }
        const QJsonObject told = watch.next("change");
        QCOMPARE(told.value("change").toString(), change);
        QCOMPARE(told.value("path").toString(), p.folder + "/" + file);
        const QStringList names = [&] {
            QStringList found;
            for (const QJsonValue &description : told.value("descriptions").toArray())
                found << description.toObject().value("name").toString();
            return found;
        }();
        QCOMPARE(names.join(","), name);
        QCOMPARE(cachedKeys(p.cache).contains(p.folder + "/" + file), change != "removed");
        QCOMPARE(watch.endBy(SIGINT), 0);
    }

    // Each save of the watch's list, after its first scan and after a
    // change, is followed by the list's index, which a host's read takes.
    void indexFollowsEachSave()
    {
        const Place p = place();
        Watch watch(p.folder, p.cache, p.home);
        QVERIFY2(watch.started(), qPrintable(watch.err()));
        const unsigned long long first = awaitListIndex(p.cache, 0, kChangeMs);
        QVERIFY(first != 0);
        QVERIFY(indexTakenAsItIs(p.cache));
        QVERIFY(copyFile(plugin("instrument"), p.folder + "/synth.so"));
        QCOMPARE(watch.next("change").value("change").toString(), QStringLiteral("added"));
        QVERIFY(awaitListIndex(p.cache, first, kChangeMs) != 0);
        QVERIFY(indexTakenAsItIs(p.cache));
        QCOMPARE(watch.endBy(SIGINT), 0);
    }

    // A library copied in is looked at alone, and judged as a run over the
    // whole folder judges it: by the format folders that hold it, not as a
    // file named on the command line; a DSSI library once, not as LADSPA.
    void judgedAsARunJudgesIt_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("variable"); // the format variable naming the watched folder
        QTest::addColumn<QString>("listed");   // "format outcome" of each result; empty: not a candidate
        const QString noEntry = plugin("no_entry_point");
        const QString dssi = QStringLiteral(TEST_PLUGIN_DIR "/../dssi/dssi_plugins.so");
        QTest::newRow("no entry point, in a VST 2 folder") << noEntry << "VST_PATH"
                                                           << "vst2 not-a-plugin";
        QTest::newRow("no entry point, in a folder named alone") << noEntry << ""
                                                                 << "vst2 not-a-plugin";
        QTest::newRow("no entry point, in a LADSPA folder: data") << noEntry << "LADSPA_PATH"
                                                                  << "";
        QTest::newRow("a DSSI library, not LADSPA too") << dssi << "DSSI_PATH"
                                                        << "dssi ok,vst2 ok";
    }

    void judgedAsARunJudgesIt()
    {
        QFETCH(QString, library);
        QFETCH(QString, variable);
        QFETCH(QString, listed);
        const Place p = place();
        QProcessEnvironment env;
        if (!variable.isEmpty())
            env.insert(variable, p.folder);
        Watch watch(p.folder, p.cache, p.home, env);
        QVERIFY2(watch.started(), qPrintable(watch.err()));
        // The library first; a plug-in after it marks the end of what it
        // brought: told with it or after it, never before.
        QVERIFY(copyFile(library, p.folder + "/a-library.so"));
        QVERIFY(copyFile(plugin("instrument"), p.folder + "/z-marker.so"));
        QStringList got;
        bool marked = false;
        for (QJsonObject told = watch.next("change"); !told.isEmpty();
             told = watch.next("change", marked ? 500 : kChangeMs)) {
            if (told.value("path").toString().endsWith("/z-marker.so")) {
                marked = true;
                continue;
            }
            QCOMPARE(told.value("change").toString(), QString("added"));
            got << told.value("format").toString() + " " + told.value("outcome").toString();
        }
        QVERIFY2(marked, qPrintable(watch.err()));
        got.sort();
        QCOMPARE(got.join(","), listed);
        QCOMPARE(watch.endBy(SIGINT), 0);
    }

    // A plug-in still being written is not scanned until its writer is
    // done, then it is, once.
    void halfWrittenWaitsForItsWriter()
    {
        const Place p = place();
        Watch watch(p.folder, p.cache, p.home);
        QVERIFY(watch.started());
        QFile source(plugin("instrument"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile target(p.folder + "/synth.so");
        QVERIFY(target.open(QIODevice::WriteOnly));
        QVERIFY(target.write(bytes.left(bytes.size() / 2)) > 0);
        QVERIFY(target.flush());
        QVERIFY(watch.next("change", 2500).isEmpty());
        QVERIFY(target.write(bytes.mid(bytes.size() / 2)) > 0);
        target.close();
        const QJsonObject told = watch.next("change");
        QCOMPARE(told.value("change").toString(), QString("added"));
        QCOMPARE(told.value("outcome").toString(), QString("ok"));
        QVERIFY(watch.next("change", 1500).isEmpty());
        QCOMPARE(watch.endBy(SIGTERM), 0);
    }

    // Two watches on one cache each tell every change, and the cache stays
    // whole, holding exactly what is there.
    void twoWatchesShareOneCache()
    {
        const Place p = place();
        Watch first(p.folder, p.cache, p.home);
        QVERIFY(first.started());
        Watch second(p.folder, p.cache, p.home);
        QVERIFY(second.started());
        QVERIFY(copyFile(plugin("instrument"), p.folder + "/synth.so"));
        QVERIFY(copyFile(plugin("main_only"), p.folder + "/main.so"));
        QVERIFY(QFile::remove(p.folder + "/effect.so"));
        for (Watch *watch : {&first, &second}) {
            QStringList changes;
            for (int i = 0; i < 3; ++i) {
                const QJsonObject told = watch->next("change");
                changes << told.value("change").toString() + " " + QFileInfo(told.value("path").toString()).fileName();
            }
            changes.sort();
            QCOMPARE(changes, QStringList({"added main.so", "added synth.so", "removed effect.so"}));
        }
        QCOMPARE(first.endBy(SIGINT), 0);
        QCOMPARE(second.endBy(SIGINT), 0);
        QCOMPARE(cachedKeys(p.cache), QStringList({p.folder + "/main.so", p.folder + "/synth.so"}));
    }

    // A watch is ended by a signal: during its first scan too, as when a
    // service is stopped at once.
    void endedDuringItsFirstScan_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void endedDuringItsFirstScan()
    {
        QFETCH(int, signal);
        const Place p = place();
        QVERIFY(copyFile(plugin("hang_in_open"), p.folder + "/hang.so"));
        Watch watch(p.folder, p.cache, p.home);
        QVERIFY(watch.next("summary", 1500).isEmpty()); // still scanning: the hang takes 5 s
        QCOMPARE(watch.endBy(signal), 0);
        QVERIFY(!cachedKeys(p.cache).contains("unreadable"));
    }

    // A folder to watch that does not exist yet (a first plug-in's ~/.vst3)
    // is watched for, and scanned once made and filled; nothing else beside
    // it is.
    void aFolderMadeAfterTheWatchStarted()
    {
        const Place p = place();
        const QString later = p.folder + "/later/vst";
        Watch watch(later, p.cache, p.home);
        QVERIFY(watch.started());
        QVERIFY(copyFile(plugin("instrument"), p.folder + "/beside.so"));
        QVERIFY(QDir().mkpath(later));
        QVERIFY(copyFile(plugin("instrument"), later + "/synth.so"));
        const QJsonObject told = watch.next("change");
        QCOMPARE(told.value("change").toString(), QString("added"));
        QCOMPARE(told.value("path").toString(), later + "/synth.so");
        QVERIFY(watch.next("change", 1500).isEmpty());
        QCOMPARE(watch.endBy(SIGINT), 0);
    }

    // A cache kept in a watched folder: its own saves are no change, or
    // each would start a scan that saves it again, without end.
    void cacheInAWatchedFolderStartsNoScan()
    {
        const Place p = place();
        const QString cache = p.folder + "/cache.json";
        Watch watch(p.folder, cache, p.home);
        QVERIFY(watch.started());
        QThread::msleep(1500); // longer than a change takes to settle
        const auto inode = [&cache] {
            struct stat status = {};
            return ::stat(QFile::encodeName(cache).constData(), &status) == 0 ? status.st_ino : 0;
        };
        const auto saved = inode(); // each save renames a new file into place
        QVERIFY(watch.next("change", 2500).isEmpty());
        QCOMPARE(inode(), saved);
        QCOMPARE(watch.endBy(SIGINT), 0);
    }

    // At the system's limits the watch names the setting to raise and
    // still sees changes, on its interval.
    void limitsFallBackToAnInterval_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("setting");
        QTest::newRow("no watch at all") << "OMBREL_TEST_INOTIFY_WATCHES"
                                         << "0"
                                         << "fs.inotify.max_user_watches";
        QTest::newRow("not every folder") << "OMBREL_TEST_INOTIFY_WATCHES"
                                          << "1"
                                          << "fs.inotify.max_user_watches";
        QTest::newRow("no instance") << "OMBREL_TEST_INOTIFY_INSTANCES"
                                     << "0"
                                     << "fs.inotify.max_user_instances";
    }

    void limitsFallBackToAnInterval()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, setting);
        const Place p = place();
        QDir().mkpath(p.folder + "/unwatched");
        QProcessEnvironment env;
        env.insert(variable, value);
        Watch watch(p.folder, p.cache, p.home, env, {"--watch-interval", "1"});
        QVERIFY(watch.started());
        // Where a watch was had, the one folder it covers is not this one.
        QVERIFY(copyFile(plugin("instrument"), p.folder + "/unwatched/synth.so"));
        QCOMPARE(watch.next("change").value("change").toString(), QString("added"));
        QCOMPARE(watch.endBy(SIGINT), 0);
        const QString err = watch.err();
        QVERIFY2(err.contains(setting) && err.contains("every 1 s"), qPrintable(err));
    }

    // As people run it: once the first scan is done, a line says what is
    // watched and how the watch ends, since nothing else may come for hours.
    void watchingIsSaid()
    {
        const Place p = place();
        QProcess watch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", p.home);
        watch.setProcessEnvironment(env);
        watch.start(QStringLiteral(LAUNCHER_PATH), {"--watch", "--quiet", "--cache", p.cache, p.folder});
        QVERIFY(watch.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!watch.canReadLine() && waited.elapsed() < 60000 && watch.state() == QProcess::Running)
            watch.waitForReadyRead(200);
        QCOMPARE(QString::fromUtf8(watch.readLine()), "Watching for changes (Ctrl-C ends it) in " + p.folder + "\n");
        ::kill(pid_t(watch.processId()), SIGINT);
        QVERIFY(watch.waitForFinished(30000));
        QCOMPARE(watch.exitCode(), 0);
        QCOMPARE(watch.readAllStandardOutput(), QByteArray());
    }

    // What a host reads: every line, the changes too, as the schema says.
    void changeLinesFollowTheSchema()
    {
        if (QStringLiteral(PYTHON3).isEmpty())
            OMBREL_SKIP_MISSING("no python3: install python3-jsonschema");
        const Place p = place();
        Watch watch(p.folder, p.cache, p.home);
        QVERIFY(watch.started());
        QVERIFY(copyFile(plugin("crash_in_open"), p.folder + "/crash.so"));
        QVERIFY(!watch.next("change").isEmpty());
        QVERIFY(QFile::remove(p.folder + "/effect.so"));
        QVERIFY(!watch.next("change").isEmpty());
        QCOMPARE(watch.endBy(SIGINT), 0);
        QFile lines(m_dir.path() + "/watch.jsonl");
        QVERIFY(lines.open(QIODevice::WriteOnly));
        lines.write(watch.lines());
        lines.close();
        QProcess validator;
        validator.start(QStringLiteral(PYTHON3), {SCHEMA_VALIDATOR, SCHEMA_DIR, "lines", lines.fileName()});
        QVERIFY(validator.waitForFinished(60000));
        if (validator.exitCode() == 2)
            OMBREL_SKIP_MISSING("no python3-jsonschema: install it");
        QVERIFY2(validator.exitCode() == 0, validator.readAllStandardError().constData());
        const QByteArray outcomes = validator.readAllStandardOutput();
        QVERIFY2(outcomes.contains("crashed") && outcomes.contains("missing"), outcomes.constData());
    }

    // Every folder a plug-in can appear in, each real folder once: links
    // followed (a loop too), bundles entered, a file's folder alone.
    void watchedFolders_data()
    {
        QTest::addColumn<QStringList>("layout"); // "d path", "f path", "l path=target"
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("watched");
        QTest::newRow("nested and hidden")
            << QStringList{"d a/b/.c", "f a/x.so"} << QStringList{"a"} << QStringList{"a", "a/b", "a/b/.c"};
        QTest::newRow("a linked vendor folder, a loop") << QStringList{"d a", "d v/w", "l a/v=../v", "l v/w/up=.."}
                                                        << QStringList{"a"} << QStringList{"a", "a/v", "a/v/w"};
        QTest::newRow("inside a bundle") << QStringList{"d a/p.vst3/Contents/x86_64-linux"} << QStringList{"a"}
                                         << QStringList{"a", "a/p.vst3", "a/p.vst3/Contents",
                                                        "a/p.vst3/Contents/x86_64-linux"};
        QTest::newRow("a file named: its folder alone")
            << QStringList{"d a/sub", "f a/x.so"} << QStringList{"a/x.so"} << QStringList{"a"};
        QTest::newRow("reached twice, watched once")
            << QStringList{"d a/b"} << QStringList{"a", "a/b"} << QStringList{"a", "a/b"};
    }

    void watchedFolders()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, roots);
        QFETCH(QStringList, watched);
        const QString base = m_dir.path() + "/layout-" + QString::number(++m_count) + "/";
        for (const QString &entry : layout) {
            const QString path = base + entry.mid(2).section('=', 0, 0);
            QDir().mkpath(entry.startsWith('d') ? path : QFileInfo(path).path());
            if (entry.startsWith('f'))
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            else if (entry.startsWith('l'))
                QVERIFY(QFile::link(entry.section('=', 1), path));
        }
        QStringList absolute;
        for (const QString &root : roots)
            absolute << base + root;
        QStringList got;
        for (const QString &folder : ombrel::watchedFolders(absolute))
            got << folder.mid(base.size());
        QCOMPARE(got, watched);
    }

    // Where a watch looks after a batch: at the change, the bundle or the
    // gone folder holding it; the whole library where a run could list it
    // under another name.
    void rescanScope_data()
    {
        // "d path", "f path", "l path=target" (a symbolic link), "h path=target" (a hard link)
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("changed"); // "-": events were lost
        QTest::addColumn<QString>("scope");       // "whole", or the paths looked at
        QTest::newRow("a file copied in")
            << QStringList{"f a/x.so"} << QStringList{"a"} << QStringList{"a/x.so"} << "a/x.so";
        QTest::newRow("a file in a bundle: the bundle")
            << QStringList{"f a/p.vst3/Contents/x86_64-linux/p.so"} << QStringList{"a"}
            << QStringList{"a/p.vst3/Contents/x86_64-linux/p.so"} << "a/p.vst3";
        QTest::newRow("a folder removed: its top, once")
            << QStringList{"d a"} << QStringList{"a"} << QStringList{"a/v/w/x.so", "a/v/w", "a/v"} << "a/v";
        QTest::newRow("a folder made and filled: the folder")
            << QStringList{"f a/v/x.so", "f a/v/y.so"} << QStringList{"a"} << QStringList{"a/v/y.so", "a/v", "a/v/x.so"}
            << "a/v";
        QTest::newRow("beside a file named: nothing")
            << QStringList{"f a/x.so", "f a/y.so"} << QStringList{"a/x.so"} << QStringList{"a/y.so"} << "";
        QTest::newRow("a link to a file: whole") << QStringList{"f v/x.so", "d a", "l a/l.so=../v/x.so"}
                                                 << QStringList{"a", "v"} << QStringList{"a/l.so"} << "whole";
        QTest::newRow("a hard link: whole") << QStringList{"f v/x.so", "d a", "h a/h.so=v/x.so"}
                                            << QStringList{"a", "v"} << QStringList{"a/h.so"} << "whole";
        QTest::newRow("through a linked folder: whole")
            << QStringList{"f v/x.so", "d a", "l a/v=../v"} << QStringList{"a"} << QStringList{"a/v/x.so"} << "whole";
        QTest::newRow("a link inside a new folder: whole")
            << QStringList{"d v", "d a/n", "l a/n/v=../../v"} << QStringList{"a"} << QStringList{"a/n"} << "whole";
        QTest::newRow("a root's way made: whole")
            << QStringList{"d a/later"} << QStringList{"a/later/vst"} << QStringList{"a/later"} << "whole";
        QTest::newRow("events lost: whole") << QStringList{"d a"} << QStringList{"a"} << QStringList{"-"} << "whole";
    }

    void rescanScope()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, roots);
        QFETCH(QStringList, changed);
        QFETCH(QString, scope);
        // Spelled as a walk spells it, with no link on the way.
        const QString base = QFileInfo(m_dir.path()).canonicalFilePath() + "/scope-" + QString::number(++m_count) + "/";
        for (const QString &entry : layout) {
            const QString path = base + entry.mid(2).section('=', 0, 0);
            QDir().mkpath(entry.startsWith('d') ? path : QFileInfo(path).path());
            if (entry.startsWith('f'))
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            else if (entry.startsWith('l'))
                QVERIFY(QFile::link(entry.section('=', 1), path));
            else if (entry.startsWith('h'))
                QCOMPARE(::link(QFile::encodeName(base + entry.section('=', 1)).constData(),
                                QFile::encodeName(path).constData()),
                         0);
        }
        QStringList absoluteRoots;
        for (const QString &root : roots)
            absoluteRoots << base + root;
        QStringList absoluteChanged;
        for (const QString &path : changed)
            absoluteChanged << (path == "-" ? QString() : base + path);
        const RescanScope got = ombrel::rescanScope(absoluteChanged, absoluteRoots);
        QStringList within;
        for (const QString &path : got.within)
            within << path.mid(base.size());
        QCOMPARE(got.whole ? QString("whole") : within.join(","), scope);
    }

    void settling_data()
    {
        // Each step: "<ms> <event> <size>" (W written, C closed, A appeared,
        // G gone) or "<ms> ? <size now>": whether it has settled then.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("answers"); // one y/n per question
        QTest::newRow("a copy, closed") << QStringList{"0 W 10", "100 W 20", "200 C 20", "600 ? 20", "700 ? 20"}
                                        << "ny";
        QTest::newRow("a writer still at it") << QStringList{"0 W 10", "1000 ? 10", "9000 ? 10", "10000 ? 10"} << "nny";
        QTest::newRow("grown without a word") << QStringList{"0 A 10", "500 ? 30", "900 ? 30", "1000 ? 30"} << "nny";
        QTest::newRow("gone") << QStringList{"0 G -1", "499 ? -1", "500 ? -1"} << "ny";
        QTest::newRow("each event waits anew") << QStringList{"0 A 1", "400 A 1", "600 ? 1", "900 ? 1"} << "ny";
        QTest::newRow("gone while written") << QStringList{"0 W 5", "10 G -1", "510 ? -1"} << "y";
    }

    void settling()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, answers);
        Settling settling;
        QString got;
        for (const QString &step : steps) {
            const QStringList part = step.split(' ');
            const qint64 at = part.at(0).toLongLong();
            const qint64 size = part.at(2).toLongLong();
            const QChar what = part.at(1).at(0);
            if (what == '?') {
                got += settling.settled(at, [size](const QString &) { return size; }) ? 'y' : 'n';
                continue;
            }
            const PathEvent event = what == 'W' ? PathEvent::Written
                : what == 'C'                   ? PathEvent::Closed
                : what == 'G'                   ? PathEvent::Gone
                                                : PathEvent::Appeared;
            settling.note("/p", event, size, at);
        }
        QCOMPARE(got, answers);
    }

    void changesBetween_data()
    {
        QTest::addColumn<QStringList>("before"); // "key=stamp"
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("nothing") << QStringList{"a=1"} << QStringList{"a=1"} << QStringList{};
        QTest::newRow("each kind, by key") << QStringList{"b=1", "c=1", "d=1"} << QStringList{"a=1", "b=2", "d=1"}
                                           << QStringList{"added a", "changed b", "removed c"};
        QTest::newRow("one file, two formats")
            << QStringList{"x=1", "lv2:x=1"} << QStringList{"x=2"} << QStringList{"removed lv2:x", "changed x"};
    }

    void changesBetween()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, changes);
        const auto snapshot = [](const QStringList &entries) {
            ListSnapshot list;
            for (const QString &entry : entries)
                list.insert(entry.section('=', 0, 0), {entry.section('=', 0, 0), "vst2", entry.section('=', 1)});
            return list;
        };
        QStringList got;
        // The earlier list as an idle watch keeps it.
        for (const ListChange &change : ombrel::changesBetween(unpacked(packed(snapshot(before))), snapshot(after)))
            got << changeWord(change.kind) + " " + change.key;
        QCOMPARE(got, changes);
    }
};

QTEST_GUILESS_MAIN(WatchTest)
#include "tst_watch.moc"
