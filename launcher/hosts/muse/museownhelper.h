/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/muse/museentry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// MusE's own plug-ins (the effects and synths its package installs in
// /usr/lib/muse) are none of ours to scan, and its synths are of a format
// only MusE loads: where MusE's caches hold no entry that still stands for
// one, MusE's own helper describes it, as MusE itself would have it do,
// one file at a time and within a time limit.

// MusE's own folders: what its package installs, and nothing a user adds.
QStringList museOwnFolders();

// Whether `file` lies in one of them.
bool isMuseOwnFile(const QString &file);

// MusE's helper: muse_plugin_scan on the PATH; empty where there is none.
QString museHelper();

// The entries MusE's helper writes for `file`. False, with *error saying
// why, where it could not be run, did not end within `timeoutMs` (then it
// is killed) or ended without success: MusE would scan that file itself.
bool describeWithMuseHelper(const QString &helper, const QString &file, int timeoutMs, QList<MuseEntry> *entries,
                            QString *error);

} // namespace ombrel
