/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/formatdescriber.h"

#include <QString>

// Describes a VST 2 library as the helper probes it for a host
// (probeplugin.h), banned paths included, and asks the effect what a
// describing scan wants beyond that (vst2details.h). An instrument is asked
// for its own names last, after `read` was called with what was read
// before: a plug-in may not survive questions its hosts never ask. Outcome
// codes as formatdescriber.h states them; a file the probe cannot name is 5
// without a cause, as the helper gives none.
int describeVst2(const QString &path, FileDescription *description, const DescriptionRead &read);
