/* SPDX-License-Identifier: ISC */
#include "launcher/files/formats.h"

namespace ombrel {

PluginFormat clapFormat()
{
    PluginFormat format;
    format.name = QStringLiteral("clap");
    format.pathVariable = QStringLiteral("CLAP_PATH");
    format.usualFolders = QStringList{QStringLiteral("~/.clap"), QStringLiteral("/usr/lib/clap"),
                                      QStringLiteral("/usr/local/lib/clap")};
    format.suffix = QStringLiteral(".clap");
    format.windowsSuffix = QStringLiteral(".clap");
    format.windowsEntrySymbols = QList<QByteArray>{"clap_entry"};
    format.bridgeTargetSuffix = QStringLiteral(".clap-win");
    // The format asks hosts to search its variable's folders and then the usual ones.
    format.variableAddsToUsual = true;
    return format;
}

} // namespace ombrel
