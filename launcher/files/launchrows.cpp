/* SPDX-License-Identifier: ISC */
#include "launcher/files/launchrows.h"

#include "launcher/wine/wineinstall.h"
#include "launcher/wine/wineroute.h"

#include "contract/installedlayout.h"

#include <algorithm>

namespace ombrel {

QList<LaunchRow> launchRows()
{
    const QString kScannerName = QString::fromLatin1(layout::kScannerName);
    QList<LaunchRow> all{{BinaryFormat(), kScannerName, {}, QString()}};
#if defined(Q_OS_LINUX)
    all << LaunchRow{{Container::Elf, {{Cpu::X86, 32, 3}}},
                     QString::fromLatin1(layout::kI386Folder) + QLatin1Char('/') + kScannerName,
                     {},
                     QStringLiteral("no 32-bit scanner installed")};
    // Windows plug-ins, by word size, through Wine's loader of that
    // size, which is started directly: the `wine` script costs more
    // than a whole scan.
    const WineInstall wine = findWine();
    for (const int bits : {64, 32}) {
        all << LaunchRow{{Container::Pe, {{Cpu::X86, bits, 0}}},
                         QStringLiteral("ombrel-winprobe%1.exe").arg(bits),
                         {wine.loaderFor(bits)},
                         QStringLiteral("no Windows scanner installed"),
                         wineMissingCause(bits),
                         QStringLiteral("win%1").arg(bits),
                         &wineRoute()};
    }
#endif
    return all;
}

const QList<const LaunchRoute *> &launchRoutes()
{
    // Made once: the cache asks for every entry it looks up.
#if defined(Q_OS_LINUX)
    static const QList<const LaunchRoute *> routes{&wineRoute()};
#else
    static const QList<const LaunchRoute *> routes;
#endif
    return routes;
}

const LaunchRoute *routeOfBinary(const QString &binary)
{
    const QList<const LaunchRoute *> &routes = launchRoutes();
    const auto owner = std::find_if(routes.begin(), routes.end(), [&binary](const LaunchRoute *route) {
        return route->ownsBinary && route->ownsBinary(binary);
    });
    return owner == routes.end() ? nullptr : *owner;
}

} // namespace ombrel
