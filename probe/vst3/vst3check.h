/* SPDX-License-Identifier: ISC */
// The VST 3 side of a processing check (probe/check/checkedplugin.h), in
// plain C++ for both probes: each side starts the module its own way
// (ModuleEntry, InitDll) and hands over GetPluginFactory.
#pragma once

#include "vst3abi.h"

#include "probe/check/checkedplugin.h"

#include <memory>
#include <string>

// The audio module class `classId` (32 hex digits, the TUID's bytes in
// order; the first audio module class when empty) of the module whose
// factory `getFactory` hands out. The factory is released once the plug-in
// and every instance are gone, then `module` is let go (its owner ends the
// module and unloads it). Null with `why` when the module has no factory
// or no such class.
std::unique_ptr<CheckedPlugin> vst3CheckedPlugin(Vst3::GetPluginFactoryProc getFactory, const std::string &classId,
                                                 std::shared_ptr<void> module, std::string *why);
