/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/run/scanrequest.h"

#include <QList>
#include <QString>

namespace ombrel {

// Whether a plug-in's check stands: made by the rules of this version.
// A result scanned again comes without one, so a changed file is checked
// again; a check that could not start carries no rules and is tried again.
bool checkStands(const PluginDescription &description);

// What a check request names: "<index> <id>" of the plug-in
// (contract/filedescription.h's checkPluginVariable()).
QString checkTarget(const PluginDescription &description);

// The plug-ins of an ok result whose check does not stand, each as a
// request made from `scan` (the request that scanned the file, or one
// made alike for a cached result), with `check` set.
QList<ScanRequest> checkRequests(const ScanResult &result, const ScanRequest &scan);

// Copies a check's fields (the one description of `checked`,
// run/checkverdict.h) onto the plug-in of `result` it was made for (by
// its id and index). False when the result holds no such plug-in.
bool takeCheck(const ScanRequest &request, const ScanResult &checked, ScanResult *result);

} // namespace ombrel
