/* SPDX-License-Identifier: ISC */
// Ardour's caches and blacklists kept in step with a list, without Ardour:
// what each step writes, what it leaves (Ardour's own files and the user's,
// byte for byte), what it takes out again, and each problem told; then
// ombrel-scan --serve and its watch as a musician runs them, in folders
// Ardour cannot write to, full, or a link elsewhere. What Ardour itself
// makes of the files is tst_ardour's. The hosts' step for a host with no
// judge of its own, and what of the list stands for a host by the stamps a
// run took, are here too.

#include "common/skips.h"
#include "common/scannerrun.h"
#include "launcher/cache/scancache.h"
#include "launcher/files/binaryformat.h"
#include "launcher/files/filestamp.h"
#include "launcher/hosts/ardour/ardourentry.h"
#include "launcher/hosts/hoststep.h"
#include "launcher/hosts/ardour/ardourserve.h"
#include "launcher/hosts/ardour/ardourwalk.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using namespace ombrel;

namespace {

constexpr qint64 kNow = 2000000000; // a step's clock: later than every file made here
// How files for an Ardour of this build's word size are named: ombrel-scan
// serves the test plug-ins, built so, to such an Ardour.
const QString kBuildBits = sizeof(void *) == 8 ? QStringLiteral("x64") : QStringLiteral("x86");
const QString kBuildList = QStringLiteral("vst2_%1_blacklist.txt").arg(kBuildBits);

QByteArray readAll(const QString &file)
{
    if (QFileInfo(file).exists() && !QFileInfo(file).isFile())
        return "<not a file>"; // a FIFO's read would wait for a writer
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<none>");
}

bool write(const QString &file, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(contents) == contents.size();
}

qint64 mtime(const QString &file)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? qint64(status.st_mtime) : -1;
}

void setMtime(const QString &file, qint64 seconds)
{
    const struct utimbuf times = {time_t(seconds), time_t(seconds)};
    ::utime(QFile::encodeName(file).constData(), &times);
}

QString sha1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The start of an ELF header: all the word-size check reads.
QByteArray elfHeader(int bits)
{
    QByteArray header(64, '\0');
    header.replace(0, 4,
                   "\x7f"
                   "ELF");
    header[4] = char(bits == 64 ? 2 : 1);
    header[5] = 1; // little-endian
    header[6] = 1;
    header[16] = 3; // a shared library
    header[18] = char(bits == 64 ? 62 : 3);
    return header;
}

ScanResult okResult(const QString &path, const QString &name)
{
    ScanResult result;
    result.path = path;
    result.format = QStringLiteral("vst2");
    result.outcome = ScanOutcome::Ok;
    PluginDescription plugin;
    plugin.format = result.format;
    plugin.id = QStringLiteral("1265849458");
    plugin.name = name;
    plugin.vendor = QStringLiteral("Kestrune & Sons");
    plugin.category = QStringLiteral("room effect");
    plugin.kind = PluginKind::effect();
    plugin.audioInputs = 2;
    plugin.audioOutputs = 2;
    plugin.midiInputs = 0;
    plugin.midiOutputs = 0;
    plugin.replacing = true;
    plugin.editor = false;
    result.descriptions << plugin;
    return result;
}

ScanResult failedResult(const QString &path, ScanOutcome outcome)
{
    ScanResult result;
    result.path = path;
    result.format = QStringLiteral("vst2");
    result.outcome = outcome;
    return result;
}

} // namespace

