/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>
#include <QStringList>

namespace ombrel {

// Size and modification time of a file, the two things that change when a
// plug-in is rebuilt, upgraded or touched, and its status-change time (ns)
// and inode, which change when it is replaced by a copy that kept the old
// modification time; empty when it does not exist. Taken before a scan
// and kept with its result, so that a file changed while it was scanned is
// scanned again next time.
QString fileStamp(const QString &path);
// The stamp of a file listed for another that it stands for (a bridge for
// its Windows file, files/bridges.h), which holds that one's too: every
// copy of a bridge is the same file, only its Windows file shows an update.
// `standsFor` empty: fileStamp(path).
QString fileStamp(const QString &path, const QString &standsFor);

// The files whose stamps make up a bundle's: those its format names
// (formats.h), else every file in it.
QStringList bundleStampedFiles(const QString &bundle);
// The stamp as versions before status-change times and inodes wrote it
// (size and modification time only), to tell a plug-in that changed from
// one merely stamped anew.
QString stampBeforeStatus(const QString &stamp);

// A scanner's identity: its binary's stamp, which changes with every build
// or upgrade.
QString scannerIdentity(const QString &scannerPath);

} // namespace ombrel
