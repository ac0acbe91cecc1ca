/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/audacity/audacityformats.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ombrel {

// Where one Audacity keeps its plug-in registry and looks for plug-ins.
struct AudacityPlaces
{
    QString registry; // ${XDG_CONFIG_HOME:-~/.config}/audacity/pluginregistry.cfg, or in
                      // ~/.audacity-data where that folder exists
    struct Folders
    {
        const AudacityFormat *format;
        QStringList folders; // its variable's folders, then the ones it adds
    };
    QList<Folders> folders;
};

// The places of the Audacity of this environment's user.
AudacityPlaces audacityPlaces(const QProcessEnvironment &environment);

// The format row whose folders hold `path` (at any depth), for a result of
// `format`; null where Audacity does not look there.
const AudacityFormat *audacityFormatFor(const AudacityPlaces &places, const QString &format, const QString &path);

} // namespace ombrel
