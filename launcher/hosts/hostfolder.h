/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrel {

// Writing into a host's own folders (Ardour's cache folder, its blacklist):
// files the host reads at any moment, so each is replaced whole or not at
// all, and a folder we should not write in is refused before anything is
// written there.

// Why nothing may be written in the folder, in words that finish "<folder>
// ...": "is a link to /elsewhere", "is not a folder", "is not writable
// (Permission denied)"; empty when it may be. A folder that does not exist
// yet may be (makeHostFolder() makes it).
QString whyNotWritable(const QString &folder);

// Makes the folder where it is missing, with `mode` (its parents 0755);
// false with *error the system's reason.
bool makeHostFolder(const QString &folder, unsigned mode, QString *error);

// The bytes a user may still write in the folder's file system (the
// nearest existing folder's, for one not made yet); -1 where it cannot be
// told.
qint64 freeBytes(const QString &folder);

// Replaces `file`'s contents: a hidden temporary file beside it, written,
// flushed, its modification time set to `modified` (seconds since the
// epoch: a host may judge the file by it), then renamed over the file. On
// any failure the temporary file is removed, the file is as it was, and
// *error says why (the system's reason: a full disk, a read-only folder).
bool writeHostFile(const QString &file, const QByteArray &contents, qint64 modified, QString *error);

// Removes the file; one already gone is no failure.
bool removeHostFile(const QString &file, QString *error);

} // namespace ombrel
