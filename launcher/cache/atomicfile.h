/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrel {

// Replaces the file's contents all at once: writes a temporary file beside
// it, checks every write, flushes it to the disk, renames it into place
// and flushes the folder.
// On any failure the temporary file is removed, the file is left as it
// was, and *error says why (the system's reason, e.g. a full disk).
// (QSaveFile is not used: Qt 6.4 renames its file into place even when a
// write to it failed on a full disk.)
bool replaceFileContents(const QString &file, const QByteArray &contents, QString *error);

// Whether replaceFileContents() could replace the file with `contents`
// now (the folder writable, room on the disk): they are written to a
// temporary file beside it, which is removed; nothing else changes. False
// with *error saying why not.
bool canReplaceFile(const QString &file, const QByteArray &contents, QString *error);

enum class FileRead { Read, Missing, Failed };

// Reads the whole file through one open: a file replaced meanwhile by
// replaceFileContents() is read whole, the old one or the new one.
// Missing only when the open itself finds no file, or a file where a
// folder of its path should be. (Asking first whether it exists can
// answer no while a rename replaces it: the old file is unlinked under
// the question.) Failed, with *error the system's reason, when it cannot
// be opened or read (a folder where the file should be included).
FileRead readWholeFile(const QString &file, QByteArray *contents, QString *error);

// The same for a file another program owns (a host's configuration, its
// lists): anything but a regular file (links followed) is Failed, "not a
// file", without a read, since a FIFO put there would block the read, and
// with it the lock its caller holds, until someone writes to it.
FileRead readRegularFile(const QString &file, QByteArray *contents, QString *error);

} // namespace ombrel
