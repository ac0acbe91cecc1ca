/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/plugindescription.h"
#include "launcher/hosts/ardour/ardourplaces.h"
#include "launcher/hosts/hoststep.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ombrel {

// One of Ardour's plug-in cache files (<cache folder>/vst/<name>), which
// Ardour reads instead of running its helper on the plug-in: its name, its
// XML and the rules by which Ardour accepts it, as Ardour 7.3's helpers
// write them (and Ardour 9 still reads them).
struct ArdourEntry
{
    QString format; // the format of the plug-in it describes: "vst2", "vst3"
    QString name;   // the file's name in the vst folder
    QString binary; // what Ardour loads, as it spells it: the VST 2 .so, the VST 3 module
    QByteArray xml; // the file's contents
    // Ardour accepts the file only when its modification time, in whole
    // seconds, is later than this file's (the plug-in's binary).
    QString stamped;
};

// The VST 2 entry of the plug-ins of the .so at `path`; false, with *why,
// where Ardour must list them itself: a shell, whose sub-plug-ins Ardour
// lists under IDs only its own loading tells.
bool ardourVst2Entry(const QString &path, const QList<PluginDescription> &plugins, const ArdourPlaces &ardour,
                     ArdourEntry *entry, QString *why);

// The VST 3 entry of the bundle at `bundle`: its module is
// <bundle>/Contents/<arch>-linux/<bundle's name without .vst3>.so.
ArdourEntry ardourVst3Entry(const QString &bundle, const QList<PluginDescription> &plugins, const ArdourPlaces &ardour);
QString ardourVst3Module(const QString &bundle, const ArdourPlaces &ardour);

// The word Ardour files a VST 2 category under ("synth" is "Instrument",
// "room effect" "RoomFx"): the description's category from the plug-in's
// own number, as Ardour's helper writes it.
QString ardourVst2Category(const QString &category);

// Judges the file at `file` for the entry `expected` (its format, binary
// and stamped file), at Ardour's `major`: Accepted, Stale (Ardour would
// scan the plug-in again and replace it: the binary is newer, an older
// version of the format) or NotTheHosts; *why says what makes it that.
HostFileState ardourEntryState(const QString &file, const ArdourEntry &expected, const ArdourPlaces &ardour,
                               QString *why);

} // namespace ombrel
