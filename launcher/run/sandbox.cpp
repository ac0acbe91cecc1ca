/* SPDX-License-Identifier: ISC */
#include "launcher/run/sandbox.h"

#include "launcher/run/sandboxpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

namespace ombrel {

namespace {

const QStringList kNamespaces = {
    // The user namespace is asked for explicitly: --unshare-all would go
    // on without it where it is refused.
    QStringLiteral("--unshare-user"),
    QStringLiteral("--unshare-pid"),
    QStringLiteral("--unshare-net"),
    QStringLiteral("--unshare-ipc"),
    QStringLiteral("--unshare-uts"),
    QStringLiteral("--unshare-cgroup-try"),
    QStringLiteral("--disable-userns"),
    QStringLiteral("--die-with-parent"),
    QStringLiteral("--new-session"),
    // Run by root, bwrap would keep every capability inside, and with it
    // the right to open the server's memory through /proc however it is
    // protected.
    QStringLiteral("--cap-drop"),
    QStringLiteral("ALL"),
};

const char *const kSystemTops[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};

// The system's font cache, which fontconfig reads instead of every font
// file: without it each Windows scan's Wine (and a Linux plug-in that asks
// fontconfig) read them all again, a few milliseconds for the 22 fonts of
// a bare system, seconds for the thousands of a musician's desktop.
// Elsewhere than under /usr only on some systems; there read-only.
const QString kFontCache = QStringLiteral("/var/cache/fontconfig");

// What systemMounts() brings: nothing inside it is bound or linked again.
QStringList systemFolders()
{
    QStringList folders
        = {QStringLiteral("/usr"), QStringLiteral("/etc"), QStringLiteral("/proc"), QStringLiteral("/dev"), kFontCache};
    for (const char *top : kSystemTops)
        folders << QString::fromLatin1(top);
    return folders;
}

// The system, read-only: merged /usr with its links, or real folders.
QStringList systemMounts()
{
    QStringList arguments = {QStringLiteral("--ro-bind"), QStringLiteral("/usr"), QStringLiteral("/usr"),
                             QStringLiteral("--ro-bind"), QStringLiteral("/etc"), QStringLiteral("/etc")};
    for (const char *top : kSystemTops) {
        const QString path = QString::fromLatin1(top);
        const QFileInfo info(path);
        if (info.isSymLink())
            arguments << QStringLiteral("--symlink") << info.symLinkTarget() << path;
        else if (info.isDir())
            arguments << QStringLiteral("--ro-bind") << path << path;
    }
    if (QFileInfo(kFontCache).isDir())
        arguments << QStringLiteral("--ro-bind") << kFontCache << kFontCache;
    return arguments << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev")
                     << QStringLiteral("/dev");
}

QStringList keptEnvironment()
{
    // The locale sets how the scanner's lines are encoded; the sanitizer
    // options are for sanitized builds of our own.
    static const QStringList names = {
        QStringLiteral("PATH"),         QStringLiteral("LANG"),         QStringLiteral("LANGUAGE"),
        QStringLiteral("TZ"),           QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS"),
        QStringLiteral("LSAN_OPTIONS"), QStringLiteral("USER"),         QStringLiteral("LOGNAME"),
    };
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList arguments = {QStringLiteral("--clearenv")};
    for (const QString &name : environment.keys()) {
        if (names.contains(name) || name.startsWith(QLatin1String("LC_")))
            arguments << QStringLiteral("--setenv") << name << environment.value(name);
    }
    const QString home = sandboxHome();
    arguments << QStringLiteral("--setenv") << QStringLiteral("HOME") << home;
    for (const auto &[name, folder] :
         {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_CACHE_HOME", "/.cache"},
          std::pair{"XDG_DATA_HOME", "/.local/share"}, std::pair{"XDG_STATE_HOME", "/.local/state"}})
        arguments << QStringLiteral("--setenv") << QString::fromLatin1(name) << home + QLatin1String(folder);
    return arguments << QStringLiteral("--setenv") << QStringLiteral("TMPDIR") << QStringLiteral("/tmp");
}

QString readSysctl(const char *file)
{
    QFile value(QString::fromLatin1(file));
    return value.open(QIODevice::ReadOnly) ? QString::fromLatin1(value.readAll().trimmed()) : QString();
}

// Why bubblewrap could not make the namespaces, and what mends it.
QString refusalCause(const QString &said)
{
    if (readSysctl("/proc/sys/user/max_user_namespaces") == QLatin1String("0"))
        return QStringLiteral("user namespaces are turned off (user.max_user_namespaces = 0); "
                              "allow them with 'sudo sysctl -w user.max_user_namespaces=15000'");
    if (readSysctl("/proc/sys/kernel/unprivileged_userns_clone") == QLatin1String("0"))
        return QStringLiteral("unprivileged user namespaces are turned off (kernel.unprivileged_userns_clone = 0); "
                              "allow them with 'sudo sysctl -w kernel.unprivileged_userns_clone=1'");
    if (readSysctl("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == QLatin1String("1"))
        return QStringLiteral("AppArmor keeps unprivileged programs from user namespaces "
                              "(kernel.apparmor_restrict_unprivileged_userns = 1); give bwrap an AppArmor "
                              "profile that allows them (the bubblewrap package's, where it has one)");
    return QStringLiteral("bwrap could not make its namespaces (%1); in a container, allow user namespaces "
                          "in its settings")
        .arg(said.isEmpty() ? QStringLiteral("no reason given") : said);
}

} // namespace

QString sandboxHome()
{
    // The user's own home path, empty: what plug-ins expect to find,
    // without what is in it. Accounts without a real one get a made-up one.
    const QString home = QDir::homePath();
    if (home == QLatin1String("/") || !QDir::isAbsolutePath(home) || home.startsWith(QLatin1String("/usr"))
        || home.startsWith(QLatin1String("/etc")) || home.startsWith(QLatin1String("/proc"))
        || home.startsWith(QLatin1String("/dev")))
        return QStringLiteral("/home/plugin-scan");
    return QDir::cleanPath(home);
}

QStringList sandboxPrivateFolders()
{
    return {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm"), QStringLiteral("/run"),
            sandboxHome()};
}

QString readableFolderProblem(const QString &folder)
{
    // Compared as they really are: the folder, or the home, may be named through a link.
    const auto real = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    };
    const QString shown = real(folder);
    for (const QString &own : sandboxPrivateFolders()) {
        const QString mount = real(own);
        if (shown == QLatin1String("/") || shown == mount || mount.startsWith(shown + QLatin1Char('/')))
            return QStringLiteral("%1: plug-ins get an empty %2 of their own in the sandbox, which this folder "
                                  "would cover; name the folders inside it that they need")
                .arg(folder, own == sandboxHome() ? QStringLiteral("home (%1)").arg(own) : own);
    }
    return QString();
}

SandboxCheck checkSandbox()
{
    SandboxCheck check;
    check.bubblewrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    if (check.bubblewrap.isEmpty()) {
        check.problem = QStringLiteral("bubblewrap (bwrap) is not installed; install it with "
                                       "'sudo apt install bubblewrap'");
        return check;
    }
    QProcess probe;
    probe.setProgram(check.bubblewrap);
    probe.setArguments(QStringList(kNamespaces) << systemMounts() << QStringLiteral("--as-pid-1")
                                                << QStringLiteral("--") << QStringLiteral("/usr/bin/true"));
    probe.start();
    const bool ended = probe.waitForFinished(10000);
    if (ended && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
        check.available = true;
        return check;
    }
    if (!ended)
        probe.kill();
    const QString said
        = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0);
    check.problem = ended ? refusalCause(said) : QStringLiteral("bwrap did not answer within 10 seconds");
    return check;
}

QStringList sandboxArguments(const SandboxLayout &layout)
{
    QStringList arguments = kNamespaces;
    arguments << QStringLiteral("--as-pid-1") << systemMounts();
    const QStringList empty = sandboxPrivateFolders();
    for (const QString &folder : empty)
        arguments << QStringLiteral("--size") << QString::number(layout.tmpfsBytes) << QStringLiteral("--tmpfs")
                  << folder;
    // Real folders only, each once (bwrap cannot bind onto a link), after
    // the empty mounts they may lie in; a folder gone since is skipped.
    const SandboxBinds binds
        = sandboxBinds(layout.readOnly, QStringList(layout.reached) << layout.server, systemFolders(), empty);
    for (const QString &folder : binds.folders)
        arguments << QStringLiteral("--ro-bind-try") << folder << folder;
    for (const QString &folder : binds.made)
        arguments << QStringLiteral("--dir") << folder;
    if (layout.workingFolder != QLatin1String("/"))
        arguments << QStringLiteral("--dir") << layout.workingFolder;
    // Then the links that lead there, where no mount lies below them.
    for (const PathLink &link : binds.links) {
        const bool holdsMount = std::any_of(empty.begin(), empty.end(), [&link](const QString &folder) {
            return folder.startsWith(link.location + QLatin1Char('/'));
        });
        if (!holdsMount)
            arguments << QStringLiteral("--symlink") << link.target << link.location;
    }
    // After the binds, which may hold a share's folders: its own private
    // folders cover them there, its binds show again what is to be seen.
    for (const SandboxShare &share : layout.shares) {
        for (const QString &folder : share.privateFolders)
            arguments << QStringLiteral("--size") << QString::number(layout.tmpfsBytes) << QStringLiteral("--tmpfs")
                      << folder;
        for (const SandboxShare::Bind &bind : share.binds)
            arguments << (bind.required ? QStringLiteral("--ro-bind") : QStringLiteral("--ro-bind-try")) << bind.from
                      << bind.to;
    }
    arguments << QStringLiteral("--chdir") << layout.workingFolder << keptEnvironment();
    for (const SandboxShare &share : layout.shares) {
        for (const auto &setting : share.environment)
            arguments << QStringLiteral("--setenv") << setting.first << setting.second;
    }
    return arguments << QStringLiteral("--") << layout.server << sandboxHome() + QStringLiteral("/.scan-stores")
                     << QStringLiteral("--namespace-init");
}

} // namespace ombrel
