/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/qtractor/qtractorserve.h"

#include "launcher/hosts/servedhosts.h"

#include "contract/installedlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ombrel {

namespace {

const QString kHelperName = QStringLiteral("qtractor_plugin_scan");
const QString kPackage = QStringLiteral("ombrel-qtractor-helper");
// What our helper's --version says, and so what tells it apart from Qtractor's.
const QByteArray kOurMark = "qtractor_plugin_scan (ombrel-plugin-scanner ";

bool isOurs(const QString &helper)
{
    QFile file(helper);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read in pieces that overlap by the mark's length, so that it is found
    // across a boundary too.
    QByteArray carried;
    while (!file.atEnd()) {
        const QByteArray piece = carried + file.read(1 << 20);
        if (piece.contains(kOurMark))
            return true;
        carried = piece.right(kOurMark.size());
        if (piece.size() <= carried.size())
            break;
    }
    return false;
}

} // namespace

bool qtractorServed()
{
    QStringList hosts;
    QString error;
    return readServedHosts(&hosts, &error) && hosts.contains(QLatin1String("qtractor"));
}

QString qtractorOwnHelper(const QString &ourHelper)
{
    const QString bindir = QFileInfo(ourHelper).absolutePath();
    QStringList libdirs;
    if (layout::kLibraryArchitecture[0] != '\0')
        libdirs << QStringLiteral("../lib/") + QLatin1String(layout::kLibraryArchitecture);
    libdirs << QStringLiteral("../lib64") << QStringLiteral("../lib");
    for (const QString &libdir : libdirs) {
        const QFileInfo own(QDir(bindir).filePath(libdir + QStringLiteral("/qtractor/") + kHelperName));
        if (own.isFile() && own.isExecutable() && own.canonicalFilePath() != QFileInfo(ourHelper).canonicalFilePath())
            return own.absoluteFilePath();
    }
    return QString();
}

void handOverUnlessServed(const QString &ourHelper, char *argv[])
{
    if (qtractorServed())
        return;
    const QByteArray own = QFile::encodeName(qtractorOwnHelper(ourHelper));
    if (own.isEmpty())
        return;
    ::execv(own.constData(), argv);
    std::fprintf(stderr,
                 "qtractor_plugin_scan: cannot start Qtractor's own helper %s (%s); answering from the plug-in "
                 "list instead\n",
                 own.constData(), std::strerror(errno));
}

void keepQtractorInStep(const ServedList *list, ServeReport *report)
{
    if (!list)
        return;
    const QString qtractor = QStandardPaths::findExecutable(QStringLiteral("qtractor"));
    if (qtractor.isEmpty()) {
        report->problems << QStringLiteral("qtractor: not served: no qtractor on the PATH");
        return;
    }
    // Qtractor runs the helper beside its executable, its links resolved.
    const QString helper
        = QFileInfo(QFileInfo(qtractor).canonicalFilePath()).absolutePath() + QLatin1Char('/') + kHelperName;
    if (!isOurs(helper)) {
        report->problems << QStringLiteral("qtractor: not served yet: %1 %2; install the package %3 once "
                                           "(sudo apt install ./%3_*.deb), which puts ours there")
                                .arg(helper,
                                     QFileInfo::exists(helper) ? QStringLiteral("is not ours")
                                                               : QStringLiteral("does not exist"),
                                     kPackage);
        return;
    }
    report->lines << QStringLiteral("qtractor: served through %1, from this list (Qtractor asks again on the "
                                    "rescan in its plug-in options)")
                         .arg(helper);
}

} // namespace ombrel
