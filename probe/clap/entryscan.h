/* SPDX-License-Identifier: ISC */
#pragma once

#include "clapabi.h"

#include "probe/plaindescription.h"

#include <string>
#include <vector>

// What both probes ask a CLAP file once its library is loaded: clap_entry's
// version is checked, the entry initialized with `initPath` (the path in
// the loading system's own spelling), and every descriptor of the plug-in
// factory read; each plug-in is created and initialized once on this
// thread with a minimal host, asked for its audio and note ports,
// parameter count and GUI, destroyed, never activated; `read` is called,
// then the entry is deinitialized. The plug-ins name `file` as their file.
// Returns OutcomeOk, or OutcomeNoName with the cause set: no entry (null),
// a draft version, a refused init, no plug-in factory, or a factory that
// lists no plug-in with an id and a name.
int describeEntry(const Clap::PluginEntry *entry, const std::string &initPath, const std::string &file,
                  PlainFileDescription *description, const PlainDescriptionRead &read);

// The kind from a descriptor's features: instrument, note effect, analyzer
// or effect by the first of those named, in that order; other otherwise.
const char *clapKind(const std::vector<std::string> &features);
