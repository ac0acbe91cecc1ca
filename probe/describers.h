#pragma once

#include "contract/filedescription.h"
#include "probe/check/checkedplugin.h"

#include <QString>

#include <functional>

// Handed to a describer, which calls it once the file's plug-ins are read
// and before the module is de-initialised and unloaded: a module that ends
// the process there (exit() in its de-initialisation, a crash in its
// destructors) cannot take what was read with it. May be empty.
using DescriptionRead = std::function<void(const FileDescription &description)>;

// Reads every plug-in of one file (or bundle) of one format, in the
// process the scan runs in. Returns the scan's outcome code (contract/outcome.h):
//   0  the file was read: its plug-ins, at least one, are in *description
//   3  nothing exists at the path
//   5  the file holds nothing of the format (description->cause says why,
//      e.g. "not loadable: ..." or "no clap_entry", where it can tell),
//      no plug-in included
// A plug-in that crashes or hangs ends the process; one that calls exit()
// is caught by the caller's exit guard.
using FormatDescriber = int (*)(const QString &path, FileDescription *description, const DescriptionRead &read);

// Calls `read` with the description, where there is a `read`.
void announceRead(const DescriptionRead &read, const FileDescription &description);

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
