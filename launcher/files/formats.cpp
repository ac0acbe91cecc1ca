/* SPDX-License-Identifier: ISC */
#include "launcher/files/formats.h"

#include "contract/installedlayout.h"
#include "launcher/files/elfexports.h"
#include "launcher/files/peexports.h"

#include <QDir>
#include <QFileInfo>

namespace ombrel {

namespace {

// A name that is the suffix alone is no candidate: `~/.lv2` is the folder
// that holds LV2 bundles, not one of them. A folder given as `x.lv2/` is
// still x.lv2.
bool hasSuffix(QString path, const QString &suffix)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int name = path.lastIndexOf(QLatin1Char('/')) + 1;
    return path.size() - name > suffix.size() && path.endsWith(suffix);
}

} // namespace

// The rows, each in formats/<name>.cpp.
PluginFormat vst2Format();
PluginFormat vst3Format();
PluginFormat clapFormat();
PluginFormat ladspaFormat();
PluginFormat dssiFormat();
PluginFormat lv2Format();

QStringList multiarchFolders(const char *format, bool withCompanion)
{
    QStringList folders;
    for (const char *architecture : {layout::kLibraryArchitecture, layout::kCompanionArchitecture}) {
        if (*architecture && (withCompanion || architecture == layout::kLibraryArchitecture))
            folders << QStringLiteral("/usr/lib/%1/%2").arg(QLatin1String(architecture), QLatin1String(format));
    }
    return folders;
}

const QList<PluginFormat> &pluginFormats()
{
    // In contract/formatnames.h's order (tests/formats checks it).
    static const QList<PluginFormat> formats
        = {vst2Format(), vst3Format(), clapFormat(), ladspaFormat(), dssiFormat(), lv2Format()};
    return formats;
}

const PluginFormat *findFormat(const QString &name)
{
    for (const PluginFormat &format : pluginFormats()) {
        if (format.name == name)
            return &format;
    }
    return nullptr;
}

QStringList formatFolders(const PluginFormat &format, bool existingOnly)
{
    const QString fromEnvironment = qEnvironmentVariable(format.pathVariable.toLatin1().constData());
    QStringList folders = fromEnvironment.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (folders.isEmpty() || format.variableAddsToUsual) {
        for (const QString &folder : format.usualFolders)
            folders << (folder.startsWith(QLatin1String("~/")) ? QDir::homePath() + folder.mid(1) : folder);
    }
    if (!existingOnly)
        return folders;
    // Folders that do not exist are simply not there to scan; they are not
    // missing plug-ins.
    QStringList existing;
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir())
            existing << folder;
    }
    return existing;
}

QList<QStringList> formatsPlacing(const QStringList &paths)
{
    struct Place
    {
        QString folder;
        QString format;
    };
    QList<Place> places;
    for (const PluginFormat &format : pluginFormats()) {
        for (const QString &folder : formatFolders(format, false)) {
            const QString real = QFileInfo(folder).canonicalFilePath();
            places.append({QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), format.name});
            if (!real.isEmpty())
                places.append({real, format.name});
        }
    }
    const auto holds = [](const QString &folder, const QString &file) {
        return file.size() > folder.size() && file.startsWith(folder)
            && (folder.endsWith(QLatin1Char('/')) || file.at(folder.size()) == QLatin1Char('/'));
    };
    QList<QStringList> placing;
    for (const QString &path : paths) {
        const QString asFound = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const QString resolved = QFileInfo(path).canonicalFilePath();
        QStringList formats;
        for (const Place &place : places) {
            if (!formats.contains(place.format) && (holds(place.folder, asFound) || holds(place.folder, resolved)))
                formats << place.format;
        }
        placing << formats;
    }
    return placing;
}

QStringList formatsOf(const QString &path, bool isFolder, const QStringList &wanted, const QStringList &placedIn)
{
    // A Windows library says by its exports which formats it holds,
    // whichever of their suffixes it has.
    if (!isFolder && isWindowsPluginName(path)) {
        const PeExports exports = readPeExports(path);
        if (exports.read)
            return windowsFormatsOf(exports.names, wanted);
    }
    QStringList bySuffix;
    QList<QByteArray> symbols;
    for (const PluginFormat &format : pluginFormats()) {
        const bool marked = isFolder && format.claimsFolder && format.claimsFolder(path);
        if (wanted.contains(format.name) && format.bundle == isFolder && (hasSuffix(path, format.suffix) || marked)) {
            bySuffix << format.name;
            symbols << format.entrySymbols;
        }
    }
    if (symbols.isEmpty())
        return bySuffix;
    // A shared suffix: the library says which formats it carries.
    QList<QByteArray> found;
    const ElfEntryPoints read = elfExports(path, symbols, &found);
    QStringList formats;
    for (const QString &name : bySuffix) {
        for (const QByteArray &symbol : findFormat(name)->entrySymbols) {
            if (found.contains(symbol) && !formats.contains(name))
                formats << name;
        }
    }
    for (const QString &name : bySuffix) {
        if (formats.contains(name))
            formats.removeAll(findFormat(name)->supersedes);
    }
    if (!formats.isEmpty())
        return formats;
    // Exporting none: the folders of a format that keeps such libraries
    // report them; elsewhere only a file whose exports cannot be read is
    // scanned, and its format's scan says why it is none.
    for (const QString &name : bySuffix) {
        if (placedIn.isEmpty()
            || (placedIn.contains(name)
                && (findFormat(name)->keepsLibrariesWithoutEntry || read == ElfEntryPoints::Unknown)))
            return {name};
    }
    return {};
}

bool isWindowsPluginName(const QString &name)
{
    for (const PluginFormat &format : pluginFormats()) {
        if (!format.windowsSuffix.isEmpty() && hasSuffix(name, format.windowsSuffix))
            return true;
    }
    return false;
}

QStringList windowsFormatsOf(const QList<QByteArray> &exports, const QStringList &wanted)
{
    const QList<QByteArray> plain = plainExportNames(exports);
    QStringList formats;
    for (const PluginFormat &format : pluginFormats()) {
        for (const QByteArray &symbol : format.windowsEntrySymbols) {
            if (wanted.contains(format.name) && !formats.contains(format.name) && plain.contains(symbol))
                formats << format.name;
        }
    }
    return formats;
}

bool isBundleFolder(const QString &path)
{
    return bundleFormatOf(path) != nullptr;
}

const PluginFormat *bundleFormatOf(const QString &folder)
{
    for (const PluginFormat &format : pluginFormats()) {
        if (format.bundle && hasSuffix(folder, format.suffix))
            return &format;
    }
    for (const PluginFormat &format : pluginFormats()) {
        if (format.claimsFolder && format.claimsFolder(folder))
            return &format;
    }
    return nullptr;
}

bool isBundleName(const QString &name)
{
    for (const PluginFormat &format : pluginFormats()) {
        if (format.bundle && hasSuffix(name, format.suffix))
            return true;
    }
    return false;
}

} // namespace ombrel
