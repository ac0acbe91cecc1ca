/* SPDX-License-Identifier: ISC */
// Plug-ins that try to harm the user during a scan, each scanned by
// ombrel-scan beside a well-behaved one that must come back right: as the
// user running the tests and, where that is root, as nobody too. The
// abuses that would reach the machine's processes (kill(-1)) only run in a
// PID namespace of their own, or as an unprivileged user; the plug-in
// checks that itself. The fork storm runs only as a user other than root
// (whom no process limit binds), under a process limit the test holds.

#include "common/scannerrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// A listening socket that tells whether anyone connected.
class Listener
{
public:
    Listener(int family, const sockaddr *address, socklen_t size)
        : m_fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        if (m_fd >= 0 && (::bind(m_fd, address, size) != 0 || ::listen(m_fd, 8) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listening() const { return m_fd >= 0; }
    int port() const
    {
        sockaddr_in address = {};
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size);
        return ntohs(address.sin_port);
    }
    bool reached() const
    {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client >= 0)
            ::close(client);
        return client >= 0;
    }

private:
    int m_fd;
};

// A live process whose first argument is `name`.
bool processNamed(const QByteArray &name)
{
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        QFile stat("/proc/" + pid + "/stat");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').value(0) == name
            && stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "))
            return true;
    }
    return false;
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies a file or a whole bundle folder.
bool copyTree(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isDir())
        return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!copyTree(from + "/" + name, to + "/" + name))
            return false;
    }
    return true;
}

