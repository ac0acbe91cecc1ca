/* SPDX-License-Identifier: ISC */
#include "launcher/files/formats.h"

namespace ombrel {

PluginFormat ladspaFormat()
{
    PluginFormat format;
    format.name = QStringLiteral("ladspa");
    format.pathVariable = QStringLiteral("LADSPA_PATH");
    // Debian's own hosts' order, its multiarch folders before /usr/lib's.
    format.usualFolders = QStringList{QStringLiteral("~/.ladspa"), QStringLiteral("/usr/local/lib/ladspa")}
        + multiarchFolders("ladspa", true) + QStringList{QStringLiteral("/usr/lib/ladspa")};
    format.suffix = QStringLiteral(".so");
    format.entrySymbols = QList<QByteArray>{"ladspa_descriptor"};
    return format;
}

} // namespace ombrel
