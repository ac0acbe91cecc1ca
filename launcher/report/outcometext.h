#pragma once

#include "launcher/core/scanresult.h"

#include <QString>

namespace ombrel {

// What a result's outcome says to a person, both ways it is said, from one
// place: a new outcome or a new reason is worded here for the table and
// for --log alike.

// The table's outcome text, short enough never to be cut: "crashed
// (segmentation fault, signal 11)", "foreign: 64-bit ARM",
// "not-a-plugin: <cause>", or the outcome's name. Not yet escaped for a
// terminal.
QString outcomeCell(const ScanResult &result);

// --log's outcome line: the name, how the scan ended and every reason the
// result holds ("not-a-plugin (exit code 5): <cause>"); the loader's
// reason is escaped for a terminal.
QString outcomeLine(const ScanResult &result);

} // namespace ombrel
