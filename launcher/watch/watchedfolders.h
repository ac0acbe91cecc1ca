/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace ombrel {

// The folders a watch over `roots` (files and folders, as a scan takes
// them) must watch to see every plug-in file appear, change or go: each
// folder root and every folder under it, links to folders followed and
// bundles walked into (a bundle changes with any file in it), each real
// folder once, under the first path that reaches it; for a file root, its
// folder alone. At most `most` folders, in the order found.
QStringList watchedFolders(const QStringList &roots, int most = 1 << 20);

// The Windows files that bridges among `results` stand for (their
// descriptions' bridgeTarget), by their paths with every link resolved,
// each with its bridge's path: an update of a Windows plug-in changes
// nothing beside its bridge, so the folder really holding it is watched
// too, and a change there is a change of the bridge.
QHash<QString, QString> bridgedFiles(const QList<ScanResult> &results);

} // namespace ombrel
