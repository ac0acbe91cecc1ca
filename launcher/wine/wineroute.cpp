/* SPDX-License-Identifier: ISC */
#include "launcher/wine/wineroute.h"

#include "launcher/wine/wineinstall.h"
#include "launcher/wine/wineprefix.h"
#include "launcher/wine/winestamp.h"

#include "launcher/core/scanresult.h"

namespace ombrel {

namespace {

// Where the sandbox shows the prefix's own files, read-only, for the scan
// server to copy its registry from before each scan.
const QString kRegistrySource = QStringLiteral("/run/ombrel-wine-prefix");

// The prefix at its own path, private and empty, with drive C and the
// drive links shown read-only again over it; its registry files beside,
// at kRegistrySource, for the server to copy into the private folder
// before each scan, so nothing a plug-in writes reaches the user's prefix
// or the next scan.
SandboxShare prefixShare(const QString &prefix, const WineInstall &wine)
{
    SandboxShare share;
    share.privateFolders << prefix;
    for (const QString &folder : {QStringLiteral("/drive_c"), QStringLiteral("/dosdevices")})
        share.binds << SandboxShare::Bind{prefix + folder, prefix + folder};
    share.binds << SandboxShare::Bind{prefix, kRegistrySource, true};
    share.environment << qMakePair(QStringLiteral("WINEPREFIX"), prefix)
                      << qMakePair(QStringLiteral("OMBREL_WINE_REGISTRY"), kRegistrySource);
    for (const QString &setting : wineEnvironment())
        share.environment << qMakePair(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    // The first Wine process starts its loader again, through the
    // preloader where there is one, else as it is: a second start of the
    // same program, skipped where there is none (Wine sets this itself
    // before it starts again, and every process inherits it).
    if (!wine.preloader)
        share.environment << qMakePair(QStringLiteral("WINELOADERNOEXEC"), QStringLiteral("1"));
    return share;
}

PreparedRoute prepare(const std::function<void(const QString &)> &announce)
{
    const WineInstall wine = findWine();
    const WinePrefix prefix = prepareWinePrefix(wine, announce);
    return PreparedRoute{prefix.failure, prefix.path.isEmpty() ? SandboxShare() : prefixShare(prefix.path, wine)};
}

// A Windows program cannot die by a signal: the Windows scanner tells a
// crash by exiting with 128 + the signal a Linux scan would have died of.
int signalOf(int exitCode)
{
    return exitCode > 128 && exitCode < 128 + 32 ? exitCode - 128 : 0;
}

// Windows plug-ins installed in the user's Wine prefix, where there is one.
QStringList prefixPluginFolders()
{
    const QString prefix = userWinePrefix();
    return prefix.isEmpty() ? QStringList() : winePluginFolders(prefix);
}

} // namespace

const LaunchRoute &wineRoute()
{
    // Wine outside a sandbox would write to the user's prefix and talk to
    // the user's wineserver.
    static const LaunchRoute route{QStringLiteral("wine"),
                                   QStringLiteral("Windows plug-ins are scanned only in the sandbox"),
                                   true,
                                   QStringLiteral("Wine"),
                                   QStringLiteral("Windows scans"),
                                   prepare,
                                   wineRegistryStamp,
                                   wineRegistryPrefix,
                                   isWineRegistryFile,
                                   signalOf,
                                   prefixPluginFolders,
                                   isWindowsBinary};
    return route;
}

} // namespace ombrel
