/* SPDX-License-Identifier: ISC */
#include "launcher/files/formats.h"

#include "launcher/files/binaryformat.h"

#include <QFileInfo>

namespace ombrel {

namespace {

// Debian installs bundles named b_synth: the manifest makes the bundle.
bool holdsManifest(const QString &folder)
{
    return QFileInfo(folder + QLatin1String("/manifest.ttl")).isFile();
}

// Another system's binary (DPF builds LV2 bundles for Windows too): read
// as data, its plug-ins are listed, but no Linux host loads them.
QString binaryCannotLoad(const QString &binary)
{
    const BinaryFormat format = readBinaryFormat(binary);
    if (format.container != Container::Pe && format.container != Container::MachO)
        return QString();
    return QStringLiteral("built for %1, which no Linux host loads").arg(describe(format));
}

} // namespace

PluginFormat lv2Format()
{
    PluginFormat format;
    format.name = QStringLiteral("lv2");
    format.pathVariable = QStringLiteral("LV2_PATH");
    // lilv's order. Bundles are read as data, and a 32-bit bundle's code is
    // no use to the 64-bit hosts that read this machine's own folder: no
    // companion's multiarch folder.
    format.usualFolders = QStringList{QStringLiteral("~/.lv2")} + multiarchFolders("lv2", false)
        + QStringList{QStringLiteral("/usr/lib/lv2"), QStringLiteral("/usr/local/lib/lv2")};
    format.suffix = QStringLiteral(".lv2");
    format.bundle = true;
    format.claimsFolder = holdsManifest;
    format.binaryCannotLoad = binaryCannotLoad;
    return format;
}

} // namespace ombrel