class TestArdourServe : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString folder() const { return path(QStringLiteral("cache/ardour7")); }
    QString record() const { return path(QStringLiteral("record.json")); }
    QString plugin() const { return path(QStringLiteral("vst/effect.so")); }
    QString entry() const { return folder() + QStringLiteral("/vst/") + sha1(plugin()) + QStringLiteral("-x64.v2i"); }
    QString blacklistFile() const { return folder() + QStringLiteral("/vst2_x64_blacklist.txt"); }

    ArdourPlaces ardour(ArdourBits bits = ArdourBits::X64) const
    {
        ArdourPlaces places;
        places.folder = folder();
        places.bits = bits;
        places.vst2Folders = QStringList{path(QStringLiteral("vst"))};
        return places;
    }

    QString vst() const { return path(QStringLiteral("home/.vst")); }
    QString ardour7() const { return path(QStringLiteral("home/.cache/ardour7")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path("home"));
        env.insert("XDG_CACHE_HOME", path("home/.cache"));
        env.insert("XDG_CONFIG_HOME", path("home/.config"));
        env.insert("VST_PATH", vst());
        env.insert("LXVST_PATH", vst());
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        return env;
    }

    // One ombrel-scan run over the home's VST folders (under `wrap`, a
    // command it is handed to); what it told on standard error.
    QString scan(const QStringList &args, QStringList wrap = {}) const
    {
        QProcess run;
        run.setProcessEnvironment(environment());
        wrap << QStringLiteral(LAUNCHER_PATH) << "--format"
             << "vst2,vst3"
             << "--timeout"
             << "5" << args;
        run.start(wrap.takeFirst(), wrap);
        if (!run.waitForFinished(120000))
            run.kill();
        return QString::fromUtf8(run.readAllStandardError());
    }

    ServeReport step(const QList<ScanResult> &results, bool served = true)
    {
        ServeReport report;
        keepArdourInStep({ardour()}, results, served, record(), kNow, &report);
        return report;
    }

    // The entry Ardour's own helper would have written for the plug-in.
    QByteArray ardoursOwn(const QString &binary) const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VST2Cache version=\"1\" binary=\"" + binary.toUtf8()
            + "\" arch=\"" + ardour().archName().toUtf8()
            + "\">\n  <VST2Info id=\"1\" name=\"Its Own\" creator=\"\" category=\"Effect\" version=\"\" "
              "n_inputs=\"2\" n_outputs=\"2\" n_midi_inputs=\"0\" n_midi_outputs=\"0\" is_instrument=\"0\" "
              "can_process_replace=\"1\" has_editor=\"0\"/>\n</VST2Cache>\n";
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(path(QStringLiteral("vst"))));
        QVERIFY(write(plugin(), elfHeader(64)));
        setMtime(plugin(), kNow - 100);
    }

    // The file as Ardour 7.3's helper writes it (checked against it in
    // tst_ardour), with what XML cannot hold made readable.
    void entryAsArdourWritesIt()
    {
        ScanResult result = okResult(plugin(), QStringLiteral("Room\x1b[2J \"Verb\" <&>\tend"));
        ArdourEntry made;
        QString why;
        QVERIFY(ardourVst2Entry(plugin(), result.descriptions, ardour(), &made, &why));
        QCOMPARE(made.name, sha1(plugin()) + QStringLiteral("-x64.v2i"));
        QCOMPARE(
            QString::fromUtf8(made.xml),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<VST2Cache version=\"1\" binary=\"%1\" arch=\"%2\">\n"
                           "  <VST2Info id=\"1265849458\" name=\"Room\uFFFD[2J &quot;Verb&quot; &lt;&amp;&gt;&#9;end\" "
                           "creator=\"Kestrune &amp; Sons\" category=\"RoomFx\" version=\"\" n_inputs=\"2\" "
                           "n_outputs=\"2\" n_midi_inputs=\"0\" n_midi_outputs=\"0\" is_instrument=\"0\" "
                           "can_process_replace=\"1\" has_editor=\"0\"/>\n"
                           "</VST2Cache>\n")
                .arg(plugin(), ardour().archName()));
        // A shell's sub-plug-ins have IDs only Ardour's own loading tells.
        result.descriptions[0].category = QStringLiteral("shell");
        QVERIFY(!ardourVst2Entry(plugin(), result.descriptions, ardour(), &made, &why));
    }

    // What is at the entry's name before a step, and what is there after.
    void whatIsThere_data()
    {
        QTest::addColumn<QString>("before"); // what a first step, Ardour or the user left there
        QTest::addColumn<QString>("after");  // "ours" (written by the step) or "as before"
        QTest::addColumn<QString>("told");   // a problem the step tells, in part; "" for none
        QTest::newRow("nothing") << ""
                                 << "ours"
                                 << "";
        QTest::newRow("ours, as written") << "ours"
                                          << "as before"
                                          << "";
        QTest::newRow("ours, the plug-in changed since") << "ours, then the plug-in"
                                                         << "ours"
                                                         << "";
        QTest::newRow("Ardour's own, accepted") << "Ardour's"
                                                << "as before"
                                                << "";
        QTest::newRow("ours, rewritten by Ardour since") << "ours, then Ardour's"
                                                         << "as before"
                                                         << "";
        QTest::newRow("Ardour's own, older than the plug-in") << "Ardour's stale"
                                                              << "ours"
                                                              << "";
        QTest::newRow("not XML") << "text"
                                 << "as before"
                                 << "not XML";
        QTest::newRow("another plug-in's entry") << "another's"
                                                 << "as before"
                                                 << "an entry for /elsewhere.so";
        QTest::newRow("a folder") << "folder"
                                  << "as before"
                                  << "not a file";
        QTest::newRow("a FIFO, which a read would wait on") << "fifo"
                                                            << "as before"
                                                            << "not a file";
    }

    void whatIsThere()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, told);
        const QList<ScanResult> results{okResult(plugin(), QStringLiteral("Effect"))};
        if (before.startsWith(QLatin1String("ours")))
            QVERIFY(step(results).problems.isEmpty());
        if (before == QLatin1String("ours, then the plug-in"))
            setMtime(plugin(), kNow + 50);
        if (before.endsWith(QLatin1String("Ardour's"))) {
            QVERIFY(write(entry(), ardoursOwn(plugin())));
            setMtime(entry(), kNow - 10);
        }
        if (before == QLatin1String("Ardour's stale")) {
            QVERIFY(write(entry(), ardoursOwn(plugin())));
            setMtime(entry(), kNow - 100); // the same second as the plug-in's: refused
        }
        if (before == QLatin1String("text"))
            QVERIFY(write(entry(), "hello"));
        if (before == QLatin1String("another's"))
            QVERIFY(write(entry(), ardoursOwn(QStringLiteral("/elsewhere.so"))));
        if (before == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(entry()));
        if (before == QLatin1String("fifo"))
            QVERIFY(QDir().mkpath(folder() + "/vst") && ::mkfifo(QFile::encodeName(entry()).constData(), 0644) == 0);
        const QByteArray contents = readAll(entry());
        const qint64 modified = mtime(entry());

        const ServeReport report = step(results);
        if (told.isEmpty()) {
            QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        } else {
            QCOMPARE(report.problems.size(), 1);
            QVERIFY2(report.problems.first().contains(told), qPrintable(report.problems.first()));
            QVERIFY2(report.problems.first().contains(entry()), qPrintable(report.problems.first()));
        }
        if (after == QLatin1String("as before")) {
            QCOMPARE(readAll(entry()), contents);
            QCOMPARE(mtime(entry()), modified);
        } else {
            ArdourEntry expected;
            QString why;
            QVERIFY(ardourVst2Entry(plugin(), results.first().descriptions, ardour(), &expected, &why));
            QCOMPARE(readAll(entry()), expected.xml);
            // Later than the plug-in in whole seconds, as Ardour's rule needs.
            QCOMPARE(mtime(entry()), qMax(kNow, mtime(plugin()) + 1));
        }
        // Serving no more takes out ours alone.
        const bool ours = after == QLatin1String("ours") || before == QLatin1String("ours");
        QVERIFY(step(results, false).problems.isEmpty());
        QCOMPARE(QFileInfo::exists(entry()), !ours);
        QVERIFY(!QFileInfo::exists(record()));
        // The folders made for ours go with them; those Ardour made, or that
        // hold its files, stay.
        const bool madeForOurs = before.isEmpty() || before.startsWith(QLatin1String("ours"));
        QCOMPARE(QFileInfo::exists(folder()), !(madeForOurs && ours));
    }

    // The blacklist keeps every line it had; ours leave it when the plug-in
    // scans ok again, or when serving ends.
    void blacklist_data()
    {
        QTest::addColumn<QByteArray>("before");  // the file as Ardour and the user left it
        QTest::addColumn<int>("outcome");        // the plug-in's in our list
        QTest::addColumn<QByteArray>("listed");  // the file after the step
        QTest::addColumn<QByteArray>("okAgain"); // after a step where it scans ok
        QTest::addColumn<QString>("told");
        const QByteArray mine = QFile::encodeName(m_dir.filePath(QStringLiteral("vst/effect.so")));
        QTest::newRow("crashed, none there") << QByteArray() << int(ScanOutcome::Crashed) << mine + '\n'
                                             << QByteArray() << "";
        QTest::newRow("timed out, beside the user's lines, no line end")
            << QByteArray("/a.so\n\n/b.so") << int(ScanOutcome::TimedOut) << "/a.so\n\n/b.so\n" + mine + '\n'
            << QByteArray("/a.so\n\n/b.so\n") << "";
        QTest::newRow("banned, already listed by Ardour: never ours to take out") << mine
                + "\n/b.so\n" << int(ScanOutcome::Banned) << mine + "\n/b.so\n" << mine + "\n/b.so\n"
                                                                                  << "";
        QTest::newRow("not a plug-in: left to Ardour") << QByteArray("/b.so\n") << int(ScanOutcome::NotAPlugin)
                                                       << QByteArray("/b.so\n") << QByteArray("/b.so\n") << "";
        QTest::newRow("a malformed line: left as it is")
            << QByteArray("/b.so\nb.so\n") << int(ScanOutcome::Crashed) << QByteArray("/b.so\nb.so\n")
            << QByteArray("/b.so\nb.so\n") << "line 2 is not a path Ardour skips (it is not an absolute path)";
        QTest::newRow("a line with a carriage return: left as it is")
            << QByteArray("/b.so\r\n") << int(ScanOutcome::MemoryLimit) << QByteArray("/b.so\r\n")
            << QByteArray("/b.so\r\n") << "line 1 is not a path Ardour skips (it ends with a carriage return";
    }

    void blacklist()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, outcome);
        QFETCH(QByteArray, listed);
        QFETCH(QByteArray, okAgain);
        QFETCH(QString, told);
        if (!before.isNull())
            QVERIFY(write(blacklistFile(), before));
        const ServeReport report = step({failedResult(plugin(), ScanOutcome(outcome))});
        QCOMPARE(report.problems.isEmpty(), told.isEmpty());
        if (!told.isEmpty())
            QVERIFY2(report.problems.first().contains(blacklistFile() + ": " + told),
                     qPrintable(report.problems.first()));
        QCOMPARE(readAll(blacklistFile()), listed.isNull() ? QByteArray("<none>") : listed);
        QVERIFY(step({okResult(plugin(), QStringLiteral("Effect"))}).problems.isEmpty());
        QCOMPARE(readAll(blacklistFile()), okAgain.isNull() ? QByteArray("<none>") : okAgain);
        QVERIFY(QFileInfo::exists(entry()));
    }

    // With --check=blacklist, a plug-in that crashed or hung while its
    // processing was checked goes on the blacklist instead of getting an
    // entry; any other verdict, or without it, gets its entry.
    void checkFindings_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("blacklisted");
        QTest::newRow("crashed, asked") << "crashed" << true << true;
        QTest::newRow("hung, asked") << "hung" << true << true;
        QTest::newRow("crashed, not asked") << "crashed" << false << false;
        QTest::newRow("another finding, asked") << "denormal" << true << false;
        QTest::newRow("passed, asked") << "passed" << true << false;
    }

    void checkFindings()
    {
        QFETCH(QString, check);
        QFETCH(bool, asked);
        QFETCH(bool, blacklisted);
        ScanResult result = okResult(plugin(), QStringLiteral("Effect"));
        result.descriptions.first().check = check;
        ServeReport report;
        keepArdourInStep({ardour()}, {result}, true, record(), kNow, &report, asked);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        QCOMPARE(readAll(blacklistFile()), blacklisted ? QFile::encodeName(plugin()) + '\n' : QByteArray("<none>"));
        QCOMPARE(QFileInfo::exists(entry()), !blacklisted);
        // Asked no more: ours leave the blacklist, and the entry comes.
        QVERIFY(step({result}).problems.isEmpty());
        QCOMPARE(readAll(blacklistFile()), QByteArray("<none>"));
        QVERIFY(QFileInfo::exists(entry()));
    }

    // A path with a line end would be two lines: the second any path the
    // plug-in's name chose. Ardour gets no line of it.
    void noLineEndsInBlacklists()
    {
        const QString named = path(QStringLiteral("vst/evil\nx.so"));
        QVERIFY(write(named, elfHeader(64)));
        QVERIFY(step({failedResult(named, ScanOutcome::Crashed)}).problems.isEmpty());
        QVERIFY(!QFileInfo::exists(blacklistFile()));
    }

    // What a step leaves once the plug-in is gone from the list, or from
    // the disk, or serving ends: ours go, Ardour's own stay.
    void takenOut()
    {
        const QString other = path(QStringLiteral("vst/other.so"));
        QVERIFY(write(other, elfHeader(64)));
        const QString othersEntry = folder() + QStringLiteral("/vst/") + sha1(other) + QStringLiteral("-x64.v2i");
        QVERIFY(step({okResult(plugin(), QStringLiteral("Effect")), failedResult(other, ScanOutcome::Crashed)})
                    .problems.isEmpty());
        QVERIFY(QFileInfo::exists(entry()));
        QCOMPARE(readAll(blacklistFile()), QFile::encodeName(other) + '\n');
        // Ardour scans the other itself, and the user adds a line.
        QVERIFY(write(othersEntry, ardoursOwn(other)));
        QVERIFY(write(blacklistFile(), QFile::encodeName(other) + "\n/user.so\n"));
        QVERIFY(QFile::remove(plugin()));
        const ServeReport report = step({okResult(plugin(), QStringLiteral("Effect"))});
        QVERIFY(report.problems.isEmpty());
        QVERIFY(!QFileInfo::exists(entry()));
        QVERIFY(QFileInfo::exists(othersEntry));
        QCOMPARE(readAll(blacklistFile()), QByteArray("/user.so\n"));
        QVERIFY2(report.lines.value(0).contains("1 entry removed"), qPrintable(report.lines.value(0)));
    }

    // Plug-ins of the list in a folder Ardour does not search get no entry:
    // the served line names the folder and what the user does about it.
    // One Ardour cannot load (another word size) is not counted.
    void foldersArdourDoesNotSearch()
    {
        const QString mine = path(QStringLiteral("mine/a.so")), theirs = path(QStringLiteral("mine/b32.so"));
        QVERIFY(write(mine, elfHeader(64)));
        QVERIFY(write(theirs, elfHeader(32)));
        const ServeReport report
            = step({okResult(plugin(), QStringLiteral("Effect")), okResult(mine, QStringLiteral("Mine")),
                    okResult(theirs, QStringLiteral("32"))});
        QVERIFY(report.problems.isEmpty());
        QVERIFY2(report.lines.value(0).endsWith(
                     QStringLiteral("; Ardour does not search %1 (1 VST 2 plug-in file of the list): add it to its "
                                    "Linux VST2 Path (Edit > Preferences > Plugins > VST), then run ombrel-scan "
                                    "again")
                         .arg(path(QStringLiteral("mine")))),
                 qPrintable(report.lines.value(0)));
        // Once Ardour searches it, nothing more is said.
        ArdourPlaces searching = ardour();
        searching.vst2Folders << path(QStringLiteral("mine"));
        ServeReport again;
        keepArdourInStep({searching}, {okResult(mine, QStringLiteral("Mine"))}, true, record(), kNow, &again);
        QVERIFY2(!again.lines.value(0).contains("does not search"), qPrintable(again.lines.value(0)));
    }

    // 32-bit plug-ins are served to a 32-bit Ardour only, and 64-bit ones
    // to a 64-bit Ardour.
    void wordSizes_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("served");
        QTest::newRow("64-bit Ardour") << 64 << "vst/effect.so-x64.v2i";
        QTest::newRow("32-bit Ardour") << 32 << "vst/effect32.so-x86.v2i";
    }

    void wordSizes()
    {
        QFETCH(int, bits);
        QFETCH(QString, served);
        const QString effect32 = path(QStringLiteral("vst/effect32.so"));
        QVERIFY(write(effect32, elfHeader(32)));
        const ArdourWanted wanted = ardourWanted(ardour(bits == 64 ? ArdourBits::X64 : ArdourBits::X86),
                                                 {okResult(plugin(), "64"), okResult(effect32, "32")});
        const QString binary = path(served.section(QLatin1Char('-'), 0, -2));
        QCOMPARE(wanted.entries.keys(), QStringList{sha1(binary) + QLatin1Char('-') + served.section('-', -1)});
        QCOMPARE(wanted.leftToArdour, 1);
    }

    // Paths as Ardour spells them: a linked folder by its real path, a
    // linked file by the link's own; hidden files passed over.
    void ardoursSpelling()
    {
        QVERIFY(write(path(QStringLiteral("real/sub/deep.so")), elfHeader(64)));
        QVERIFY(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("vst/linked"))));
        QVERIFY(QFile::link(plugin(), path(QStringLiteral("vst/alias.so"))));
        QVERIFY(write(path(QStringLiteral("vst/.hidden.so")), elfHeader(64)));
        QVERIFY(write(path(QStringLiteral("vst/UPPER.SO")), elfHeader(64)));
        QStringList found = ardourVst2Paths({path(QStringLiteral("vst")), path(QStringLiteral("real"))});
        found.sort();
        QCOMPARE(
            found,
            QStringList({path(QStringLiteral("real/sub/deep.so")), path(QStringLiteral("vst/alias.so")), plugin()}));
    }

    // An installed Ardour of another word size than this build's (a 32-bit
    // build beside Debian's 64-bit Ardour) is served none of its plug-ins.
    bool sameWordSize()
    {
        const BinaryFormat ardour = readBinaryFormat(QStringLiteral("/usr/lib/ardour7/libardour.so"));
        return ardour.container != Container::Elf || ardour.architectures.value(0).bits == int(sizeof(void *)) * 8;
    }

    // ombrel-scan --serve and its watch, in a home of their own.
    void served()
    {
        if (!sameWordSize())
            OMBREL_SKIP_NOT_APPLICABLE("the Ardour installed is of another word size than this build's test plug-ins");
        QVERIFY(QDir().mkpath(vst()));
        QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/../hosts/replacing_effect.so"), vst() + "/effect.so"));
        QVERIFY(QFile::copy(testPluginPath(QStringLiteral("crash_in_open")), vst() + "/crash.so"));
        const QString effectEntry = ardour7() + "/vst/" + sha1(vst() + "/effect.so") + "-" + kBuildBits + ".v2i";
        QString told = scan({"--serve", "ardour"});
        QVERIFY2(told.contains(QStringLiteral("ombrel-scan: ardour: served %1: 1 entry written; 1 plug-in that "
                                              "crashed, hung or was refused added to its blacklists")
                                   .arg(ardour7())),
                 qPrintable(told));
        QVERIFY(readAll(effectEntry).contains("name=\"Test Replacing Effect\""));
        QCOMPARE(readAll(ardour7() + "/" + kBuildList), QFile::encodeName(vst() + "/crash.so") + '\n');

        // A plain run after leaves them as they are.
        told = scan({});
        QVERIFY2(told.contains("served " + ardour7() + ": 0 entries written, 1 unchanged"), qPrintable(told));

        // The watch writes the entry of a plug-in copied in, and takes it
        // out once it is removed.
        QProcess watch;
        watch.setProcessEnvironment(environment());
        watch.start(QStringLiteral(LAUNCHER_PATH), {"--format", "vst2,vst3", "--watch", "--quiet"});
        QVERIFY(watch.waitForStarted());
        QThread::msleep(1500); // past its first scan
        const QString copied = vst() + "/copied.so";
        const QString copiedEntry = ardour7() + "/vst/" + sha1(copied) + "-" + kBuildBits + ".v2i";
        QVERIFY(QFile::copy(vst() + "/effect.so", copied));
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(copiedEntry) && clock.elapsed() < 20000)
            QThread::msleep(50);
        QVERIFY2(QFileInfo::exists(copiedEntry), qPrintable(watch.readAllStandardError()));
        QVERIFY(mtime(copiedEntry) > mtime(copied));
        QVERIFY(QFile::remove(copied));
        clock.restart();
        while (QFileInfo::exists(copiedEntry) && clock.elapsed() < 20000)
            QThread::msleep(50);
        QVERIFY(!QFileInfo::exists(copiedEntry));
        watch.terminate();
        QVERIFY(watch.waitForFinished(20000));
        QVERIFY2(watch.readAllStandardError().contains("ardour: served"), "the watch tells each step that wrote");

        // Turned off: ours out, the rest as it was.
        QVERIFY(write(ardour7() + "/" + kBuildList, QFile::encodeName(vst() + "/crash.so") + "\n/user.so\n"));
        told = scan({"--serve", "none"});
        QVERIFY2(told.contains(QStringLiteral("ombrel-scan: ardour: no longer served: %1: 1 entry removed; 1 path "
                                              "taken off its blacklists")
                                   .arg(ardour7())),
                 qPrintable(told));
        QCOMPARE(QDir(ardour7() + "/vst").entryList(QDir::Files), QStringList());
        QCOMPARE(readAll(ardour7() + "/" + kBuildList), QByteArray("/user.so\n"));
    }

    // The hosts' step for a host that gives no judge of its own: a file of
    // the very bytes wanted is taken for the host's, anything else is left
    // and told; serving no more takes out ours alone, and the folders made
    // for them.
    void stepWithoutAJudge_data()
    {
        QTest::addColumn<QByteArray>("before"); // at the entry's name; null: nothing
        QTest::addColumn<bool>("ours");
        QTest::addColumn<QString>("told");
        QTest::newRow("nothing") << QByteArray() << true << "test: served HERE/host: 1 entry written";
        QTest::newRow("the host's, the same bytes") << QByteArray("wanted") << false << "1 of Test's own kept";
        QTest::newRow("another file") << QByteArray("other") << false
                                      << "HERE/host/sub/entry is not the entry we would write: no entry we wrote, so "
                                         "it is left as it is, and Test scans /p.so itself";
    }
    void stepWithoutAJudge()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, ours);
        QFETCH(QString, told);
        HostSpelling spelling;
        spelling.host = "test";
        spelling.hostName = "Test";
        HostPlace place;
        place.folder = path(QStringLiteral("host"));
        place.wanted.files.insert(QStringLiteral("sub/entry"), HostFile{QStringLiteral("/p.so"), "wanted", {}, {}});
        const QString entry = path(QStringLiteral("host/sub/entry"));
        if (!before.isNull())
            QVERIFY(write(entry, before));
        ServeReport report;
        keepHostInStep(spelling, {place}, true, record(), kNow, &report);
        QCOMPARE(readAll(entry), before.isNull() ? QByteArray("wanted") : before);
        const QString said = (report.lines + report.problems).join(QLatin1Char('\n'));
        QVERIFY2(said.contains(told.replace(QLatin1String("HERE"), m_dir.path())), qPrintable(said));
        ServeReport off;
        keepHostInStep(spelling, {}, false, record(), kNow, &off);
        QCOMPARE(QFileInfo::exists(entry), !ours);
        QCOMPARE(QFileInfo::exists(place.folder), !ours);
        QVERIFY(!QFileInfo::exists(record()));
    }

    // What stands for a host: the list's results whose file is as scanned,
    // by the stamps the run just took where it gives them (none taken
    // again), else by each file's own.
    void standingByTheRunsStamps_data()
    {
        QTest::addColumn<QString>("given"); // the run's stamp of the file: "", "recorded", "other"
        QTest::addColumn<bool>("changed");  // the file rewritten since its scan
        QTest::addColumn<bool>("standing");
        QTest::newRow("none given, as scanned") << "" << false << true;
        QTest::newRow("none given, changed since") << "" << true << false;
        QTest::newRow("the run's, as recorded") << "recorded" << true << true;
        QTest::newRow("the run's, another") << "other" << false << false;
    }
    void standingByTheRunsStamps()
    {
        QFETCH(QString, given);
        QFETCH(bool, changed);
        QFETCH(bool, standing);
        const QString list = path(QStringLiteral("list.json"));
        const QString recorded = fileStamp(plugin());
        {
            ScanCache cache(list, QStringLiteral("set"));
            QString error;
            cache.load(&error);
            QVERIFY(cache.insert(okResult(plugin(), QStringLiteral("Effect")), Stamp{recorded, {}}, &error));
            QVERIFY2(cache.save(&error), qPrintable(error));
        }
        if (changed) {
            QVERIFY(write(plugin(), elfHeader(64) + "more"));
            QVERIFY(fileStamp(plugin()) != recorded);
        }
        ServedList served(list);
        QString error;
        QVERIFY2(served.load(&error), qPrintable(error));
        if (!given.isEmpty())
            served.takeStamps({{resultKey(plugin(), QStringLiteral("vst2")),
                                given == QLatin1String("recorded") ? recorded : QStringLiteral("1:2")}});
        QCOMPARE(served.standing({QStringLiteral("vst2")}).size(), standing ? 1 : 0);
    }

    // What would block a run or let two runs write at once: said, and the
    // run ends. A serve lock that cannot be taken serves nothing; a FIFO
    // for Ardour's configuration is taken as none (its defaults).
    void blockedRun_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("written");
        QTest::newRow("lock not a file") << "home/.cache/Kestrune/served.lock"
                                         << "served.lock: cannot open the lock that keeps runs from serving hosts at "
                                            "once (Is a directory): no host is served this run"
                                         << false;
        QTest::newRow("configuration a FIFO")
            << "home/.config/ardour7/config"
            << "cannot read Ardour's configuration HERE/home/.config/ardour7/config (not a file): its folders are "
               "taken as Ardour's defaults"
            << true;
    }
    void blockedRun()
    {
        QFETCH(QString, what);
        QFETCH(QString, told);
        QFETCH(bool, written);
        if (!sameWordSize())
            OMBREL_SKIP_NOT_APPLICABLE("the Ardour installed is of another word size than this build's test plug-ins");
        QVERIFY(QDir().mkpath(vst()));
        QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/../hosts/replacing_effect.so"), vst() + "/effect.so"));
        QVERIFY(write(path("home/.config/Kestrune/ombrel-scan.conf"), "serve=ardour\n"));
        QVERIFY(QDir().mkpath(QFileInfo(path(what)).absolutePath()));
        if (what.endsWith(QLatin1String(".lock")))
            QVERIFY(QDir().mkpath(path(what)));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path(what)).constData(), 0644), 0);
        QElapsedTimer clock;
        clock.start();
        const QString result = scan({});
        QVERIFY2(clock.elapsed() < 100000, "the run ended only when it was killed");
        QVERIFY2(result.contains(told.replace(QLatin1String("HERE"), m_dir.path())), qPrintable(result));
        const QString entry = ardour7() + "/vst/" + sha1(vst() + "/effect.so") + "-" + kBuildBits + ".v2i";
        QCOMPARE(QFileInfo::exists(entry), written);
    }

    // A folder of Ardour's that is a link elsewhere, not writable or full:
    // said in a line, and nothing in it changes.
    void refusedFolders_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        QTest::newRow("a link elsewhere") << "link"
                                          << "Ardour's folder %1 is a link to %2: nothing is written there";
        QTest::newRow("not writable") << "read-only"
                                      << "Ardour's folder %1 is not writable (Read-only file system): nothing is "
                                         "written there, and its files are left as they were";
        QTest::newRow("full") << "full"
                              << "Ardour's folder %1/vst is full (4096 bytes free, * needed): nothing is "
                                 "written there, and its files are left as they were";
    }

    void refusedFolders()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        if (!sameWordSize())
            OMBREL_SKIP_NOT_APPLICABLE("the Ardour installed is of another word size than this build's test plug-ins");
        QVERIFY(QDir().mkpath(vst()));
        QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/../hosts/replacing_effect.so"), vst() + "/effect.so"));
        QVERIFY(QFile::copy(testPluginPath(QStringLiteral("crash_in_open")), vst() + "/crash.so"));
        scan({"--serve", "ardour"}); // the list, and our entries once
        // What Ardour and the user left there, and ours taken away so that
        // the next step wants to write.
        QVERIFY(QDir(ardour7()).removeRecursively());
        QVERIFY(write(ardour7() + "/" + kBuildList, "/user.so\n"));
        QVERIFY(write(ardour7() + "/vst/own-x64.v2i", "Ardour's"));
        QStringList wrap;
        QString folder = ardour7();
        if (how == QLatin1String("link")) {
            QVERIFY(QDir().rename(ardour7(), path("elsewhere")));
            QVERIFY(QFile::link(path("elsewhere"), ardour7()));
            folder = path("elsewhere");
            told = told.arg(ardour7(), folder);
        } else if (how == QLatin1String("read-only")) {
            if (QProcess::execute(QStringLiteral("bwrap"), {"--dev-bind", "/", "/", "true"}) != 0)
                QSKIP("bwrap cannot make a mount namespace here");
            wrap = QStringList{"bwrap", "--dev-bind", "/", "/", "--ro-bind", ardour7(), ardour7()};
            told = told.arg(ardour7());
        } else {
            // A file system of three pages over the folder, holding a copy of
            // what is there; what it holds after is listed from inside.
            if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
                QSKIP("unshare cannot make a user and mount namespace here");
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {"-a", ardour7(), path("seed")}), 0);
            wrap = QStringList{"unshare",
                               "-rm",
                               "sh",
                               "-c",
                               "seed=$1 dir=$2; shift 2; mount -t tmpfs -o size=12k tmpfs \"$dir\" && "
                               "cp -a \"$seed\"/. \"$dir\" && \"$@\"; ls -A \"$dir\" \"$dir/vst\" >&2; "
                               "cat \"$dir/"
                                   + kBuildList + "\" >&2",
                               "sh",
                               path("seed"),
                               ardour7()};
            told = told.arg(ardour7());
        }
        const QString result = scan({"--sandbox", "off"}, wrap);
        // '*' stands for what depends on the machine.
        qsizetype at = 0;
        for (const QString &part : told.split(QLatin1Char('*'))) {
            at = result.indexOf(part, at);
            QVERIFY2(at >= 0, qPrintable(result));
        }
        if (how == QLatin1String("full"))
            QVERIFY2(result.endsWith(
                         QStringLiteral("vst\n%1\n\n%2/vst:\nown-x64.v2i\n/user.so\n").arg(kBuildList, ardour7())),
                     qPrintable(result));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{kBuildList});
        QCOMPARE(readAll(folder + "/" + kBuildList), QByteArray("/user.so\n"));
        QCOMPARE(QDir(folder + "/vst").entryList(QDir::Files | QDir::Hidden), QStringList{"own-x64.v2i"});
    }
};

QTEST_GUILESS_MAIN(TestArdourServe)
#include "tst_ardourserve.moc"
