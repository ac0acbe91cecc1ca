/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// After a save of the list: starts the C library's program that reads the
// list once and so leaves its index beside it (embed/listindex), so that
// the host that reads the list next need not parse it. In the background,
// its output to /dev/null: it never delays or fails a run. Where it is not
// installed, or cannot start, nothing happens: the next host parses the
// list and makes the index itself. Looked for beside ombrel-scan, else in
// the scanners' folder (contract/installedlayout.h).
void indexListInBackground(const QString &listFile);
