/* SPDX-License-Identifier: ISC */
#pragma once

#include <QStringList>

namespace ombrel {

// Where a watch looks again after a batch of changes.
struct RescanScope
{
    bool whole = false; // the whole library: a change that cannot be placed exactly
    QStringList within; // else these paths (LibraryScanOptions::within); empty: nothing to look at
};

// Where to look after `changed` (paths as the watch names them; an empty
// one: events were lost) under `roots` (the scan's folders and files,
// absolute): at each changed path, or the outermost bundle holding it, or
// its topmost folder that is gone; a path inside another is looked at with
// it, and one under no root (beside a file root) is none. The whole
// library where a run could list what changed under another name or judge
// it otherwise: a root itself came or went on the way to it, a link leads
// to it or lies below it, the file has a second name (a hard link), or the
// path is not spelled as a walk spells it (relative, uncleaned, not UTF-8).
RescanScope rescanScope(const QStringList &changed, const QStringList &roots);

} // namespace ombrel
