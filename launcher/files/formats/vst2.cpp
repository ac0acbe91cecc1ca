/* SPDX-License-Identifier: ISC */
#include "launcher/files/binaryformat.h"
#include "launcher/files/elfexports.h"
#include "launcher/files/formats.h"

namespace ombrel {

namespace {

const QList<QByteArray> kEntrySymbols = {"VSTPluginMain", "main"};

QString notAPluginCause(const QString &path)
{
    const QString cause = notALibraryCause(path);
    if (!cause.isEmpty() || readBinaryFormat(path).container != Container::Elf)
        return cause;
    QList<QByteArray> found;
    if (elfExports(path, kEntrySymbols, &found) == ElfEntryPoints::NotExported)
        return QStringLiteral("no VST 2 entry point: probably a library plug-ins load");
    return QString();
}

} // namespace

PluginFormat vst2Format()
{
    PluginFormat format;
    format.name = QStringLiteral("vst2");
    format.pathVariable = QStringLiteral("VST_PATH");
    format.usualFolders = QStringList{
        QStringLiteral("~/.vst"),         QStringLiteral("~/.lxvst"),           QStringLiteral("/usr/lib/vst"),
        QStringLiteral("/usr/lib/lxvst"), QStringLiteral("/usr/local/lib/vst"), QStringLiteral("/usr/local/lib/lxvst")};
    format.suffix = QStringLiteral(".so");
    format.entrySymbols = kEntrySymbols;
    format.windowsSuffix = QStringLiteral(".dll");
    format.windowsEntrySymbols = kEntrySymbols;
    format.bridgeTargetSuffix = QStringLiteral(".dll");
    // Its folders have always reported such libraries, as the scanner hosts
    // start does: the entry point may come from a library it loads.
    format.keepsLibrariesWithoutEntry = true;
    // The scanner's own format: its scan says what any file is not.
    format.takesUnknownFiles = true;
    format.notAPluginCause = notAPluginCause;
    return format;
}

} // namespace ombrel
