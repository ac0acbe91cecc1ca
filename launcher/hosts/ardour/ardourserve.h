/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/hosts/ardour/ardourentry.h"
#include "launcher/hosts/ardour/ardourplaces.h"
#include "launcher/hosts/servedlist.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ombrel {

// What an Ardour should read from our list: an entry for each plug-in of
// its folders that scanned ok, and on its blacklists each that crashed,
// hung, ran out of memory, ended the scan itself or was refused (banned),
// so that neither its start nor its "Discover" runs its own helper on
// them. Everything else in its folders is left to it.
struct ArdourWanted
{
    QMap<QString, ArdourEntry> entries;    // by file name
    QMap<QString, QStringList> blacklists; // by blacklist file name: the paths, as Ardour spells them
    int leftToArdour = 0;                  // files of its folders it scans itself (not in the list, a shell,
                                           // another word size, cannot load here, not a plug-in)
    // VST 2 plug-ins of the list it could load but does not search for
    // (~/.vst outside its plugin-path-lxvst): by the folder to name, the
    // VST 2 folder of ours holding them (else their own), their count.
    QMap<QString, int> unsearched;
};

// The wanted entries and blacklist lines of one Ardour, from the results
// that stand for their files (ServedList::standing()): each path Ardour
// finds in its folders (ardourwalk.h) is matched with the list's result
// for the same file, links resolved.
// With `checkBlacklist` (--check=blacklist), a file one of whose plug-ins
// crashed or hung while its processing was checked goes on the blacklist
// instead of getting its entries.
ArdourWanted ardourWanted(const ArdourPlaces &ardour, const QList<ScanResult> &results, bool checkBlacklist = false);

// Keeps Ardour's caches and blacklists in step with `list`: for each
// Ardour (ardourplaces.h), writes what is wanted and is not there yet,
// takes out what we wrote that is no longer wanted, leaves every file
// Ardour or the user wrote as it is (an entry of Ardour's own that Ardour
// no longer accepts, which its next scan would replace, is replaced), and
// records what we wrote (hoststep.h, hostrecord.h). With a null list, takes out all
// we wrote and nothing else. One line says which folders were served and
// what was written; each problem names the file or folder, why, and what
// was left as it was.
void keepArdourInStep(const ServedList *list, ServeReport *report);

// The same for the given Ardours and record file, at the time `now`
// (seconds since the epoch): what the tests drive.
void keepArdourInStep(const QList<ArdourPlaces> &ardours, const QList<ScanResult> &results, bool served,
                      const QString &recordFile, qint64 now, ServeReport *report, bool checkBlacklist = false);

} // namespace ombrel
