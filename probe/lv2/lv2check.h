/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/check/checkedplugin.h"

#include <memory>
#include <string>

// LV2's opener (CheckOpener): the plug-in of the bundle at `target.path`
// whose URI is `target.id`, through lilv as the describer reads it (the
// bundle alone, no dynamic manifest). Its instances get URID map and unmap,
// options (rate, block lengths, sequence size), the block-length flags, a
// log and a worker that works at once, in the block that asked; every port
// is connected (audio and CV to buffers, controls to their defaults, atom
// ports to sequences, MIDI notes in the input's for instruments). State
// goes through the plug-in's state interface, where it has one. A feature
// it requires that is not among these leaves it unchecked, saying which.
std::unique_ptr<CheckedPlugin> openLv2Check(const CheckTarget &target, std::string *why);
