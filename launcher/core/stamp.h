/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

namespace ombrel {

// What a recorded result stands on: its file as it was before the scan
// (files/filestamp.h) and, for a Windows plug-in's, the Wine registry's
// digests then (wine/winestamp.h), so that a changed registry scans the
// Windows plug-ins again and nothing else. The result stands while both
// are as they are now.
struct Stamp
{
    QString file;     // fileStamp(); empty: the file did not exist
    QString registry; // empty: a result that stands on its file alone

    // As lists before the two were kept apart recorded both in one text:
    // the file's stamp, " wine-registry " and the registry's part. Read
    // only for a result that stands on a registry: a file's stamp may hold
    // those words (a bundle's file names), and is then no such text.
    static Stamp fromCombined(const QString &recorded);

    bool operator==(const Stamp &other) const { return file == other.file && registry == other.registry; }
    bool operator!=(const Stamp &other) const { return !(*this == other); }
};

} // namespace ombrel
