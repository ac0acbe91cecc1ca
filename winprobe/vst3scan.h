#pragma once

#include "description.h"

#include <string>

// A Windows VST 3 module described as the Linux scanner describes a
// bundle: a bundle folder (its Contents/x86_64-win or x86-win binary, for
// this probe's word size) or a single-file .vst3 DLL. InitDll before the
// factory and ExitDll after it where the module exports them. Class IDs
// are written as a host that loads the module through a bridge stores
// them: the Windows (COM) reading in Linux byte order. `dosPath` is
// loaded; `path` and the paths under it are what the description names.
// Returns an outcome (outcomes.h).
int describeVst3Module(const std::wstring &dosPath, const std::string &path, bool isFolder,
                       WinFileDescription *description, const DescriptionRead &read);
