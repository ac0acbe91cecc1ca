/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// The Wine prefix the Windows tests scan against, standing for a
// musician's own (whose registry and drive C a scan reads). Made once per
// user where the build says (WINE_TEST_PREFIXES; the presets give all their
// flavours one folder, as each prefix takes some 1.3 GB), and used by one
// test process at a time, whichever build tree it runs from.

// The prefix's path, locked for this process until it ends (waiting while
// another holds it); empty, with *error, when the lock cannot be had.
QString lockedTestWinePrefix(QString *error);

// Wine booted on the prefix as its user boots it, outside any scan (which
// makes the prefix the first time), and ended, so that its registry is
// written back. False when Wine did not end in time.
bool runUserWine(const QString &prefix);
