#pragma once

#include "contract/plugindescription.h"
#include "launcher/hosts/ardour/ardourplaces.h"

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

// What a file at an entry's name is to Ardour.
enum class ArdourEntryState {
    Accepted,   // an entry for that binary, which Ardour reads instead of scanning it
    Stale,      // an entry for that binary, which Ardour no longer accepts (the binary is newer, an older
                // version of the format): Ardour would scan the plug-in again and replace it
    NotArdours, // anything else: not such XML, another binary's, not a file
};

// Judges the file at `file` for the entry `expected` (its name, binary and
// stamped file), at Ardour's `major`; *why says what makes it NotArdours.
ArdourEntryState ardourEntryState(const QString &file, const ArdourEntry &expected, const ArdourPlaces &ardour,
                                  QString *why);

// The modification time in whole seconds Ardour's rule needs for the entry:
// now, or the stamped file's + 1 s where that is later (a plug-in
// installed this very second, or with a time ahead of the clock).
qint64 ardourEntryTime(const ArdourEntry &entry, qint64 now);

} // namespace ombrel
