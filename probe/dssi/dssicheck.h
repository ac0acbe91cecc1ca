/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/check/checkedplugin.h"

#include <memory>
#include <string>

// DSSI's opener (CheckOpener): the plug-in at the target's index, which
// must still carry the target's id (its LADSPA unique id). Instruments
// (run_synth, run_multiple_synths) get their notes as ALSA sequencer
// events; effects run as LADSPA plug-ins do.
std::unique_ptr<CheckedPlugin> openDssiCheck(const CheckTarget &target, std::string *why);
