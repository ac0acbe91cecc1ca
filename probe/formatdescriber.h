/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/filedescription.h"

#include <QString>

#include <functional>

// What a format's describer is, on a floor of its own: the formats under
// probe/ implement it and the table of them (probe/describers.h) lists them,
// so no format includes the table it sits in.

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
inline void announceRead(const DescriptionRead &read, const FileDescription &description)
{
    if (read)
        read(description);
}
