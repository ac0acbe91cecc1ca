/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

namespace ombrel {

// Wine as installed on this machine: the loaders that run a Windows
// program of each word size. The loader is started directly, not through
// the `wine` script, which costs more than a whole scan.
struct WineInstall
{
    QString loader64; // /usr/lib/wine/wine64 (package wine64); empty when absent
    QString loader32; // /usr/lib/wine/wine (package wine32:i386); empty when absent
    // A preloader beside either loader (wine64-preloader, wine-preloader),
    // which the first Wine process starts itself again through; Debian
    // ships none.
    bool preloader = false;

    // The loader for a Windows program of this word size; empty when absent.
    QString loaderFor(int bits) const { return bits == 32 ? loader32 : loader64; }
};

// Looks in OMBREL_WINE_DIR where it is set (for tests and unusual
// installs), else in Debian's /usr/lib/wine.
WineInstall findWine();

// Why a Windows file of this word size is not scanned when its loader is
// absent: "64-bit Wine is not installed: install the wine64 package".
QString wineMissingCause(int bits);

} // namespace ombrel
