/* SPDX-License-Identifier: ISC */
// The VST 2 side of a processing check (probe/check/checkedplugin.h), in
// plain C++ for both probes: each side loads the library its own way and
// hands over the entry point.
#pragma once

#include "vst2abi.h"

#include "probe/check/checkedplugin.h"

#include <memory>
#include <string>

// The plug-in behind `entry`, which it calls once now (the effect it makes
// is the first instance) and again for each further instance; the entry
// point is handed vst2ProcessingCallback (vst2processhost.h), set to the
// check's rate and block size. `library` keeps the code loaded for as long
// as the plug-in or any instance lives. Null with `why` when the entry
// point makes no effect.
std::unique_ptr<CheckedPlugin> vst2CheckedPlugin(Vst2::EntryPoint entry, std::shared_ptr<void> library,
                                                 std::string *why);
