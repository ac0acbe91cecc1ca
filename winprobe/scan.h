/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/plaindescription.h"

#include <string>

// Describes the file at `path` (a Unix path, or a DOS one) as a plug-in
// of `format` ("vst2", "vst3", "clap"): an outcome (contract/outcomecodes.h), the
// description filled, `read` called with it before the module is
// de-initialised and unloaded. 0 always names at least one plug-in; 5
// comes with a cause.
int describeFile(const std::string &path, const std::string &format, PlainFileDescription *description,
                 const PlainDescriptionRead &read);
