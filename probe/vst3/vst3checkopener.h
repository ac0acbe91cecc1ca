/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/check/checkedplugin.h"

// The VST 3 class of a bundle (or of its binary, named directly) for a
// processing check, started as a scan starts the module (ModuleEntry with
// the loader's handle; ModuleExit once everything is released); a CheckOpener.
std::unique_ptr<CheckedPlugin> openVst3Check(const CheckTarget &target, std::string *why);
