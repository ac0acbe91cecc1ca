/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/plaindescription.h"

#include <string>

// A Windows VST 3 module loaded as Windows hosts load it and described as
// the Linux scanner describes a bundle (probe/vst3/modulescan.h): a bundle
// folder (its Contents/x86_64-win or x86-win binary, for this probe's word
// size) or a single-file .vst3 DLL. InitDll before the factory and ExitDll
// after it where the module exports them. `dosPath` is loaded; `path` and
// the paths under it are what the description names. Returns an outcome
// (contract/outcomecodes.h).
int describeVst3Module(const std::wstring &dosPath, const std::string &path, bool isFolder,
                       PlainFileDescription *description, const PlainDescriptionRead &read);
