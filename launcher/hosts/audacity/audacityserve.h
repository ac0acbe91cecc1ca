/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/hosts/audacity/audacityplaces.h"
#include "launcher/hosts/servedlist.h"

#include <QList>
#include <QString>

namespace ombrel {

// Keeps Audacity's plug-in registry in step with `list`: an entry, spelled
// as Audacity's own validation writes it, for each plug-in of its folders
// that scanned ok, and the entry it writes for a file that failed its
// validation for each that crashed, hung, ran out of memory or holds no
// plug-in of Audacity's, so that its start validates none of them. A
// plug-in changed or gone gets its entry rewritten or taken out; an entry
// of Audacity's own, and the user's choice of enabled or not, stay. The
// registry is rewritten whole and atomically, only after what is about to
// be written is recorded (served-audacity.json); with a null list, takes
// out all we wrote and nothing else.
void keepAudacityInStep(const ServedList *list, ServeReport *report);

// The same for the given places and record file: what the tests drive.
void keepAudacityInStep(const AudacityPlaces &places, const QList<ScanResult> &results, bool served,
                        const QString &recordFile, qint64 now, ServeReport *report);

// The record's file: beside the plug-in list in the user's cache folder.
QString audacityRecordFile();

} // namespace ombrel
