/* SPDX-License-Identifier: ISC */
#include "launcher/files/formats.h"

#include <QDir>
#include <QFileInfo>

namespace ombrel {

namespace {

// Contents/<arch>-linux/*.so, or with `windows` Contents/<arch>-win/*.vst3.
QStringList binaries(const QString &bundle, bool windows)
{
    QStringList files;
    const QDir contents(bundle + QLatin1String("/Contents"));
    const QStringList folders = contents.entryList({windows ? QStringLiteral("*-win") : QStringLiteral("*-linux")},
                                                   QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &folder : folders) {
        const QDir architecture(contents.filePath(folder));
        const QString name = windows ? QStringLiteral("*.vst3") : QStringLiteral("*.so");
        for (const QString &file : architecture.entryList({name}, QDir::Files, QDir::Name))
            files << architecture.filePath(file);
    }
    return files;
}

// The binaries whose headers pick the scanner: the Linux ones where there
// are any (a bridge's bundle holds both), else the Windows ones.
QStringList scannerBinaries(const QString &bundle)
{
    const QStringList own = binaries(bundle, false);
    return own.isEmpty() ? binaries(bundle, true) : own;
}

// What a bundle's scan reads: its binaries of both systems and its moduleinfo.json.
QStringList scannedFiles(const QString &bundle)
{
    QStringList files = binaries(bundle, false) + binaries(bundle, true);
    for (const char *place : {"/Contents/Resources/moduleinfo.json", "/Contents/moduleinfo.json"}) {
        if (QFileInfo::exists(bundle + QLatin1String(place)))
            files << bundle + QLatin1String(place);
    }
    return files;
}

// A bridge's bundle holds Linux binaries and, beside them, links to the
// Windows module: the 64-bit one where both word sizes are there (a link
// whose file is gone too, System: the bridge is told missing). The
// Windows folders are looked for first: most bundles have none.
QString bridgeTarget(const QString &bundle)
{
    for (const char *architecture : {"x86_64-win", "x86-win"}) {
        const QDir folder(bundle + QLatin1String("/Contents/") + QLatin1String(architecture));
        if (!folder.exists())
            continue;
        const QStringList modules
            = folder.entryList({QStringLiteral("*.vst3")}, QDir::Files | QDir::System, QDir::Name);
        if (!modules.isEmpty())
            return binaries(bundle, false).isEmpty() ? QString() : folder.filePath(modules.first());
    }
    return QString();
}

} // namespace

PluginFormat vst3Format()
{
    PluginFormat format;
    format.name = QStringLiteral("vst3");
    format.pathVariable = QStringLiteral("VST3_PATH");
    format.usualFolders = QStringList{QStringLiteral("~/.vst3"), QStringLiteral("/usr/lib/vst3"),
                                      QStringLiteral("/usr/local/lib/vst3")};
    format.suffix = QStringLiteral(".vst3");
    // Besides bundles with Contents/<arch>-win binaries, a single-file module.
    format.windowsSuffix = QStringLiteral(".vst3");
    format.windowsEntrySymbols = QList<QByteArray>{"GetPluginFactory"};
    format.bundle = true;
    format.bundleBinaries = scannerBinaries;
    format.stampedFiles = scannedFiles;
    format.bundleBridgeTarget = bridgeTarget;
    return format;
}

} // namespace ombrel
