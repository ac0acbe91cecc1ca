/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>
#include <QStringList>

namespace ombrel {

// The plug-in paths Ardour finds in its folders, spelled as Ardour spells
// them: the name of each cache entry is made of that spelling, so an entry
// under another spelling of the same file is never read. As Debian 12's
// Ardour 7.3 walks (seen from what it lists): every folder recursively,
// each real folder once; a folder reached through a link is named by its
// real path, a file or bundle that is itself a link by the link's own
// name; files whose names start with '.' are passed over, and names are
// compared with their case.

// VST 2: the *.so files, in the folders' order.
QStringList ardourVst2Paths(const QStringList &folders);

// VST 3: the *.vst3 folders (bundles), never walked into.
QStringList ardourVst3Paths(const QStringList &folders);

} // namespace ombrel
