/* SPDX-License-Identifier: ISC */
#include "scanserver/wine/wineview.h"

#include "scanserver/wine/bootregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray refreshWineView()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    const QString source = qEnvironmentVariable("OMBREL_WINE_REGISTRY");
    if (prefix.isEmpty() || source.isEmpty())
        return "no Wine prefix to scan against (ombrel-scan said why before the scans)";
    // What an earlier scan left beside the registry files goes; drive C
    // and the drive links are read-only mounts of the user's.
    for (const QFileInfo &entry :
         QDir(prefix).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String("drive_c") || entry.fileName() == QLatin1String("dosdevices"))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    for (const char *name : {"system.reg", "user.reg", "userdef.reg"}) {
        const QString from = source + QLatin1Char('/') + QLatin1String(name);
        const QString to = prefix + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(to);
        if (!QFile::exists(from))
            continue;
        if (qstrcmp(name, "system.reg") != 0) {
            if (!QFile::copy(from, to))
                return "cannot copy the Wine registry file " + QFile::encodeName(from);
            continue;
        }
        // What the boot starts is set there (bootregistry.h).
        QFile in(from);
        QFile out(to);
        if (!in.open(QIODevice::ReadOnly))
            return "cannot read the Wine registry file " + QFile::encodeName(from);
        const QByteArray registry = bootRegistry(in.readAll());
        if (!out.open(QIODevice::WriteOnly) || out.write(registry) != registry.size() || !out.flush())
            return "cannot write the Wine registry file " + QFile::encodeName(to);
    }
    // The prefix is never updated here: that would take longer than a scan
    // and write everywhere.
    QFile timestamp(prefix + QStringLiteral("/.update-timestamp"));
    if (!timestamp.open(QIODevice::WriteOnly | QIODevice::Truncate) || timestamp.write("disable\n") != 8)
        return "cannot write to the private Wine prefix " + QFile::encodeName(prefix);
    return QByteArray();
}
