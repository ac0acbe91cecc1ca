/* SPDX-License-Identifier: ISC */
// Audacity itself as the judge of the registry entries ombrel-scan --serve
// writes: started headless over the same plug-ins, once with an empty
// registry (its own validation writes the reference) and once with ours,
// it starts no validation child with ours, and its own entries equal ours
// key by key. It sees only the test folders (a mount namespace hides the
// system's plug-in folders), so each start takes seconds, not minutes.
// Needs Debian's audacity, xvfb, x11-utils, strace and bubblewrap, and the
// real plug-ins of tools/install-deps --tests; without them the test
// skips, and fails under CI.

#include "common/scannerrun.h"
#include "common/skips.h"

#include "launcher/hosts/audacity/audacityregistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kBuilt = QFileInfo(QStringLiteral(SCANNER_PATH)).absolutePath();

// Real plug-ins Audacity validates as it does any (a test plug-in of ours
// answers a host's questions only as far as our tests need); each is copied
// into the test folders, named as it is.
const char *const kRealPlugins[] = {
    "/usr/lib/ladspa/amp.so",      // LADSPA, two plug-ins (ladspa-sdk)
    "/usr/lib/vst/3BandEQ-vst.so", // VST 2 effect (dpf-plugins-vst)
    "/usr/lib/vst/Kars-vst.so",    // VST 2 instrument, which Audacity refuses (dpf-plugins-vst)
    "/usr/lib/lv2/a-comp.lv2",     // LV2 bundle, two plug-ins (ardour-lv2-plugins)
};

// Starts Audacity in `home`, headless, seeing only the test folders, until
// its window is usable (its welcome shows), then ends it, its processes
// and the files they opened traced.
const char kStart[]
    = R"sh(strace -f -qq -e trace=execve,openat -o "$HOME/trace.log" audacity >"$HOME/audacity.log" 2>&1 &
tracer=$!
i=0
while [ $i -lt 1800 ]; do
    if xwininfo -root -children 2>/dev/null | grep -q '"Welcome to Audacity!"'; then break; fi
    kill -0 $tracer 2>/dev/null || exit 2
    sleep 0.1; i=$((i+1))
done
audacity=$(cat /proc/$tracer/task/$tracer/children)
kill $audacity; wait $tracer
[ $i -lt 1800 ] || exit 3
)sh";

// What Audacity's validation children (audacity --host) did in a start.
struct Validations
{
    bool started = false; // Audacity reached its window
    int children = 0;
    QStringList loaded; // plug-in binaries they opened under `folder`, by name
};

Validations validations(const QString &trace, const QString &folder)
{
    Validations found;
    QFile in(trace);
    if (!in.open(QIODevice::ReadOnly))
        return found;
    found.started = true;
    QSet<QByteArray> children;
    const QByteArray under = '"' + QFile::encodeName(folder) + '/';
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QByteArray pid = line.left(line.indexOf(' '));
        if (line.contains("execve(") && line.contains("\"--host\"")) {
            children.insert(pid);
            ++found.children;
        } else if (children.contains(pid) && line.contains("openat(") && line.contains(under) && line.contains(".so\"")
                   && !line.contains("ENOENT")) {
            const int start = line.indexOf(under) + under.size();
            found.loaded << QString::fromUtf8(line.mid(start, line.indexOf('"', start) - start));
        }
    }
    found.loaded.removeDuplicates();
    found.loaded.sort();
    return found;
}

// Registry groups by name, for the formats Audacity loads from files.
QMap<QString, ombrel::AudacityGroup> pluginGroups(const QString &file)
{
    QMap<QString, ombrel::AudacityGroup> groups;
    QFile in(file);
    ombrel::AudacityRegistry registry;
    QString error;
    if (!in.open(QIODevice::ReadOnly) || !registry.parse(in.readAll(), &error))
        return groups;
    for (const QString &name : registry.groupNames()) {
        ombrel::AudacityGroup group;
        registry.group(name, &group);
        const QString provider = group.value(QStringLiteral("ProviderID"));
        if (provider.contains(QLatin1String("_LADSPA Effects_")) || provider.contains(QLatin1String("_LV2 Effects_"))
            || provider.contains(QLatin1String("_VST Effects_")))
            groups.insert(name, group);
    }
    return groups;
}

} // namespace

