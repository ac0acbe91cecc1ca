/* SPDX-License-Identifier: ISC */
#include "launcher/wine/wineinstall.h"

#include <QFileInfo>

namespace ombrel {

namespace {

QString executable(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

} // namespace

WineInstall findWine()
{
    QString folder = qEnvironmentVariable("OMBREL_WINE_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/usr/lib/wine");
    return {executable(folder + QStringLiteral("/wine64")), executable(folder + QStringLiteral("/wine")),
            QFileInfo::exists(folder + QStringLiteral("/wine64-preloader"))
                || QFileInfo::exists(folder + QStringLiteral("/wine-preloader"))};
}

QString wineMissingCause(int bits)
{
    // The word size always: Debian packages each apart, and one may be
    // installed while the other is missing.
    // The commands as a user pastes them: 32-bit packages need i386 added
    // to dpkg's architectures first.
    return bits == 32 ? QStringLiteral("32-bit Wine is not installed: install it with 'sudo dpkg --add-architecture "
                                       "i386 && sudo apt update && sudo apt install wine32:i386'")
                      : QStringLiteral("64-bit Wine is not installed: install it with 'sudo apt install wine64'");
}

} // namespace ombrel
