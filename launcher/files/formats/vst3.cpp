#include "launcher/files/formats.h"

#include <QDir>
#include <QFileInfo>

namespace ombrel {

namespace {

// A bundle's binaries are Contents/<arch>-linux/*.so, one per architecture.
QStringList binaries(const QString &bundle)
{
    QStringList files;
    const QDir contents(bundle + QLatin1String("/Contents"));
    const QStringList folders
        = contents.entryList({QStringLiteral("*-linux")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &folder : folders) {
        const QDir architecture(contents.filePath(folder));
        for (const QString &file : architecture.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name))
            files << architecture.filePath(file);
    }
    return files;
}

// What a bundle's scan reads: its binaries and its moduleinfo.json.
QStringList scannedFiles(const QString &bundle)
{
    QStringList files = binaries(bundle);
    for (const char *place : {"/Contents/Resources/moduleinfo.json", "/Contents/moduleinfo.json"}) {
        if (QFileInfo::exists(bundle + QLatin1String(place)))
            files << bundle + QLatin1String(place);
    }
    return files;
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
    format.bundle = true;
    format.bundleBinaries = binaries;
    format.stampedFiles = scannedFiles;
    return format;
}

} // namespace ombrel
