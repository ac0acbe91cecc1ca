/* SPDX-License-Identifier: ISC */
#include "launcher/wine/wineprefix.h"

#include "contract/identity.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace ombrel {

namespace {

bool isPrefix(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/system.reg")).isFile();
}

// A new prefix takes 8-30 s; past this something is wrong.
constexpr int kPrefixTimeLimitMs = 180000;

} // namespace

QString userWinePrefix()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    prefix = QDir::cleanPath(QFileInfo(prefix).absoluteFilePath());
    return isPrefix(prefix) ? prefix : QString();
}

QStringList winePluginFolders(const QString &prefix)
{
    static const char *const kInside[] = {
        "Common Files/VST3", "Common Files/CLAP", "Steinberg/VstPlugins", "VstPlugins", "Common Files/VST2",
    };
    QStringList folders;
    for (const char *programs : {"Program Files", "Program Files (x86)"}) {
        for (const char *inside : kInside)
            folders << QStringLiteral("%1/drive_c/%2/%3").arg(prefix, QLatin1String(programs), QLatin1String(inside));
    }
    return folders;
}

QString pristineWinePrefix()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + storeOrganizationName() + QStringLiteral("/wine-prefix");
}

QStringList wineEnvironment()
{
    // winedbg off: a crash ends the process instead of opening a dialog.
    return {QStringLiteral("WINEDEBUG=-all"),
            QStringLiteral("WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d")};
}

namespace {

// Runs `wineboot <argument>` on `prefix` and waits for its wineserver to
// write the registry back; empty on success, else why not.
QString runWineboot(const WineInstall &wine, const QString &prefix, const QString &argument)
{
    const QString loader = wine.loader64.isEmpty() ? wine.loader32 : wine.loader64;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &setting : wineEnvironment())
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    environment.remove(QStringLiteral("DISPLAY"));
    if (wine.loader64.isEmpty())
        environment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win32"));
    QProcess boot;
    boot.setProcessEnvironment(environment);
    boot.setProgram(loader);
    boot.setArguments({QStringLiteral("wineboot"), argument});
    boot.setStandardOutputFile(QProcess::nullDevice());
    boot.setStandardErrorFile(QProcess::nullDevice());
    boot.start();
    const bool ended = boot.waitForFinished(kPrefixTimeLimitMs);
    if (!ended) {
        boot.kill();
        boot.waitForFinished(-1);
    }
    // Its wineserver writes the registry files as it ends.
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(QFileInfo(loader).absolutePath() + QStringLiteral("/wineserver"), {QStringLiteral("-w")});
    server.waitForFinished(30000);
    if (!ended)
        return QStringLiteral("wineboot did not end");
    if (boot.exitStatus() != QProcess::NormalExit || boot.exitCode() != 0)
        return QStringLiteral("wineboot failed");
    return isPrefix(prefix) ? QString() : QStringLiteral("wineboot left no registry");
}

// Whether Wine would update the prefix at its next start (it was made by
// another Wine version): the prefix's .update-timestamp against the time
// of the installed wine.inf, as Wine compares them. Never inside a scan:
// the sandbox turns the update off.
bool outOfDate(const WineInstall &wine, const QString &prefix)
{
    const QString loader = wine.loader64.isEmpty() ? wine.loader32 : wine.loader64;
    const QFileInfo inf(QFileInfo(loader).absolutePath() + QStringLiteral("/../../share/wine/wine.inf"));
    QFile stamp(prefix + QStringLiteral("/.update-timestamp"));
    if (!inf.exists() || !stamp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray recorded = stamp.readAll().trimmed();
    return recorded != "disable" && recorded != QByteArray::number(inf.lastModified().toSecsSinceEpoch());
}

} // namespace

WinePrefix prepareWinePrefix(const WineInstall &wine, const std::function<void(const QString &)> &announce)
{
    const QString user = userWinePrefix();
    if (!user.isEmpty())
        return {user, QString()};
    const QString prefix = pristineWinePrefix();
    const bool made = isPrefix(prefix);
    if (made && !outOfDate(wine, prefix))
        return {prefix, QString()};
    if (wine.loader64.isEmpty() && wine.loader32.isEmpty())
        return {QString(), QStringLiteral("no Wine loader to make a prefix with")};
    if (made) {
        // Ours, so updated here, once, rather than left a version behind.
        announce(QStringLiteral("updating the Wine prefix for Windows plug-ins in %1 after a Wine upgrade "
                                "(once; about 10-20 s)")
                     .arg(prefix));
        const QString failure = runWineboot(wine, prefix, QStringLiteral("--update"));
        return {prefix,
                failure.isEmpty() ? QString()
                                  : QStringLiteral("cannot update the Wine prefix in %1: %2").arg(prefix, failure)};
    }
    announce(QStringLiteral("making a Wine prefix for Windows plug-ins in %1 (once; about 10-30 s)").arg(prefix));
    const QString making = prefix + QStringLiteral(".making");
    QDir(making).removeRecursively();
    QDir().mkpath(QFileInfo(prefix).absolutePath());
    const QString failure = runWineboot(wine, making, QStringLiteral("--init"));
    if (!failure.isEmpty()) {
        QDir(making).removeRecursively();
        return {QString(), QStringLiteral("cannot make a Wine prefix in %1: %2").arg(making, failure)};
    }
    if (!QDir().rename(making, prefix))
        return {QString(), QStringLiteral("cannot rename %1 to %2").arg(making, prefix)};
    return {prefix, QString()};
}

} // namespace ombrel
