#include "vst3bundle.h"

#include <QDir>
#include <QFileInfo>

namespace ombrel {

namespace {

// Contents/<arch>-linux/*.so, or with `windows` Contents/<arch>-win/*.vst3.
QStringList binaries(const QString &bundle, bool windows = false)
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

} // namespace

BinaryFormat vst3BundleFormat(const QString &bundle)
{
    BinaryFormat bundleFormat;
    bundleFormat.container = Container::Unreadable;
    // Linux binaries where there are any; else the Windows ones.
    const QStringList linuxBinaries = binaries(bundle);
    const Container container = linuxBinaries.isEmpty() ? Container::Pe : Container::Elf;
    for (const QString &binary : linuxBinaries.isEmpty() ? binaries(bundle, true) : linuxBinaries) {
        const BinaryFormat format = readBinaryFormat(binary);
        if (format.container != container)
            continue;
        bundleFormat.container = container;
        for (const Architecture &architecture : format.architectures) {
            if (!bundleFormat.architectures.contains(architecture))
                bundleFormat.architectures << architecture;
        }
    }
    return bundleFormat;
}

QStringList vst3ScannedFiles(const QString &bundle)
{
    QStringList files = binaries(bundle) + binaries(bundle, true);
    for (const char *place : {"/Contents/Resources/moduleinfo.json", "/Contents/moduleinfo.json"}) {
        if (QFileInfo::exists(bundle + QLatin1String(place)))
            files << bundle + QLatin1String(place);
    }
    return files;
}

} // namespace ombrel
