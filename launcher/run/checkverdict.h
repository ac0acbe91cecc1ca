/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/run/scanrequest.h"

namespace ombrel {

// Turns what a processing check's process did (request.check set) into a
// result whose one description holds the plug-in's check fields
// (PluginDescription::check...); `result` holds what every verdict takes
// from the request and the end (scanVerdict(), which calls this once a
// route has read its signal). Pure, like scanVerdict():
//   exited 0 with the verdict written   the verdict, as written
//   exited 0 with no call written       unchecked: a scanner that does not
//                                       check (it described the file instead)
//   died by a signal                    crashed, in the call it had reached
//   killed at the time limit            hung, in the call it had reached
//   exited otherwise (the plug-in's     crashed: it ended the process
//   exit(), a failure of ours)
//   not started                         unchecked, with the reason; no rules
//                                       version, so that the next run tries again
// An end at the memory limit says so in the detail.
ScanResult checkVerdict(const ScanRequest &request, const ProcessEnd &end, ScanResult result);

} // namespace ombrel
