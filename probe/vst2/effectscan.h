/* SPDX-License-Identifier: ISC */
#pragma once

#include "vst2abi.h"
#include "vst2details.h"

#include "probe/plaindescription.h"

#include <cstdint>
#include <functional>
#include <string>

// The conversation both probes hold with a VST 2 effect once its entry
// point has answered, and the description made of what it tells.

// Which questions: the helper's own, as a host's scan asks them, or a
// describing scan's, which asks the details after them (vst2details.h).
enum class Vst2Questions { Helper, Describing };

// An effect's three names, in the order hosts ask them; Latin-1, as the
// helper has always read them.
struct Vst2Names
{
    std::string name;
    std::string vendor;
    std::string product;
};

struct Vst2Answers
{
    bool instrument = false; // effFlagsIsSynth, as the effect came from its entry point
    int32_t inputs = 0;      // numInputs and numOutputs once the effect is open
    int32_t outputs = 0;
    // Asked of an effect; of an instrument only by a describing scan, last,
    // since its hosts never ask an instrument for them.
    Vst2Names names;
    bool named = false;  // the names were asked and every question returned
    Vst2Details details; // asked by a describing scan
};

// Called with what was read before an instrument is asked for its names:
// questions it may not survive.
using Vst2BeforeNames = std::function<void(const Vst2Answers &soFar)>;

// Opens the effect, asks, and closes it again; the caller unloads the library.
Vst2Answers askEffect(Vst2::AEffect *effect, Vst2Questions questions, const Vst2BeforeNames &beforeNames = {});

// The name the helper stores: an effect's own, else its product's, else
// its file's name up to the first dot; an instrument's file name.
// `fileName` is the file's own name, without its folder.
std::string helperName(const Vst2Answers &answers, const std::string &fileName);

// The description of the effect in `file` (as the description names it):
// the helper's record with the details, an instrument named by its own
// names where it gave them.
PlainPlugin vst2Plugin(const Vst2Answers &answers, const std::string &file, const std::string &fileName);

// What stands should asking an instrument's names end the scan.
PlainFileDescription vst2DescriptionBeforeNames(const Vst2Answers &soFar, const std::string &file,
                                                const std::string &fileName);