class TestAudacity : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir{QDir::tempPath() + "/tst_audacity-XXXXXX"};

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QProcessEnvironment environment(const QString &home) const
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("LADSPA_PATH", path("ladspa"));
        env.insert("LV2_PATH", path("lv2"));
        env.insert("VST_PATH", path("vst"));
        return env;
    }

    // What Audacity validated in a start; nothing started where it did
    // not reach its window (its output then told).
    Validations startAudacity(const QString &home)
    {
        QProcess start;
        start.setProcessEnvironment(environment(home));
        // Audacity also looks in folders relative to where it starts, which
        // in the test's own folder hold plug-ins that hang.
        start.setWorkingDirectory(home);
        // The system's plug-in folders hidden behind empty ones.
        start.start(QStringLiteral("bwrap"),
                    {"--dev-bind", "/", "/", "--tmpfs", "/usr/lib/ladspa", "--tmpfs", "/usr/lib/lv2", "--tmpfs",
                     "/usr/lib/vst", "--tmpfs", "/usr/local/lib", "--die-with-parent", "xvfb-run", "-a", "-s",
                     "-screen 0 1024x768x24", "sh", "-c", kStart});
        if (!start.waitForFinished(240000)) {
            start.kill();
            start.waitForFinished();
        }
        if (start.exitCode() != 0) {
            QFile log(home + "/audacity.log");
            log.open(QIODevice::ReadOnly);
            qWarning("audacity did not reach its window (%d): %s %s", start.exitCode(),
                     start.readAllStandardError().constData(), log.readAll().right(2000).constData());
            return {};
        }
        return validations(home + "/trace.log", m_dir.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : {"audacity", "xvfb-run", "xwininfo", "strace", "bwrap"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                OMBREL_SKIP_MISSING("needs audacity, xvfb, x11-utils, strace and bubblewrap "
                                    "(tools/install-deps --tests)");
        }
        for (const char *real : kRealPlugins) {
            if (!QFileInfo::exists(QString::fromLatin1(real)))
                OMBREL_SKIP_MISSING("needs ladspa-sdk, dpf-plugins-vst and ardour (tools/install-deps --tests)");
        }
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"ladspa", "lv2", "vst", "own", "ours"})
            QVERIFY(QDir().mkpath(path(folder)));
        for (const char *real : kRealPlugins) {
            const QString from = QString::fromLatin1(real);
            const QString to = path(from.section('/', 3, 3) + '/' + QFileInfo(from).fileName());
            QCOMPARE(QProcess::execute("cp", {"-a", from, to}), 0);
        }
        // A crasher of each format that loads files, and files that hold no plug-in.
        QVERIFY(QFile::copy(kBuilt + "/tests/ladspa/ladspa_crash.so", path("ladspa/crash.so")));
        QVERIFY(QFile::copy(testPluginPath("crash_in_open"), path("vst/crash.so")));
        QVERIFY(QFile::copy(testPluginPath("no_entry_point"), path("vst/library.so")));
        QFile text(path("vst/readme.so"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a plug-in\n") > 0);
        text.close();
    }

    // With our entries Audacity validates nothing, and they are what its
    // own validation writes, key by key.
    void validatesNoneAndWritesTheSame()
    {
        const QString own = path("own");
        const QString ours = path("ours");
        const Validations first = startAudacity(own);
        QVERIFY(first.started);
        // Each file that holds plug-ins of Audacity's, or crashes it.
        QCOMPARE(first.loaded,
                 QStringList({"ladspa/amp.so", "ladspa/crash.so", "lv2/a-comp.lv2/a-comp.so", "vst/3BandEQ-vst.so",
                              "vst/Kars-vst.so", "vst/crash.so", "vst/library.so", "vst/readme.so"}));

        QProcess scan;
        QProcessEnvironment env = environment(ours);
        env.insert("ASAN_OPTIONS", asanOptions("handle_segv=0").value("ASAN_OPTIONS"));
        scan.setProcessEnvironment(env);
        scan.start(QStringLiteral(LAUNCHER_PATH),
                   {"--serve", "audacity", "--format", "ladspa,lv2,vst2", "--timeout", "5", "--json", "--scanner",
                    kBuilt + "/OmbrelPluginScanner", path("ladspa"), path("lv2"), path("vst")});
        QVERIFY(scan.waitForFinished(120000));
        const QString told = QString::fromUtf8(scan.readAllStandardError());
        QVERIFY2(scan.exitCode() == 0 && told.contains("ombrel-scan: audacity: " + ours),
                 qPrintable(QStringLiteral("exit code %1: %2").arg(scan.exitCode()).arg(told)));
        const QMap<QString, ombrel::AudacityGroup> written
            = pluginGroups(ours + "/.config/audacity/pluginregistry.cfg");

        // It validates none of them (its own Nyquist scripts, which the
        // new registry has no entry for either, it does).
        const Validations second = startAudacity(ours);
        QVERIFY(second.started);
        QVERIFY2(second.loaded.isEmpty(), qPrintable(second.loaded.join(' ')));
        const QMap<QString, ombrel::AudacityGroup> reference
            = pluginGroups(own + "/.config/audacity/pluginregistry.cfg");
        const QMap<QString, ombrel::AudacityGroup> left = pluginGroups(ours + "/.config/audacity/pluginregistry.cfg");
        // 2 LADSPA, 2 LV2 and 1 VST 2 effect; the instrument, the two
        // crashers and the two files that hold no plug-in as failed validations.
        QCOMPARE(reference.size(), 10);
        QCOMPARE(written.keys(), reference.keys());
        for (const QString &name : reference.keys()) {
            const ombrel::AudacityGroup &theirs = reference.value(name);
            const ombrel::AudacityGroup &mine = written.value(name);
            for (int i = 0; i < std::max(theirs.keys.size(), mine.keys.size()); ++i) {
                const auto expected = theirs.keys.value(i);
                const auto actual = mine.keys.value(i);
                QVERIFY2(actual == expected,
                         qPrintable(QStringLiteral("%1 (%2): Audacity wrote %3=%4, we %5=%6")
                                        .arg(name, theirs.value("Path"), expected.first, expected.second, actual.first,
                                             actual.second)));
            }
        }
        // Audacity left our entries as they were.
        QCOMPARE(left, written);
    }
};

QTEST_GUILESS_MAIN(TestAudacity)
#include "tst_audacity.moc"
