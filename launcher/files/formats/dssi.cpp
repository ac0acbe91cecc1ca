/* SPDX-License-Identifier: ISC */
#include "launcher/files/formats.h"

namespace ombrel {

PluginFormat dssiFormat()
{
    PluginFormat format;
    format.name = QStringLiteral("dssi");
    format.pathVariable = QStringLiteral("DSSI_PATH");
    // Debian's DSSI host's order, its multiarch folders before /usr/lib's.
    format.usualFolders = QStringList{QStringLiteral("~/.dssi"), QStringLiteral("/usr/local/lib/dssi")}
        + multiarchFolders("dssi", true) + QStringList{QStringLiteral("/usr/lib/dssi")};
    format.suffix = QStringLiteral(".so");
    format.entrySymbols = QList<QByteArray>{"dssi_descriptor"};
    format.supersedes = QStringLiteral("ladspa");
    return format;
}

} // namespace ombrel
