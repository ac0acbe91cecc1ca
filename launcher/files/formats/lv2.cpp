#include "launcher/files/formats.h"

#include <QFileInfo>

namespace ombrel {

namespace {

// Debian installs bundles named b_synth: the manifest makes the bundle.
bool holdsManifest(const QString &folder)
{
    return QFileInfo(folder + QLatin1String("/manifest.ttl")).isFile();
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
    return format;
}

} // namespace ombrel
