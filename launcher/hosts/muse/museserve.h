/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/hosts/muse/museentry.h"
#include "launcher/hosts/muse/museplaces.h"
#include "launcher/hosts/servedlist.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// What MusE's six cache files should hold so that its start runs its
// helper on no file: for each file its walk finds, in its order, the
// entries of MusE's own (or ours of an earlier step) that still hold for
// the file (its time unchanged to the millisecond), else those our list
// gives. MusE scans every file again when a single one is left out, so a
// file neither gives is named in `uncovered`, and then nothing is written.
struct MuseWanted
{
    QList<MuseEntry> caches[kMuseCacheCount]; // by MuseCache
    int kept = 0;                             // files whose cached entries still hold
    int described = 0;                        // files described from our list
    int withoutPlugin = 0;                    // of those, files MusE is told hold no plug-in it can load
    int byItsHelper = 0;                      // files of MusE's own described by its helper
    QStringList uncovered;                    // files of its walk none has, each with why
};

// Describes a file of MusE's own as its helper does (museownhelper.h);
// false, with why, where it cannot.
using MuseOwnDescriber = std::function<bool(const QString &file, QList<MuseEntry> *entries, QString *why)>;

// `walk` as museWalk() gives it; `cached` the entries of MusE's current
// files (any cache), `results` those of the list that stand for their
// files; `own` (if any) describes a file of MusE's own folders that
// neither holds. Times are read from the files now.
MuseWanted museWanted(const QStringList &walk, const QList<MuseEntry> &cached, const QList<ScanResult> &results,
                      const MuseOwnDescriber &own = MuseOwnDescriber());

// A file's modification time in milliseconds as MusE compares it (links
// followed); -1 where it cannot be read.
qint64 museFileTime(const QString &file);

// Keeps the caches of the user's MusE in step with `list` through the
// step of launcher/hosts/ (hoststep.h): its six files written whole, each
// atomically, where what is wanted differs from what is there (a cache of
// MusE's own is replaced, its entries that still hold kept in ours), and
// recorded; nothing wanted while a file of its walk is in neither, since
// MusE would scan them all again. With a null list (MusE not served), each
// file of ours that MusE has not rewritten since is removed, so that its
// next start scans every plug-in itself. Lines say what was done; each
// problem names the file or folder and why.
void keepMuseInStep(const ServedList *list, ServeReport *report);

// The same for the given places and record file, at the time `now`
// (seconds since the epoch): what the tests drive.
void keepMuseInStep(const MusePlaces &places, const QList<ScanResult> &results, bool served, const QString &recordFile,
                    qint64 now, ServeReport *report);

} // namespace ombrel
