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

// `fileStamp` (filestamp.h) with the registry's digests added, taken once
// per run from the prefix scans run against (the user's, else the
// pristine one).
QString withWineStamp(const QString &fileStamp);

// Whether a recorded stamp holds the registry's part.
bool hasWineStamp(const QString &stamp);

// The file's own stamp in a recorded one.
QString withoutWineStamp(const QString &stamp);

} // namespace ombrel
