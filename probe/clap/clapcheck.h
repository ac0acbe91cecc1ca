/* SPDX-License-Identifier: ISC */
// The CLAP side of a processing check (probe/check/checkedplugin.h), in
// plain C++ for both probes: each side loads the library its own way and
// hands over clap_entry.
#pragma once

#include "clapabi.h"

#include "probe/check/checkedplugin.h"

#include <memory>
#include <string>

// The plug-in `id` of the file whose clap_entry is `entry` (the first
// plug-in when `id` is empty): the entry is initialized with `initPath`
// now and de-initialized once the plug-in and every instance are gone,
// before `library` is let go. Null with `why` when the entry refuses, is a
// draft version, has no plug-in factory, or lists no such plug-in.
std::unique_ptr<CheckedPlugin> clapCheckedPlugin(const Clap::PluginEntry *entry, const std::string &initPath,
                                                 const std::string &id, std::shared_ptr<void> library,
                                                 std::string *why);
