#pragma once

#include <QStringList>

namespace ombrel {

// The folders a watch over `roots` (files and folders, as a scan takes
// them) must watch to see every plug-in file appear, change or go: each
// folder root and every folder under it, links to folders followed and
// bundles walked into (a bundle changes with any file in it), each real
// folder once, under the first path that reaches it; for a file root, its
// folder alone. At most `most` folders, in the order found.
QStringList watchedFolders(const QStringList &roots, int most = 1 << 20);

} // namespace ombrel
