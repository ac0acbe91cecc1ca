/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace ombrel {

// The names a Windows library (PE/COFF) exports, read without loading it:
// they say which plug-in formats the file holds, as ELF exports do for a
// Linux library (elfexports.h).
struct PeExports
{
    bool read = false; // a PE file whose export table (or its absence) could be read
    int bits = 0;      // 32 or 64, from the optional header's magic
    QList<QByteArray> names;
};

// Reads the headers, the section table and the export directory's names,
// each bounded; `read` false for anything that is not a well-formed PE file.
PeExports readPeExports(QIODevice *file);
PeExports readPeExports(const QString &path);

// The names as a function is named: a 32-bit __stdcall function may be
// exported with its argument bytes appended ("GetPluginFactory@0").
QList<QByteArray> plainExportNames(const QList<QByteArray> &names);

} // namespace ombrel
