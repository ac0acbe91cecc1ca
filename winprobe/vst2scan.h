/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/plaindescription.h"

#include <string>

// A VST 2 library (.dll) loaded as Windows hosts load it and described as
// the Linux scanner describes one for the launcher (probe/vst2/effectscan.h):
// the helper's questions, the describing scan's further ones, an
// instrument's own names asked last, after `read` was called with what it
// gave before them. `dosPath` is loaded; `path` is what the description
// names. Returns an outcome (contract/outcomecodes.h).
int describeVst2Library(const std::wstring &dosPath, const std::string &path, PlainFileDescription *description,
                        const PlainDescriptionRead &read);
