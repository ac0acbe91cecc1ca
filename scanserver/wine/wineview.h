/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>

// The Wine prefix a Windows scan runs against, as the sandbox shows it: a
// private folder at WINEPREFIX with the user's drive C and drive links
// bound read-only, and the user's prefix itself, read-only, at
// OMBREL_WINE_REGISTRY. Before each Wine that a scan can see boots
// (winesession.h), the private folder is emptied but for those mounts and
// the registry files are copied afresh into it, so that what one plug-in
// wrote there reaches neither the user's prefix nor the next scan; the
// machine part with what Wine's boot starts lightened (bootregistry.h).
// Empty on success, else what failed and why.
QByteArray refreshWineView();
