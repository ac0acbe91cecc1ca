/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// The index the C library leaves beside a list (embed/clistindex.h), as
// the tests of the programs that save a list see it.

// The index of the list file `list` for this build's word size.
QString listIndexFile(const QString &list);

// The index's inode once it is another file than the one of inode
// `before` (0: none before), waiting up to `ms` for it: it is made in the
// background after a save. 0 when none came.
unsigned long long awaitListIndex(const QString &list, unsigned long long before, int ms);

// Whether a host's read of the list through the C library (the library's
// own indexer program) takes the index as it is, leaving the very file:
// it was made from the list as it is now.
bool indexTakenAsItIs(const QString &list);
