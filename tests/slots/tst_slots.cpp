/* SPDX-License-Identifier: ISC */
// The two ways a scan runs, each seen on its own: the sandbox's arguments,
// the frames between the launcher and a scan server (a stand-in server
// script sends what a real one could, broken frames included), and a run
// where no scan server is installed, which falls back to a scanner process
// per plug-in.

#include "common/scannerrun.h"
#include "common/skips.h"

#include "contract/serverprotocol.h"
#include "launcher/library/libraryscan.h"
#include "launcher/run/childprocess.h"
#include "launcher/run/cputurns.h"
#include "launcher/run/sandbox.h"
#include "launcher/run/privatestores.h"
#include "launcher/run/serverslot.h"
#include "launcher/run/serverstandby.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sched.h>
#include <utility>

using namespace ombrel;
using namespace ombrel::scanserver;

Q_DECLARE_METATYPE(ProcessEnd::Ending)
Q_DECLARE_METATYPE(SandboxMode)
Q_DECLARE_METATYPE(LibraryScanStatus)

namespace {

// A route whose scans boot ahead, its standbys started with --<name>-standby.
LaunchRoute bootingRoute(const char *name)
{
    LaunchRoute route;
    route.name = QString::fromLatin1(name);
    route.bootsAhead = true;
    route.runsIn = route.name;
    return route;
}

// A stand-in for bwrap and the scan server in it, in `folder`: each start
// adds its arguments as a line to <it>.starts, then it boots at once
// (Ready, Booted) and ends. Empty where it could not be written.
QString bootingServer(const QString &folder)
{
    const QString server = folder + QStringLiteral("/bwrap");
    const QByteArray script = "#!/bin/sh\necho \"$@\" >>\"$0.starts\"\ncat \"$0.frames\"\n";
    const QByteArray frames = frame(Frame::Ready) + frame(Frame::Booted);
    for (const auto &[path, bytes] :
         {std::pair(server, script), std::pair(server + QStringLiteral(".frames"), frames)}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
    }
    return QFile::setPermissions(server, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ? server : QString();
}

// The folders bound read-only, in order; each must be bound onto itself.
QStringList readOnlyBinds(const QStringList &arguments, bool *ontoItself)
{
    QStringList binds;
    *ontoItself = true;
    for (int i = 0; i + 2 < arguments.size(); ++i) {
        if (arguments.at(i) != QLatin1String("--ro-bind-try"))
            continue;
        binds << arguments.at(i + 1);
        *ontoItself = *ontoItself && arguments.at(i + 1) == arguments.at(i + 2);
    }
    return binds;
}

QByteArray header(char type, quint32 size)
{
    QByteArray bytes(1, type);
    for (int i = 0; i < 4; ++i)
        bytes += char((size >> (8 * i)) & 0xff);
    return bytes;
}

QList<QByteArray> bytePieces(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (char byte : bytes)
        pieces << QByteArray(1, byte);
    return pieces;
}

class Events : public LibraryScanEvents
{
public:
    void problem(LibraryProblem, const QString &message) override { problems << message; }
    void scansPlanned(int) override { }
    void scanStarted(const QString &) override { }
    void result(const ScanResult &, bool) override { }
    QStringList problems;
};

} // namespace

class SlotsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tree;

private Q_SLOTS:
    // A tree of folders, files and links for the sandbox's binds.
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        const QString root = QFileInfo(m_tree.path()).canonicalFilePath();
        for (const char *folder :
             {"a/b/c", "p/x", "q", "bin", "vst", "opt/vendor", "home", "data/vst", "real", "lib", "loop"})
            QVERIFY(QDir().mkpath(root + "/" + folder));
        for (const char *file : {"bin/server", "vst/plug.so", "opt/vendor/v.so", "data/vst/a.so", "lib/r.so"}) {
            QFile made(root + "/" + file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        for (const auto &[location, target] :
             {std::pair{"vst/vendor", root + "/opt/vendor"}, std::pair{"home/.vst", QStringLiteral("../data/vst")},
              std::pair{"lnk", QStringLiteral("real")}, std::pair{"real/rel.so", QStringLiteral("../lib/r.so")},
              std::pair{"loop/a", QStringLiteral("b")}, std::pair{"loop/b", QStringLiteral("a")}})
            QVERIFY(QFile::link(target, root + "/" + location));
    }

    void sandboxArguments_data()
    {
        QTest::addColumn<QStringList>("readOnly");
        QTest::addColumn<QStringList>("reached");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QStringList>("binds");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("folderMade");

        const QString t = QFileInfo(m_tree.path()).canonicalFilePath();
        const QString server = t + "/bin/server";
        const QString relative = QDir::current().relativeFilePath(t + "/q");
        // clang-format off
        QTest::newRow("a folder inside another bound once") << QStringList{t + "/a/b/c", t + "/a/b", t + "/a"} << QStringList{} << server << "/w"
            << QStringList{t + "/a", t + "/bin"} << QStringList{} << true;
        QTest::newRow("each folder once, cleaned") << QStringList{t + "/p/", t + "/p/./x/..", t + "/p"} << QStringList{} << server << "/w"
            << QStringList{t + "/p", t + "/bin"} << QStringList{} << true;
        QTest::newRow("the root never bound") << QStringList{"/", t + "/q"} << QStringList{} << "/server" << "/"
            << QStringList{t + "/q"} << QStringList{} << false;
        QTest::newRow("relative made absolute") << QStringList{relative} << QStringList{} << server << "/w"
            << QStringList{t + "/q", t + "/bin"} << QStringList{} << true;
        QTest::newRow("the system's folders not bound again") << QStringList{"/usr/share", "/etc"} << QStringList{"/usr/bin/true"} << server << "/w"
            << QStringList{t + "/bin"} << QStringList{} << true;
        QTest::newRow("a file and a linked vendor folder") << QStringList{} << QStringList{t + "/vst/plug.so", t + "/vst/vendor/v.so"} << server << "/w"
            << QStringList{t + "/bin", t + "/vst", t + "/opt/vendor"} << QStringList{} << true;
        QTest::newRow("a linked folder outside what is bound") << QStringList{} << QStringList{t + "/home/.vst/a.so"} << server << "/w"
            << QStringList{t + "/bin", t + "/data/vst"} << QStringList{t + "/home/.vst -> ../data/vst"} << true;
        QTest::newRow("a linked folder holding a relative link") << QStringList{} << QStringList{t + "/lnk/rel.so"} << server << "/w"
            << QStringList{t + "/bin", t + "/lib"} << QStringList{t + "/lnk -> real", t + "/real/rel.so -> ../lib/r.so"} << true;
        QTest::newRow("a link loop leads nowhere") << QStringList{} << QStringList{t + "/loop/a/x.so"} << server << "/w"
            << QStringList{t + "/bin"} << QStringList{} << true;
        // clang-format on
    }

    void sandboxArguments()
    {
        QFETCH(QStringList, readOnly);
        QFETCH(QStringList, reached);
        QFETCH(QString, server);
        QFETCH(QString, workingFolder);
        QFETCH(QStringList, binds);
        QFETCH(QStringList, links);
        QFETCH(bool, folderMade);
        SandboxLayout layout;
        layout.bubblewrap = QStringLiteral("/usr/bin/bwrap");
        layout.server = server;
        layout.readOnly = readOnly;
        layout.reached = reached;
        layout.workingFolder = workingFolder;
        const QStringList arguments = ombrel::sandboxArguments(layout);

        bool ontoItself = false;
        QCOMPARE(readOnlyBinds(arguments, &ontoItself), binds);
        QVERIFY(ontoItself);
        // The links of the tree made, after every mount they could lie in.
        const QString tree = QFileInfo(m_tree.path()).canonicalFilePath();
        QStringList made;
        for (int i = 0; i + 2 < arguments.size(); ++i) {
            if (arguments.at(i) == QLatin1String("--symlink") && arguments.at(i + 2).startsWith(tree)) {
                made << arguments.at(i + 2) + " -> " + arguments.at(i + 1);
                QVERIFY(i > arguments.lastIndexOf(QStringLiteral("--ro-bind-try")));
                QVERIFY(i > arguments.lastIndexOf(QStringLiteral("--tmpfs")));
            }
        }
        QCOMPARE(made, links);
        // Nothing of the user's is bound writable, and no capability is kept.
        QVERIFY(!arguments.contains(QStringLiteral("--bind")));
        const int capDrop = int(arguments.indexOf(QStringLiteral("--cap-drop")));
        QVERIFY(capDrop >= 0);
        QCOMPARE(arguments.value(capDrop + 1), QStringLiteral("ALL"));
        QVERIFY(arguments.contains(QStringLiteral("--unshare-user")));
        QVERIFY(arguments.contains(QStringLiteral("--unshare-net")));
        QCOMPARE(arguments.contains(QStringLiteral("--dir")), folderMade);
        const int chdir = int(arguments.indexOf(QStringLiteral("--chdir")));
        QCOMPARE(arguments.value(chdir + 1), workingFolder);
        // The options end before the server and its own arguments.
        const QStringList tail = arguments.mid(arguments.indexOf(QStringLiteral("--")));
        QCOMPARE(tail,
                 (QStringList{QStringLiteral("--"), server, sandboxHome() + QStringLiteral("/.scan-stores"),
                              QStringLiteral("--namespace-init")}));
        QVERIFY(capDrop < arguments.indexOf(QStringLiteral("--")));
    }

    // What a route's share adds to the sandbox, as a scan inside sees it:
    // its private folder covers what lies there, a bind shows a folder of it
    // again read-only, another at a place of its own; a bind that may be
    // missing is skipped, a required one missing fails the sandbox.
    void routeShares_data()
    {
        QTest::addColumn<bool>("requiredMissing");
        QTest::addColumn<QString>("seen");
        QTest::newRow("shown") << false << "keep|kept|yes|written|read-only";
        QTest::newRow("a required bind missing") << true << "";
    }

    void routeShares()
    {
        QFETCH(bool, requiredMissing);
        QFETCH(QString, seen);
        const SandboxCheck check = checkSandbox();
        if (!check.available)
            OMBREL_SKIP_MISSING("a sandbox (bubblewrap with user namespaces)");
        QTemporaryDir dir;
        const QString t = QFileInfo(dir.path()).canonicalFilePath();
        for (const QString &folder : {t + "/p/keep", t + "/p/hidden", t + "/src"})
            QVERIFY(QDir().mkpath(folder));
        for (const QString &file : {t + "/p/keep/kept", t + "/p/hidden/h", t + "/src/yes"})
            QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        SandboxShare share;
        share.privateFolders << t + "/p";
        share.binds << SandboxShare::Bind{t + "/p/keep", t + "/p/keep"}
                    << SandboxShare::Bind{t + "/gone", t + "/p/gone"}
                    << SandboxShare::Bind{requiredMissing ? t + "/gone" : t + "/src", "/run/shown", true};
        share.environment << qMakePair(QStringLiteral("SHARED"), QStringLiteral("written"));
        SandboxLayout layout;
        layout.bubblewrap = check.bubblewrap;
        layout.server = QStringLiteral("/bin/sh");
        layout.readOnly << t;
        layout.workingFolder = QStringLiteral("/");
        layout.shares.insert(QStringLiteral("route"), share);
        QStringList arguments = ombrel::sandboxArguments(layout);
        arguments = arguments.mid(0, arguments.indexOf(QStringLiteral("--")))
            << "--"
            << "/bin/sh"
            << "-c"
            << "ls " + t + "/p; ls " + t + "/p/keep; ls /run/shown; echo $SHARED; touch " + t + "/p/new && (touch " + t
                + "/p/keep/x 2>/dev/null || echo read-only)";
        QProcess bwrap;
        bwrap.start(check.bubblewrap, arguments);
        QVERIFY(bwrap.waitForFinished(20000));
        QCOMPARE(bwrap.exitCode() != 0, requiredMissing);
        if (!requiredMissing)
            QCOMPARE(QString::fromUtf8(bwrap.readAllStandardOutput()).trimmed().replace('\n', '|'), seen);
    }

    // Sandboxes are spread over the processors the launcher may run on, in
    // turn, each on one, and never on one it may not (a user's taskset):
    // with one allowed there is nothing to choose.
    void cpuTurns_data()
    {
        QTest::addColumn<int>("allowed"); // the first n processors this test may use
        QTest::newRow("all") << 0;
        QTest::newRow("two") << 2;
        QTest::newRow("one") << 1;
    }

    void cpuTurns()
    {
        QFETCH(int, allowed);
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        QList<int> mine;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before) && (allowed == 0 || mine.size() < allowed))
                mine << cpu;
        }
        if (mine.size() < allowed)
            QSKIP("this process may run on fewer processors than the row hands out");
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : mine)
            CPU_SET(cpu, &set);
        QCOMPARE(sched_setaffinity(0, sizeof set, &set), 0);
        const auto restore = qScopeGuard([&before] { sched_setaffinity(0, sizeof before, &before); });
        CpuTurns turns;
        QList<int> given;
        for (int i = 0; i < 2 * mine.size(); ++i)
            given << turns.next();
        const QList<int> expected = mine.size() == 1 ? QList<int>{-1, -1} : mine + mine;
        QCOMPARE(given, expected);
        // A process started on one runs there alone, as what it starts does.
        ChildProcess child(false);
        child.setCpu(given.last());
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("grep Cpus_allowed_list /proc/self/status")});
        QVERIFY(child.waitForFinished());
        const QByteArray shown = child.readAllStandardOutput().simplified();
        QCOMPARE(shown,
                 given.last() < 0 ? "Cpus_allowed_list: " + QByteArray::number(mine.first())
                                  : "Cpus_allowed_list: " + QByteArray::number(given.last()));
    }

    void frameReader_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("types");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<bool>("broken");

        const QByteArray ended = encode(EndedFrame{false, 3, false, {}});
        // clang-format off
        QTest::newRow("truncated header") << QList<QByteArray>{QByteArray("R\0\0", 3)} << QByteArray() << QList<QByteArray>{} << false;
        QTest::newRow("truncated payload") << QList<QByteArray>{frame(Frame::Output, "abc").left(7)} << QByteArray() << QList<QByteArray>{} << false;
        QTest::newRow("size past the limit") << QList<QByteArray>{header('O', kMaxPayload + 1)} << QByteArray() << QList<QByteArray>{} << true;
        QTest::newRow("largest size") << QList<QByteArray>{header('O', 0xffffffffu)} << QByteArray() << QList<QByteArray>{} << true;
        QTest::newRow("size at the limit waits") << QList<QByteArray>{header('O', kMaxPayload)} << QByteArray() << QList<QByteArray>{} << false;
        QTest::newRow("unknown type passed on") << QList<QByteArray>{header('Z', 1) + "z"} << QByteArray("Z") << QList<QByteArray>{"z"} << false;
        QTest::newRow("split byte by byte") << bytePieces(ended) << QByteArray("E") << QList<QByteArray>{ended.mid(kHeaderSize)} << false;
        QTest::newRow("two in one piece, then a broken one") << QList<QByteArray>{frame(Frame::Ready) + frame(Frame::Output, "x") + header('O', kMaxPayload + 1)}
            << QByteArray("RO") << QList<QByteArray>{"", "x"} << true;
        // clang-format on
    }

    void frameReader()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, types);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(bool, broken);
        FrameReader reader;
        QByteArray seenTypes;
        QList<QByteArray> seenPayloads;
        bool seenBroken = false;
        for (const QByteArray &piece : pieces) {
            reader.append(piece);
            Frame type;
            QByteArray payload;
            while (reader.next(&type, &payload, &seenBroken)) {
                seenTypes += char(type);
                seenPayloads << payload;
            }
            if (seenBroken)
                break;
        }
        QCOMPARE(seenTypes, types);
        QCOMPARE(seenPayloads, payloads);
        QCOMPARE(seenBroken, broken);
    }

    // Both ends read what the other wrote; a payload of another shape is
    // refused, never read as a frame with fields missing.
    void framesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("seen"); // the fields read, joined by '|'

        const ScanFrame wine{{"/usr/bin/loader", "/opt/probe.exe"}, "/p/ä b.so", 1 << 30, "vst2", "wine"};
        const ScanFrame kept{{"/l", "/p.exe"}, "/p.dll", 0, "vst2", "wine", true};
        // clang-format off
        QTest::newRow("scan through a launcher program") << encode(wine) << true << "/usr/bin/loader,/opt/probe.exe|/p/ä b.so|1073741824|vst2|wine";
        QTest::newRow("scan through a route, kept") << encode(kept) << true << "/l,/p.exe|/p.dll|0|vst2|wine kept";
        QTest::newRow("scan by one scanner") << encode(ScanFrame{{"/s"}, "/p.so", 0, "clap"}) << true << "/s|/p.so|0|clap|";
        QTest::newRow("a processing check") << encode(ScanFrame{{"/s"}, "/p.so", 0, "ladspa", {}, false, "3 1048 x"}) << true << "/s|/p.so|0|ladspa||3 1048 x";
        QTest::newRow("scan without a command") << frame(Frame::Scan, QByteArray("/p.so\0" "0\0vst2\0" "\0" "0\0", 16)) << false << "";
        QTest::newRow("scan without the route fields") << frame(Frame::Scan, QByteArray("/p.so\0" "0\0vst2\0/s", 15)) << false << "";
        QTest::newRow("scan by a route that is no word") << frame(Frame::Scan, QByteArray("/p.so\0" "0\0vst2\0../x\0" "0\0/s", 21)) << false << "";
        QTest::newRow("scan without the keep flag") << frame(Frame::Scan, QByteArray("/p.so\0" "0\0vst2\0" "wine\0/s", 20)) << false << "";
        QTest::newRow("scan with a limit that is none") << frame(Frame::Scan, QByteArray("/p.so\0x\0vst2\0" "\0" "0\0/s", 18)) << false << "";
        QTest::newRow("ended by a signal, described") << encode(EndedFrame{true, 11, true, "{\"plugins\": []}"}) << true << "signal|11|1|{\"plugins\": []}";
        QTest::newRow("ended by an exit") << encode(EndedFrame{false, 5, false, {}}) << true << "exit|5|0|";
        QTest::newRow("ended, a record where the description was") << frame(Frame::Ended, QByteArray("exit\0" "0\0" "0\0{}\0{}", 14)) << false << "";
        QTest::newRow("ended, neither exit nor signal") << frame(Frame::Ended, QByteArray("stop\0" "0\0" "0\0", 9)) << false << "";
        // clang-format on
    }

    void framesRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QFETCH(QString, seen);
        FrameReader reader;
        reader.append(bytes);
        Frame type = Frame::Abort;
        QByteArray payload;
        bool broken = false;
        QVERIFY(reader.next(&type, &payload, &broken));
        QStringList fields;
        bool decoded = false;
        if (type == Frame::Scan) {
            ScanFrame scan;
            decoded = decode(payload, &scan);
            fields << scan.command.join(QLatin1Char(',')) << scan.path << QString::number(scan.memoryLimit)
                   << scan.format << (scan.route + QLatin1String(scan.keepSession ? " kept" : "")).trimmed();
            if (!scan.check.isEmpty())
                fields << scan.check;
        } else {
            EndedFrame ended;
            decoded = decode(payload, &ended);
            fields << QLatin1String(ended.signalled ? "signal" : "exit") << QString::number(ended.number)
                   << QLatin1String(ended.memoryLimitHit ? "1" : "0") << QString::fromUtf8(ended.description);
        }
        QCOMPARE(decoded, read);
        if (read)
            QCOMPARE(fields.join(QLatin1Char('|')), seen);
    }

    // A stand-in server writes `before` at once; where `after` is given, it
    // then waits for a scan to be sent, writes `after`, and exits or stays.
    void serverEnds_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<ProcessEnd::Ending>("ending");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("failure");

        const QByteArray ready = frame(Frame::Ready);
        const QByteArray output = encode(OutputFrame{"half a line"});
        using E = ProcessEnd::Ending;
        // clang-format off
        QTest::newRow("scan ends") << ready << output + encode(EndedFrame{false, 3, false, {}}) << false << E::Exited << 3 << "";
        QTest::newRow("scan not run") << ready << encode(NotRunFrame{"no such scanner"}) << false << E::NotStarted << 0 << "no such scanner";
        QTest::newRow("Ended frame of another build") << ready << output + frame(Frame::Ended, QByteArray("exit\0" "3\0" "0\0\0", 10)) << false << E::Crashed << 9 << "";
        QTest::newRow("dies before Ready") << QByteArray() << QByteArray() << true << E::NotStarted << 0 << "could not be started (exit 7)";
        QTest::newRow("dies mid-scan") << ready << output << true << E::Crashed << 9 << "";
        QTest::newRow("frame past the limit") << ready << output + header('O', kMaxPayload + 1) << false << E::Crashed << 9 << "";
        QTest::newRow("unknown frame") << ready << output + header('Z', 0) << false << E::Crashed << 9 << "";
        // clang-format on
    }

    void serverEnds()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, exits);
        QFETCH(ProcessEnd::Ending, ending);
        QFETCH(int, code);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString server = folder.filePath(QStringLiteral("server"));
        QByteArray script = "#!/bin/sh\ncat \"$0.before\"\n";
        if (after.isNull())
            script += "exit 7\n";
        else // the Scan frame's header: a scan is in flight
            script += QByteArray("head -c 5 >/dev/null\ncat \"$0.after\"\n")
                + (exits ? "exit 0\n" : "exec cat >/dev/null\n");
        const QList<std::pair<QString, QByteArray>> files = {
            {server, script}, {server + QStringLiteral(".before"), before}, {server + QStringLiteral(".after"), after}};
        for (const auto &[path, bytes] : files) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), qPrintable(path));
        }
        QFile::setPermissions(server, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ServerSlotSettings settings;
        settings.server = server;
        ServerSlotFactory factory(settings);
        std::unique_ptr<ScanSlot> slot = factory.makeSlot();
        bool ended = false;
        ProcessEnd end;
        slot->start(ScanRequest{QStringLiteral("/p.so"), QStringLiteral("/s"), {}, 1000}, [&](const ProcessEnd &e) {
            ended = true;
            end = e;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QCOMPARE(int(end.ending), int(ending));
        QCOMPARE(end.ending == ProcessEnd::Ending::Crashed ? end.signal : end.exitCode, code);
        QVERIFY2(end.failure.contains(failure), qPrintable(end.failure));
        // What the scan printed before the end is kept, however it ended.
        QCOMPARE(end.output.head().contains("half a line"), after.contains("half a line"));
    }

    // A standby whose server ended after booting Wine, before its scan was
    // handed over: the scan is not run, and says why, rather than start a
    // server that boots no Wine for it and blame a sandbox. Its server was
    // started with its route's argument.
    void standbyGoneBeforeItsScan()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString server = bootingServer(folder.path());
        QVERIFY(!server.isEmpty());

        ServerSlotSettings settings;
        settings.sandboxed = true;
        settings.sandbox.bubblewrap = server;
        PrivateStores stores;
        const LaunchRoute route = bootingRoute("elsewhere");
        ScanRequest request{QStringLiteral("/p.dll"), QStringLiteral("/s.exe"), {}, 10000};
        request.route = &route;
        ServerStandby standby(settings, stores, request, -1);
        QTRY_VERIFY_WITH_TIMEOUT(standby.booted() && !standby.running(), 10000);
        bool ended = false;
        ProcessEnd end;
        standby.start(request, [&](const ProcessEnd &e) {
            ended = true;
            end = e;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QCOMPARE(int(end.ending), int(ProcessEnd::Ending::NotStarted));
        QVERIFY2(end.failure.contains(QLatin1String("ended before the scan")), qPrintable(end.failure));
        QFile starts(server + QStringLiteral(".starts"));
        QVERIFY(starts.open(QIODevice::ReadOnly));
        QCOMPARE(starts.readAll(), QByteArray("--elsewhere-standby\n"));
    }

    // Every route of a run whose scans boot ahead gets its standbys as the
    // run starts, each started with its own route's argument.
    void standbysForEachRoute()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString server = bootingServer(folder.path());
        QVERIFY(!server.isEmpty());

        const LaunchRoute one = bootingRoute("one"), two = bootingRoute("two");
        ServerSlotSettings settings;
        settings.sandboxed = true;
        settings.sandbox.bubblewrap = server;
        settings.standbys = 1;
        for (const LaunchRoute *route : {&one, &two}) {
            ScanRequest sample{QStringLiteral("/p.dll"), QStringLiteral("/s.exe"), {}, 10000};
            sample.route = route;
            settings.bootAhead << ServerSlotSettings::BootAhead{sample, 2, {}};
            settings.sandbox.shares.insert(route->name, SandboxShare{});
        }
        ServerSlotFactory factory(settings);
        // The last argument of each start, in order.
        const auto started = [&server] {
            QFile starts(server + QStringLiteral(".starts"));
            QStringList last;
            if (starts.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : starts.readAll().split('\n'))
                    last << QString::fromUtf8(line.split(' ').last());
            }
            last.removeAll(QString());
            last.sort();
            return last;
        };
        QTRY_COMPARE_WITH_TIMEOUT(started(), (QStringList{"--one-standby", "--two-standby"}), 10000);
    }

    // Without bubblewrap, the cause ends in the command that installs it,
    // as a user pastes it (sudo included).
    void noBubblewrapSaysTheCommand()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        const SandboxCheck check = checkSandbox();
        qputenv("PATH", path);
        QVERIFY(!check.available);
        QCOMPARE(check.problem,
                 QStringLiteral("bubblewrap (bwrap) is not installed; install it with 'sudo apt install bubblewrap'"));
    }

    // No scan server beside the scanner: a scanner process per plug-in,
    // said so, or no run at all when a sandbox is required.
    void withoutServer_data()
    {
        QTest::addColumn<SandboxMode>("mode");
        QTest::addColumn<LibraryScanStatus>("status");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("auto") << SandboxMode::Auto << LibraryScanStatus::Completed << "ok";
        QTest::newRow("off") << SandboxMode::Off << LibraryScanStatus::Completed << "ok";
        QTest::newRow("required") << SandboxMode::Require << LibraryScanStatus::NoSandbox << "";
    }

    void withoutServer()
    {
        QFETCH(SandboxMode, mode);
        QFETCH(LibraryScanStatus, status);
        QFETCH(QString, outcome);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A copy: a link would lead back to the build tree, where the server is.
        const QString scanner = folder.filePath(QStringLiteral("OmbrelPluginScanner"));
        const QString plugin = folder.filePath(QStringLiteral("plugins/gain.so"));
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("plugins")));
        QVERIFY(QFile::copy(QStringLiteral(SCANNER_PATH), scanner));
        QVERIFY(QFile::copy(testPluginPath(QStringLiteral("good_effect")), plugin));

        LibraryScanOptions options;
        options.inputs = QStringList{plugin};
        options.scanner = scanner;
        options.layoutBase = scanner;
        options.cacheFile = folder.filePath(QStringLiteral("cache.json"));
        options.sandbox = mode;
        Events events;
        const LibraryScanSummary summary = LibraryScan(options, &events).run();
        QCOMPARE(int(summary.status), int(status));
        QCOMPARE(summary.results.isEmpty() ? QString() : outcomeName(summary.results.at(0).outcome), outcome);
        if (status == LibraryScanStatus::Completed) {
            QCOMPARE(summary.protection, QStringLiteral("none"));
            QVERIFY2(summary.protectionNote.contains(QLatin1String("no scan server")),
                     qPrintable(summary.protectionNote));
        } else {
            QVERIFY2(summary.error.contains(QLatin1String("no scan server")), qPrintable(summary.error));
        }
    }
};

QTEST_GUILESS_MAIN(SlotsTest)
#include "tst_slots.moc"
