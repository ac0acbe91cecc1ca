/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace ombrel {

// MusE's spelling of a plug-in in its scanner caches (MusE 4.1): one
// <plugin file=".." label=".."> per plug-in, its child elements in the
// order MusE's own helper writes them, an element whose value is 0 left
// out as that helper leaves it out.

// MusE's six cache files, one per kind of file its walk finds.
enum class MuseCache { Ladspa, Dssi, LinuxVst, Vst, Mess, Unknown };
constexpr int kMuseCacheCount = 6;
QString museCacheFileName(MuseCache cache); // "ladspa_plugins.scan"

struct MuseEntry
{
    MuseCache cache = MuseCache::Unknown;
    QString file;
    QString label;
    QList<QPair<QString, QString>> elements; // in order, filetime first
    qint64 fileTime() const;                 // -1 where it has none
    bool operator==(const MuseEntry &other) const
    {
        return cache == other.cache && file == other.file && label == other.label && elements == other.elements;
    }
};

// The entries MusE's helper writes for the file of `result` (found by
// MusE's walk at `file`, its modification time `fileTime` in
// milliseconds): one per plug-in of an ok LADSPA, DSSI or VST 2 result;
// an "unknown" entry for a file that holds none MusE can load (no plug-in,
// crashed, even after some of its plug-ins were read, hung, banned, built
// for another machine), so that MusE never loads it; nothing for a result that tells nothing of the file (our own
// side failed).
QList<MuseEntry> museEntries(const ScanResult &result, const QString &file, qint64 fileTime);

// Which of a file's results MusE's helper would go by: one whose scan
// crashed or hung (the helper would too), else the first format the
// library was scanned as of DSSI, LADSPA and VST 2 (the helper takes a
// library by its first entry point); null when that one tells nothing of
// the file (our side failed) or there is none.
const ScanResult *museResult(const QList<const ScanResult *> &results);

// One cache file as MusE writes it.
QByteArray museCacheXml(const QList<MuseEntry> &entries);

// The entries of one of MusE's cache files. False, with *error saying why,
// for one that is not MusE's XML: MusE would scan every file again.
bool readMuseCache(const QByteArray &xml, MuseCache cache, QList<MuseEntry> *entries, QString *error);

} // namespace ombrel
