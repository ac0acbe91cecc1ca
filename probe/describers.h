/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/formatdescriber.h"
#include "probe/check/checkedplugin.h"

#include <QString>

// The describer of a format by its name (PluginDescription::format); null
// for formats this scanner does not read.
FormatDescriber describerFor(const QString &format);

// Whether the describer of `format` reads data alone, whatever the file
// holds: no code of it is loaded or run (LV2's Turtle, dynamic manifests
// never run). Such scans may share one process; false for unknown formats.
bool describerRunsNoCode(const QString &format);

// The processing check's opener of a format (probe/check/checkedplugin.h);
// null for formats whose processing this scanner does not check yet.
CheckOpener checkerFor(const QString &format);

// For a process about to describe many files, one after the other: lets
// the describers keep what every file needs, read once, in `folder` (a
// private folder that outlives them). Optional; the descriptions are the same.
void prepareDescribers(const QString &folder);
