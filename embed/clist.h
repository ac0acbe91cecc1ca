/* SPDX-License-Identifier: ISC */
#pragma once

// Reading a plug-in list into C results, for ombrel_list_open() and for the
// library's own scans, which read the list they saved so that its index is
// current before any host reads it.

#include "embed/cobjects.h"

#include <QString>

#include <vector>

namespace ombrel {

// The results of the list file `file`: from its index when that was made
// from the list's very bytes, else parsed from the JSON, the index then
// written beside it (embed/clistindex.h). A missing list has none. False,
// with *error naming the file and why, when it cannot be read or parsed.
bool readListResults(const QString &file, std::vector<ombrel_scan_result> *results, QString *error);

} // namespace ombrel
