/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

namespace ombrel {

// What a Windows plug-in's cached result also stands on (core/stamp.h's
// `registry`): the Wine prefix's registry (system.reg, user.reg,
// userdef.reg), by a digest of its keys and values that changes when a
// value does, e.g. after a licence was installed, and not when Wine merely
// ran. Drive C is left out: a prefix is written to all the time (a host's
// settings, its logs), and most installers record what a plug-in looks for
// in the registry too.

// The prefix scans run against, whose registry they stand on: the user's,
// else the pristine one.
QString wineRegistryPrefix();

// Whether a file name in that prefix is one of its registry's files.
bool isWineRegistryFile(const QString &name);

// The registry's digests as they are now, in wineRegistryPrefix(). Read once per run (ScanCache keeps
// it): a registry written back during the run stands for the next one.
QString wineRegistryStamp();

} // namespace ombrel
