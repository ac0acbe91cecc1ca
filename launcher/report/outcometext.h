/* SPDX-License-Identifier: ISC */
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

// The format, and which plug-ins are Windows builds, the same in the table
// and in --log: "vst2 via bridge" for a Linux bridge (a host loads the
// Windows plug-in through it), "vst2 for Windows" for a Windows file, else
// the format's name.
QString formatText(const ScanResult &result);

// The Windows file a bridge's result stands for; empty for any other. Lists
// written before results named it have it in their descriptions alone.
QString bridgeTargetOf(const ScanResult &result);

} // namespace ombrel
