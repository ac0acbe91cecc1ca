#pragma once

#include <QString>

namespace ombrel {

// What a Windows plug-in's cached result also stands on: the Wine
// prefix's registry (system.reg, user.reg, userdef.reg), by a digest of
// its keys and values that changes when a value does, e.g. after a
// licence was installed, and not when Wine merely ran. Drive C is left
// out: a prefix is written to all the time (a host's settings, its logs),
// and most installers record what a plug-in looks for in the registry too.
//
// A Windows result is recorded under its file's stamp followed by this
// part, so that a change of the registry scans Windows plug-ins again and
// nothing else.

// The registry's digests as they are now, in the prefix scans run against
// (the user's, else the pristine one). Read once per run (ScanCache keeps
// it): a registry written back during the run stands for the next one.
QString wineRegistryStamp();

// `fileStamp` (filestamp.h) with the registry's part added.
QString withWineStamp(const QString &fileStamp, const QString &registry);

// Whether a recorded stamp holds the registry's part.
bool hasWineStamp(const QString &stamp);

// The file's own stamp in a recorded one.
QString withoutWineStamp(const QString &stamp);

} // namespace ombrel
