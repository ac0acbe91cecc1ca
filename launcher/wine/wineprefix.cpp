#include "launcher/wine/wineprefix.h"

#include "contract/identity.h"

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
    return {QStringLiteral("WINEDEBUG=-all"), QStringLiteral("WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d")};
}

WinePrefix prepareWinePrefix(const WineInstall &wine, const std::function<void(const QString &)> &announce)
{
    const QString user = userWinePrefix();
    if (!user.isEmpty())
        return {user, QString()};
    const QString prefix = pristineWinePrefix();
    if (isPrefix(prefix))
        return {prefix, QString()};
    const QString loader = wine.loader64.isEmpty() ? wine.loader32 : wine.loader64;
    if (loader.isEmpty())
        return {QString(), QStringLiteral("no Wine loader to make a prefix with")};
    announce(QStringLiteral("making a Wine prefix for Windows plug-ins in %1 (once; about 10-30 s)").arg(prefix));

    const QString making = prefix + QStringLiteral(".making");
    QDir(making).removeRecursively();
    QDir().mkpath(QFileInfo(prefix).absolutePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &setting : wineEnvironment())
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    environment.insert(QStringLiteral("WINEPREFIX"), making);
    environment.remove(QStringLiteral("DISPLAY"));
    if (wine.loader64.isEmpty())
        environment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win32"));
    QProcess boot;
    boot.setProcessEnvironment(environment);
    boot.setProgram(loader);
    boot.setArguments({QStringLiteral("wineboot"), QStringLiteral("--init")});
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
    if (!ended || boot.exitStatus() != QProcess::NormalExit || boot.exitCode() != 0 || !isPrefix(making)) {
        QDir(making).removeRecursively();
        return {QString(),
                QStringLiteral("cannot make a Wine prefix in %1: wineboot %2")
                    .arg(making,
                         !ended                     ? QStringLiteral("did not end")
                             : boot.exitCode() != 0 ? QStringLiteral("failed")
                                                    : QStringLiteral("left no registry"))};
    }
    if (!QDir().rename(making, prefix))
        return {QString(), QStringLiteral("cannot rename %1 to %2").arg(making, prefix)};
    return {prefix, QString()};
}

} // namespace ombrel