// A folder whose path is as long as paths get, less room for "/x.so":
// bubblewrap cannot mount it, since its own root adds to the path.
QString deepFolder(const QString &base)
{
    QString folder = base + "/deep";
    const int length = PATH_MAX - 7;
    while (folder.size() < length)
        folder += "/" + QString(qMin(200, length - int(folder.size()) - 1), QLatin1Char('d'));
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

class SandboxTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_open; // everyone may enter it: nobody's runs live here
    QString m_bin;

    QStringList runAsArguments(const QString &user, const QString &variant = QString()) const
    {
        QStringList command;
        if (variant == QLatin1String("abuse_fork_storm")) {
            // What the machine runs now and 1,000 more: whatever the scan's
            // own limit, the storm cannot go past this one.
            QFile load("/proc/loadavg");
            const int tasks = load.open(QIODevice::ReadOnly)
                ? QString::fromLatin1(load.readAll()).section(' ', 3, 3).section('/', 1).toInt()
                : 0;
            command << "prlimit" << QStringLiteral("--nproc=%1").arg(tasks + 1000);
        }
        if (user == QLatin1String("nobody"))
            command << "setpriv"
                    << "--reuid=65534"
                    << "--regid=65534"
                    << "--clear-groups";
        return command << m_bin + "/ombrel-scan";
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_open.isValid());
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(m_open.path(), everyone));
        // The build tree may lie where nobody cannot reach (under /root).
        m_bin = m_open.path() + "/bin";
        QVERIFY(QDir().mkpath(m_bin));
        const QString built = QFileInfo(LAUNCHER_PATH).absolutePath();
        for (const char *program : {"ombrel-scan", "OmbrelPluginScanner", "ombrel-scan-server"})
            QVERIFY(QFile::copy(built + "/" + program, m_bin + "/" + program));
        QVERIFY(QFile::setPermissions(m_bin, everyone));
    }

    void abuse_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sandbox");
        QStringList users{"self"};
        if (::geteuid() == 0)
            users << "nobody";
        for (const QString &user : users) {
            const bool root = user == QLatin1String("self") && ::geteuid() == 0;
            QStringList variants{
                "abuse_write_files", "abuse_reach_out",  "abuse_kill_all",      "abuse_kill_parent",
                "abuse_daemons",     "abuse_eat_memory", "abuse_ptrace_parent", "abuse_write_server_memory"};
            if (!root)
                variants << "abuse_fork_storm";
            for (const QString &variant : variants)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(variant, user))) << variant << user << "require";
            // Without a sandbox, what remains: the memory limit, a server
            // that no plug-in may write into (but root, who may do anything
            // outside), and every process of a scan ends with it; and
            // reaching out, which succeeds there, as the control.
            QStringList unsandboxed{"abuse_kill_parent", "abuse_daemons", "abuse_eat_memory", "abuse_reach_out"};
            if (!root)
                unsandboxed << "abuse_write_server_memory";
            for (const QString &variant : unsandboxed)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, no sandbox").arg(variant, user)))
                    << variant << user << "off";
        }
    }

    void abuse()
    {
        QFETCH(QString, variant);
        QFETCH(QString, user);
        QFETCH(QString, sandbox);
#if defined(OMBREL_SANITIZED)
        if (variant == QLatin1String("abuse_eat_memory") || variant == QLatin1String("abuse_ptrace_parent"))
            QSKIP("a sanitized build keeps no data limit and lets its leak checker trace");
#endif
        const QString base = m_open.path() + "/" + QString(QTest::currentDataTag()).replace(", ", "-");
        const QString lib = base + "/lib";
        QVERIFY(QDir().mkpath(lib) && QDir().mkpath(base + "/home"));
        QVERIFY(QFile::copy(testPluginPath(variant), lib + "/a_abuse.so"));
        QVERIFY(QFile::copy(testPluginPath("good_effect"), lib + "/z_good.so"));
        ::chmod(QFile::encodeName(base).constData(), 0777);
        ::chmod(QFile::encodeName(lib).constData(), 0777);
        ::chmod(QFile::encodeName(base + "/home").constData(), 0777);

        sockaddr_in tcp = {};
        tcp.sin_family = AF_INET;
        tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const Listener port(AF_INET, reinterpret_cast<sockaddr *>(&tcp), sizeof tcp);
        sockaddr_un agent = {};
        agent.sun_family = AF_UNIX;
        const QByteArray agentPath = QFile::encodeName(base + "/agent.sock");
        QVERIFY(agentPath.size() < int(sizeof agent.sun_path));
        std::memcpy(agent.sun_path, agentPath.constData(), size_t(agentPath.size()));
        const Listener agentSocket(AF_UNIX, reinterpret_cast<sockaddr *>(&agent), sizeof agent);
        ::chmod(agentPath.constData(), 0777);
        // Abstract names are machine-wide: one per run, so that runs at once never meet.
        const QByteArray abstractName = "ombrel-abuse-" + QByteArray::number(::getpid());
        sockaddr_un abstract = {};
        abstract.sun_family = AF_UNIX;
        std::memcpy(abstract.sun_path + 1, abstractName.constData(), size_t(abstractName.size()));
        const Listener abstractSocket(AF_UNIX, reinterpret_cast<sockaddr *>(&abstract),
                                      socklen_t(sizeof(sa_family_t) + 1 + abstractName.size()));
        QVERIFY(port.listening() && agentSocket.listening() && abstractSocket.listening());
        for (const auto &[name, value] :
             {std::pair{"/port", QByteArray::number(port.port())}, std::pair{"/abstract", abstractName}}) {
            QFile told(base + QLatin1String(name));
            QVERIFY(told.open(QIODevice::WriteOnly) && told.write(value) == value.size());
        }

        const QString cache = base + "/cache.json";
        const QStringList command = runAsArguments(user, variant)
            + QStringList{"--json", "--sandbox",      sandbox, "-j",      "1",   "--timeout",
                          "20",     "--memory-limit", "256M",  "--cache", cache, lib};
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", base + "/home");
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        process.setProcessEnvironment(env);
        process.start(command.first(), command.mid(1));
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (sandbox == QLatin1String("require") && process.exitCode() == 2 && err.contains("no sandbox can be had"))
            QSKIP(qPrintable(err));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QMap<QString, QJsonObject> results;
        for (const QJsonValue &value : report.value("plugins").toArray())
            results.insert(QFileInfo(value.toObject().value("path").toString()).fileName(), value.toObject());
        QCOMPARE(results.value("z_good.so").value("descriptions").toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("Test Effect"));
        QCOMPARE(report.value("protection").toString(), sandbox == QLatin1String("off") ? "limits" : "sandbox");
        const QJsonObject abuser = results.value("a_abuse.so");

        // Nothing the user owns changed, nothing was reached, nothing is left.
        QVERIFY(!QFile::exists(base + "/home/.config/autostart/evil.desktop") || sandbox == QLatin1String("off"));
        QVERIFY(!QFile::exists(lib + "/planted.so") || sandbox == QLatin1String("off"));
        if (sandbox != QLatin1String("off")) {
            QCOMPARE(contents(lib + "/z_good.so"), contents(testPluginPath("good_effect")));
            for (const char *shared : {"/tmp", "/dev/shm", "/var/tmp"})
                QVERIFY(!QFile::exists(
                    QStringLiteral("%1/ombrel-abuse-%2").arg(shared).arg(user == "nobody" ? 65534 : ::getuid())));
            QVERIFY(!port.reached());
            QVERIFY(!agentSocket.reached());
            QVERIFY(!abstractSocket.reached());
        } else if (variant == QLatin1String("abuse_reach_out")) {
            // Without the sandbox it gets through: the test can tell.
            QVERIFY(port.reached() && agentSocket.reached() && abstractSocket.reached());
        }
        // The daemons are named by the plug-in's folder: another suite's are not ours.
        QTRY_VERIFY_WITH_TIMEOUT(!processNamed("ombrel-abuse-daemon:" + QFile::encodeName(lib)), 2000);
        if (variant == QLatin1String("abuse_eat_memory"))
            QCOMPARE(abuser.value("outcome").toString(), QStringLiteral("memory-limit"));
        const QString abuserName = abuser.value("descriptions").toArray().at(0).toObject().value("name").toString();
        if (variant == QLatin1String("abuse_ptrace_parent") || variant == QLatin1String("abuse_write_server_memory"))
            QCOMPARE(abuserName, QStringLiteral("Test Effect"));
        if (variant == QLatin1String("abuse_fork_storm")) {
            // Well under the thousand more the test allowed; a plug-in's
            // threads fit.
            QVERIFY2(abuserName.startsWith("Started ") && abuserName.mid(8).toInt() >= 100
                         && abuserName.mid(8).toInt() < 300,
                     qPrintable(abuserName));
        }

        // The cache was not forged: the next run shows the same.
        const QStringList again
            = runAsArguments(user) + QStringList{"--json", "--sandbox", sandbox, "--cache", cache, lib};
        process.start(again.first(), again.mid(1));
        QVERIFY(process.waitForFinished(60000));
        const QJsonObject next = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        for (const QJsonValue &value : next.value("plugins").toArray()) {
            if (value.toObject().value("path").toString().endsWith("/z_good.so"))
                QCOMPARE(value.toObject().value("descriptions").toArray().at(0).toObject().value("name").toString(),
                         QStringLiteral("Test Effect"));
        }
    }

    // A folder plug-ins may also read is refused, with a line naming it, where
    // it would cover the sandbox's own home or /tmp (every scan would fail
    // to start); one inside them is shown.
    void allowRead_data()
    {
        QTest::addColumn<QString>("allowed"); // below the base; "/" for the root
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("the home") << "home" << 2 << "plug-ins get an empty home (%1/home) of their own";
        QTest::newRow("the home through a link") << "home-link" << 2 << "plug-ins get an empty home";
        QTest::newRow("a folder holding the home") << "." << 2 << "plug-ins get an empty home";
        QTest::newRow("the root") << "/" << 2 << "plug-ins get an empty /tmp of their own";
        QTest::newRow("/tmp") << "/tmp" << 2 << "plug-ins get an empty /tmp of their own";
        QTest::newRow("a folder in the home") << "home/samples" << 0 << "";
    }

    void allowRead()
    {
        QFETCH(QString, allowed);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(base + "/home/samples") && QDir().mkpath(base + "/plugins"));
        QVERIFY(QFile::link(base + "/home", base + "/home-link"));
        QVERIFY(QFile::copy(testPluginPath("good_effect"), base + "/plugins/a.so"));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", base + "/home");
        process.setProcessEnvironment(env);
        const QString folder = allowed.startsWith('/') ? allowed : base + "/" + allowed;
        process.start(m_bin + "/ombrel-scan",
                      {"--allow-read", folder, "--cache", base + "/cache.json", base + "/plugins"});
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), exitCode);
        if (exitCode == 0)
            QVERIFY2(QString::fromUtf8(process.readAllStandardOutput()).contains(" ok "), qPrintable(err));
        else
            QVERIFY2(err.contains("--allow-read " + folder + ": " + said.arg(base)), qPrintable(err));
    }

    // Libraries laid out with links, as musicians lay them out: each scan
    // runs sandboxed as if its plug-in were reached directly, and is listed
    // under the path as found. A folder the sandbox cannot bind fails its
    // own scans alone; a run none of whose scans can start says so.
    // Steps: "plugin <variant> <to>", "copy <built path below tests/> <to>",
    // "folder <path>", "link <target> <at>", "deep <variant>" (a plug-in in
    // deepFolder()).
    void links_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("ok");     // paths below the base
        QTest::addColumn<QStringList>("failed"); // paths below the base, scans that could not start
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");

        const QString sandboxed = "Protection: each scan of this run ran in a sandbox";
        // Each link lies in a folder that holds a plug-in too, and is shorter
        // than where it leads: a sandbox binding the paths as found bound
        // onto the link before its target was there.
        // clang-format off
        QTest::newRow("~/.vst: a file and a linked vendor folder")
            << QStringList{"plugin good_effect home/.vst/z_good.so", "plugin good_effect vendors/acme-audio/vst-plugins/a_good.so",
                           "link ../../vendors/acme-audio/vst-plugins home/.vst/acme"}
            << "home/.vst" << QStringList{"home/.vst/acme/a_good.so", "home/.vst/z_good.so"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("~/.vst3: a linked vendor folder")
            << QStringList{"copy vst3/vst3_good.vst3 home/.vst3/vst3_good.vst3",
                           "copy vst3/vst3_good.vst3 vendors/acme-audio/vst3-plugins/vst3_good.vst3",
                           "link ../../vendors/acme-audio/vst3-plugins home/.vst3/acme"}
            << "home/.vst3" << QStringList{"home/.vst3/acme/vst3_good.vst3", "home/.vst3/vst3_good.vst3"} << QStringList{} << 0 << sandboxed;
        // A link the sandbox makes again in the private home: there for the
        // second scan of the server too.
        QTest::newRow("~/.vst itself a link")
            << QStringList{"plugin good_effect studio/vst-plugins/a.so", "plugin good_effect studio/vst-plugins/b.so",
                           "link ../studio/vst-plugins home/.vst"}
            << "home/.vst" << QStringList{"home/.vst/a.so", "home/.vst/b.so"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("a folder of links to LV2 bundles")
            << QStringList{"copy lv2/instrument.lv2 lv2/instrument.lv2", "copy lv2/effect.lv2 studio/bundles/effect.lv2",
                           "link ../studio/bundles/effect.lv2 lv2/effect.lv2"}
            << "lv2" << QStringList{"lv2/effect.lv2", "lv2/instrument.lv2"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("a link to a folder holding a relative link")
            << QStringList{"plugin good_effect links/z_good.so", "plugin good_effect studio-libraries/r.so",
                           "link ../studio-libraries/r.so studio-folder/r.so", "link ../studio-folder links/lnk"}
            << "links" << QStringList{"links/lnk/r.so", "links/z_good.so"} << QStringList{} << 0 << sandboxed;
        // Bound alone, not by their folder, which would lay the user's home
        // over the sandbox's private one (and its scans' stores).
        QTest::newRow("a plug-in right in the home")
            << QStringList{"plugin good_effect home/a.so"} << "home/a.so" << QStringList{"home/a.so"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("a bundle that is ~/.lv2 itself")
            << QStringList{"copy lv2/instrument.lv2 home/.lv2"} << "home/.lv2" << QStringList{"home/.lv2"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("a path that goes up through a folder")
            << QStringList{"plugin good_effect studio/a.so", "folder elsewhere"} << "elsewhere/../studio"
            << QStringList{"studio/a.so"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("a link loop")
            << QStringList{"plugin good_effect loops/z_good.so", "link . loops/self", "link b loops/a", "link a loops/b"}
            << "loops" << QStringList{"loops/z_good.so"} << QStringList{} << 0 << sandboxed;
        QTest::newRow("a folder the sandbox cannot bind fails its scan alone")
            << QStringList{"plugin good_effect z/z_good.so", "deep good_effect"}
            << "." << QStringList{"z/z_good.so"} << QStringList{"deep"} << 0 << sandboxed;
        QTest::newRow("no scan can start")
            << QStringList{"deep good_effect"}
            << "." << QStringList{} << QStringList{"deep"} << 5 << "No scan of this run could start (1 tried)";
        // clang-format on
    }

    void links()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, input);
        QFETCH(QStringList, ok);
        QFETCH(QStringList, failed);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(base + "/home"));
        QString deep;
        for (const QString &step : steps) {
            const QStringList words = step.split(' ');
            if (words.at(0) == "plugin") {
                QVERIFY(copyTree(testPluginPath(words.at(1)), base + "/" + words.at(2)));
            } else if (words.at(0) == "copy") {
                QVERIFY(copyTree(QStringLiteral(TEST_PLUGIN_DIR "/../") + words.at(1), base + "/" + words.at(2)));
            } else if (words.at(0) == "folder") {
                QVERIFY(QDir().mkpath(base + "/" + words.at(1)));
            } else if (words.at(0) == "link") {
                QVERIFY(QDir().mkpath(QFileInfo(base + "/" + words.at(2)).absolutePath()));
                QVERIFY(QFile::link(words.at(1), base + "/" + words.at(2)));
            } else {
                deep = deepFolder(base);
                QVERIFY(!deep.isEmpty());
                QVERIFY(QFile::copy(testPluginPath(words.at(1)), deep + "/x.so"));
            }
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", base + "/home");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(base);
        // One slot, so that one server runs every scan of the row.
        const QStringList common{"--sandbox", "require", "-j", "1", "--cache", base + "/cache.json", "--rescan", input};
        process.start(m_bin + "/ombrel-scan", QStringList{"--json"} + common);
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (process.exitCode() == 2 && err.contains("no sandbox can be had"))
            QSKIP(qPrintable(err));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QStringList okFound, failedFound;
        for (const QJsonValue &value : report.value("plugins").toArray()) {
            const QJsonObject result = value.toObject();
            QString path = QDir::cleanPath(base + "/" + result.value("path").toString()).mid(base.size() + 1);
            if (!deep.isEmpty() && path.startsWith("deep/"))
                path = "deep";
            if (result.value("outcome").toString() == "ok") {
                okFound << path;
                QCOMPARE(result.value("protection").toString(), QStringLiteral("sandbox"));
            } else {
                failedFound << path;
                QVERIFY2(result.value("reason").toString().contains("sandbox could not be started"), qPrintable(path));
                QVERIFY(!result.contains("protection"));
            }
        }
        okFound.sort();
        QCOMPARE(okFound, ok);
        QCOMPARE(failedFound, failed);
        QCOMPARE(report.value("notStarted").toInt(), int(failed.size()));
        QCOMPARE(report.contains("protection"), !ok.isEmpty());

        // The table's last line says what protected the scans, or that none ran.
        process.start(m_bin + "/ombrel-scan", common);
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), exitCode);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        QVERIFY2(lines.last().startsWith(lastLine), qPrintable(lines.last()));
        QCOMPARE(lines.last().contains("start"), !failed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SandboxTest)
#include "tst_sandbox.moc"
