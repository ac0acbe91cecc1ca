#pragma once

#include <QString>
#include <QStringList>

namespace ombrel {

// Size and modification time of a file, the two things that change when a
// plug-in is rebuilt, upgraded or touched; empty when it does not exist.
// Taken before a scan and kept with its result, so that a file changed
// while it was scanned is scanned again next time.
QString fileStamp(const QString &path);

// The files whose stamps make up a bundle's: those its format names
// (formats.h), else every file in it.
QStringList bundleStampedFiles(const QString &bundle);

// A scanner's identity: its binary's stamp, which changes with every build
// or upgrade.
QString scannerIdentity(const QString &scannerPath);

} // namespace ombrel
