/* SPDX-License-Identifier: ISC */
#pragma once

// The C results of a plug-in list kept beside it ("<list>.index"), so that
// a host reads a list it read before without parsing its JSON again: what
// ombrel_list_open() made from the list, the same values byte for byte,
// tied to the very bytes of the JSON they were made from by their size and
// digest. The JSON stays the list; the index is only ever a copy of what
// reading it gives, made by the one reader that reads it.

#include "embed/cobjects.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel {

// The index file of the list file `list` (in the file system's encoding):
// "<list>.index", "<list>.index32" on hosts of 32-bit longs, whose answers
// for some numbers differ (numbers past 2^53, clamped to a long).
std::string listIndexFile(const std::string &list);

// The index's bytes for `results`, made from the list whose bytes are `list`.
std::string encodeListIndex(const QByteArray &list, const std::vector<ombrel_scan_result> &results);

// The results in `index` when it was made from exactly the list bytes `list`
// by a reader of this version's list format and record layout, on a host
// of the same word size; false (and *results empty) for anything else:
// another list, a damaged or cut index, another layout or version.
bool decodeListIndex(const std::string &index, const QByteArray &list, std::vector<ombrel_scan_result> *results);

// The index file's bytes (false when it cannot be read or is larger than
// `most`), and the file
// replaced whole (written beside it and renamed over it; false, leaving it
// as it was, when that fails). An index that cannot be read or written
// only costs the next reader a parse of the JSON.
bool readListIndex(const std::string &file, size_t most, std::string *index);
// The most an index of a list of `listSize` bytes can take: a result's
// values never take more than a few times the JSON they are read from.
constexpr size_t mostListIndexSize(size_t listSize)
{
    return 8 * listSize + 4096;
}
bool writeListIndex(const std::string &file, const std::string &index);

} // namespace ombrel
