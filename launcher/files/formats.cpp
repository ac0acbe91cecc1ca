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

// Debian's multiarch folder of a format (/usr/lib/x86_64-linux-gnu/ladspa),
// for this build's own system and, where given, its companion's.
QStringList multiarchFolders(const char *format, bool withCompanion)
{
    QStringList folders;
    for (const char *architecture : {layout::kLibraryArchitecture, layout::kCompanionArchitecture}) {
        if (*architecture && (withCompanion || architecture == layout::kLibraryArchitecture))
            folders << QStringLiteral("/usr/lib/%1/%2").arg(QLatin1String(architecture), QLatin1String(format));
    }
    return folders;
}

// The names Windows plug-in files have: VST 2 DLLs, single-file VST 3
// modules, CLAP files.
bool isWindowsPluginName(const QString &path)
{
    return path.endsWith(QLatin1String(".dll")) || path.endsWith(QLatin1String(".vst3"))
        || path.endsWith(QLatin1String(".clap"));
}

} // namespace

const QList<PluginFormat> &pluginFormats()
{
    // The order of the folders is the one Debian's own hosts search: lilv's
    // for LV2, its DSSI host's for DSSI, and the same for LADSPA. The
    // companion's multiarch folder holds 32-bit libraries, which its scanner
    // loads; LV2 bundles are read as data, and a 32-bit bundle's code is no
    // use to the 64-bit hosts that read this machine's own folder.
    static const QList<PluginFormat> formats = {
        {QStringLiteral("vst2"),
         QStringLiteral("VST_PATH"),
         {QStringLiteral("~/.vst"), QStringLiteral("~/.lxvst"), QStringLiteral("/usr/lib/vst"),
          QStringLiteral("/usr/lib/lxvst"), QStringLiteral("/usr/local/lib/vst"),
          QStringLiteral("/usr/local/lib/lxvst")},
         QStringLiteral(".so"),
         false,
         {"VSTPluginMain", "main"}},
        {QStringLiteral("vst3"),
         QStringLiteral("VST3_PATH"),
         {QStringLiteral("~/.vst3"), QStringLiteral("/usr/lib/vst3"), QStringLiteral("/usr/local/lib/vst3")},
         QStringLiteral(".vst3"),
         true,
         {}},
        // The format asks hosts to search its variable's folders and then the usual ones.
        {QStringLiteral("clap"),
         QStringLiteral("CLAP_PATH"),
         {QStringLiteral("~/.clap"), QStringLiteral("/usr/lib/clap"), QStringLiteral("/usr/local/lib/clap")},
         QStringLiteral(".clap"),
         false,
         {},
         true},
        {QStringLiteral("ladspa"),
         QStringLiteral("LADSPA_PATH"),
         QStringList{QStringLiteral("~/.ladspa"), QStringLiteral("/usr/local/lib/ladspa")}
             + multiarchFolders("ladspa", true) + QStringList{QStringLiteral("/usr/lib/ladspa")},
         QStringLiteral(".so"),
         false,
         {"ladspa_descriptor"}},
        {QStringLiteral("dssi"),
         QStringLiteral("DSSI_PATH"),
         QStringList{QStringLiteral("~/.dssi"), QStringLiteral("/usr/local/lib/dssi")} + multiarchFolders("dssi", true)
             + QStringList{QStringLiteral("/usr/lib/dssi")},
         QStringLiteral(".so"),
         false,
         {"dssi_descriptor"},
         false,
         QString(),
         QStringLiteral("ladspa")},
        {QStringLiteral("lv2"),
         QStringLiteral("LV2_PATH"),
         QStringList{QStringLiteral("~/.lv2")} + multiarchFolders("lv2", false)
             + QStringList{QStringLiteral("/usr/lib/lv2"), QStringLiteral("/usr/local/lib/lv2")},
         QStringLiteral(".lv2"),
         true,
         {},
         false,
         QStringLiteral("manifest.ttl")},
    };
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
            return peFormats(exports.names, wanted);
    }
    QStringList bySuffix;
    QList<QByteArray> symbols;
    for (const PluginFormat &format : pluginFormats()) {
        const bool marked = isFolder && !format.bundleMarker.isEmpty()
            && QFileInfo(path + QLatin1Char('/') + format.bundleMarker).isFile();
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
    // Exporting none: VST 2 folders keep reporting such files, as the
    // helper hosts start always did (its entry point may come from a library
    // it loads); elsewhere only a file whose exports cannot be read is
    // scanned, and its format's scan says why it is none.
    for (const QString &name : bySuffix) {
        if (placedIn.isEmpty()
            || (placedIn.contains(name) && (name == QLatin1String("vst2") || read == ElfEntryPoints::Unknown)))
            return {name};
    }
    return {};
}

bool isBundleFolder(const QString &path)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (isBundleName(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)))
        return true;
    for (const PluginFormat &format : pluginFormats()) {
        if (!format.bundleMarker.isEmpty() && QFileInfo(path + QLatin1Char('/') + format.bundleMarker).isFile())
            return true;
    }
    return false;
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
