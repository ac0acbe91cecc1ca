/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/muse/museplaces.h"

#include "launcher/cache/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

namespace ombrel {

namespace {

// How deep below a folder MusE looks.
constexpr int kDepth = 10;

QStringList split(const QString &value)
{
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// A built-in list: `homeNames` under the home, then `system` as given.
QStringList builtIn(const QString &home, const QStringList &homeNames, const QStringList &system)
{
    QStringList folders;
    for (const QString &name : homeNames)
        folders << home + QLatin1Char('/') + name;
    return folders + system;
}

void walkFolder(const QString &folder, int depth, QStringList *files, QSet<QString> *seen)
{
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            if (depth < kDepth)
                walkFolder(entry.filePath(), depth + 1, files, seen);
        } else if (entry.fileName().endsWith(QLatin1String(".so")) && !seen->contains(entry.filePath())) {
            seen->insert(entry.filePath());
            *files << entry.filePath();
        }
    }
}

} // namespace

bool museConfiguredFolders(const QByteArray &config, const QString &element, QStringList *folders)
{
    QXmlStreamReader reader(config);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element) {
            *folders = split(reader.readElementText());
            return !reader.hasError();
        }
    }
    return false;
}

QStringList MusePlaces::folders() const
{
    return dssiFolders + ladspaFolders + vstFolders + messFolders;
}

MusePlaces musePlaces(const QProcessEnvironment &environment)
{
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    MusePlaces places;
    const QString cache = environment.value(QStringLiteral("XDG_CACHE_HOME"));
    places.folder = (cache.isEmpty() ? home + QStringLiteral("/.cache") : cache) + QStringLiteral("/MusE/MusE/scanner");

    const auto system = [](const char *name) {
        const QString format = QLatin1String(name);
        return QStringList{QStringLiteral("/usr/local/lib64/") + format, QStringLiteral("/usr/local/lib/") + format,
                           QStringLiteral("/usr/lib64/") + format, QStringLiteral("/usr/lib/") + format};
    };
    const QString ladspa = environment.value(QStringLiteral("LADSPA_PATH"));
    places.ladspaFolders = QStringList{QStringLiteral("/usr/lib/muse/plugins")}
        + (ladspa.isEmpty() ? builtIn(home, {QStringLiteral("ladspa"), QStringLiteral(".ladspa")}, system("ladspa"))
                            : split(ladspa));
    const QString dssi = environment.value(QStringLiteral("DSSI_PATH"));
    places.dssiFolders = dssi.isEmpty()
        ? builtIn(home, {QStringLiteral("dssi"), QStringLiteral(".dssi")}, system("dssi"))
        : split(dssi);
    QString vst = environment.value(QStringLiteral("LXVST_PATH"));
    if (vst.isEmpty())
        vst = environment.value(QStringLiteral("VST_PATH"));
    if (vst.isEmpty()) {
        QStringList folders;
        for (const QString &prefix : {QStringLiteral("/usr/local/lib64/"), QStringLiteral("/usr/local/lib/"),
                                      QStringLiteral("/usr/lib64/"), QStringLiteral("/usr/lib/")})
            folders << prefix + QStringLiteral("vst") << prefix + QStringLiteral("lxvst");
        places.vstFolders = builtIn(
            home, {QStringLiteral("vst"), QStringLiteral("lxvst"), QStringLiteral(".vst"), QStringLiteral(".lxvst")},
            folders);
    } else {
        places.vstFolders = split(vst);
    }
    const QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    QByteArray config;
    QString error;
    const QString configFile = (configHome.isEmpty() ? home + QStringLiteral("/.config") : configHome)
        + QStringLiteral("/MusE/MusE/MusE-seq.cfg");
    // A file that cannot be read leaves MusE to its variables as well; only
    // a regular file is read (a FIFO there would block the read for good).
    if (QFileInfo(configFile).isFile())
        readWholeFile(configFile, &config, &error);
    QStringList configured;
    if (museConfiguredFolders(config, QStringLiteral("pluginLadspaPathList"), &configured))
        places.ladspaFolders = QStringList{QStringLiteral("/usr/lib/muse/plugins")} + configured;
    if (museConfiguredFolders(config, QStringLiteral("pluginDssiPathList"), &configured))
        places.dssiFolders = configured;
    if (museConfiguredFolders(config, QStringLiteral("pluginLinuxVstPathList"), &configured))
        places.vstFolders = configured;
    places.messFolders
        = split(environment.value(QStringLiteral("MESS_PATH"))) + QStringList{QStringLiteral("/usr/lib/muse/synthi")};
    return places;
}

QStringList museWalk(const MusePlaces &places)
{
    QStringList files;
    QSet<QString> seen;
    for (const QString &folder : places.folders())
        walkFolder(folder, 0, &files, &seen);
    return files;
}

} // namespace ombrel
