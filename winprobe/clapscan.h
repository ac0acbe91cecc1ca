/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/plaindescription.h"

#include <string>

// A Windows CLAP file (.clap, a DLL) loaded as Windows hosts load it and
// described as the Linux scanner describes one (probe/clap/entryscan.h);
// clap_entry's init gets the DOS path, in UTF-8. `dosPath` is loaded;
// `path` is what the description names. Returns an outcome
// (contract/outcomecodes.h).
int describeClapFile(const std::wstring &dosPath, const std::string &path, PlainFileDescription *description,
                     const PlainDescriptionRead &read);
