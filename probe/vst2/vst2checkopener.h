/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/check/checkedplugin.h"

// The VST 2 plug-in of a file for a processing check, loaded the way every
// describer loads a library (loadedlibrary.h); a CheckOpener.
std::unique_ptr<CheckedPlugin> openVst2Check(const CheckTarget &target, std::string *why);
