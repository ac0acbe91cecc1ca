/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/audacity/audacityplaces.h"

#include <QDir>
#include <QFileInfo>

namespace ombrel {

AudacityPlaces audacityPlaces(const QProcessEnvironment &environment)
{
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = home + QStringLiteral("/.config");
    AudacityPlaces places;
    // Audacity keeps using the folder of its older versions where it exists.
    const QString older = home + QStringLiteral("/.audacity-data");
    places.registry = (QFileInfo(older).isDir() ? older : config + QStringLiteral("/audacity"))
        + QStringLiteral("/pluginregistry.cfg");
    int count = 0;
    const AudacityFormat *rows = audacityFormats(&count);
    for (int i = 0; i < count; ++i) {
        const AudacityFormat &row = rows[i];
        QStringList folders;
        for (const QString &folder :
             environment.value(QLatin1String(row.variable)).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            folders << QDir::cleanPath(folder);
        for (const char *folder : row.folders) {
            if (!folder)
                continue;
            const QString text = QString::fromUtf8(folder);
            folders << (text.startsWith(QLatin1String("~/")) ? home + text.mid(1) : text);
        }
        folders.removeDuplicates();
        places.folders.append({&row, folders});
    }
    return places;
}

const AudacityFormat *audacityFormatFor(const AudacityPlaces &places, const QString &format, const QString &path)
{
    for (const AudacityPlaces::Folders &folders : places.folders) {
        if (format != QLatin1String(folders.format->format))
            continue;
        for (const QString &folder : folders.folders) {
            if (path.startsWith(folder + QLatin1Char('/')))
                return folders.format;
        }
    }
    return nullptr;
}

} // namespace ombrel
