/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/wine/wineinstall.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// The Wine prefix Windows plug-ins are scanned against: the user's own
// (so that a plug-in finds what its installer left in the registry and on
// drive C), else a pristine one of ours. A scan never writes to it: the
// sandbox shows it read-only, with a private copy of its registry.

// WINEPREFIX where set, else ~/.wine; empty when that folder is no prefix
// (holds no system.reg).
QString userWinePrefix();

// The conventional plug-in folders inside a prefix, 64-bit ones first:
// those under "Program Files", then under "Program Files (x86)".
QStringList winePluginFolders(const QString &prefix);

// Where the pristine prefix lives when the user has none: beside the
// scan cache.
QString pristineWinePrefix();

struct WinePrefix
{
    QString path;    // the prefix to scan against; empty when none could be had
    QString failure; // why not
};

// The user's prefix, or the pristine one, made now when missing (which
// takes a while: `announce` is called once before, with a line that says
// so). Made under a temporary name and renamed, so that a run cut short
// leaves no half-made prefix.
WinePrefix prepareWinePrefix(const WineInstall &wine, const std::function<void(const QString &)> &announce);

// The environment every Wine process of ours gets: no diagnostics, no
// offer to install Mono or Gecko, no crash dialog.
QStringList wineEnvironment();

} // namespace ombrel
