/* SPDX-License-Identifier: ISC */
#pragma once

#include "effectscan.h"

#include "contract/plugininfo.h"

#include <QString>

// Refuses banned paths (writing the ban line), loads the library, talks to
// the effect (effectscan.h) and unloads it again before returning. Fails
// only by leaving the record's name empty: banned path, not loadable, no
// entry point, entry point refused, or no name at all. With `answers`, a
// describing scan's further questions are asked too, after the helper's
// own and before the effect is closed (an instrument is asked for its
// names last, after `beforeNames` was called), and *answers holds all it
// told; without, the conversation is the helper's.
PluginInfo probeLibrary(QString path, Vst2Answers *answers = nullptr, const Vst2BeforeNames &beforeNames = {});
