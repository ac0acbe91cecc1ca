/* SPDX-License-Identifier: ISC */
#pragma once

#include <cstdint>
#include <string>

namespace Vst2 {
struct AEffect;
}

// What a describing scan asks a VST 2 effect beyond the helper's own
// queries: read from the record and asked of the dispatcher after them,
// before effClose, instruments included.
struct Vst2Details
{
    bool asked = false; // the effect was reached and asked
    int32_t uniqueID = 0;
    int32_t version = 0;
    int32_t flags = 0;
    int32_t parameters = 0;
    int32_t programs = 0;
    bool replacing = false;
    intptr_t category = 0;      // effGetPlugCategory
    intptr_t vendorVersion = 0; // effGetVendorVersion
    intptr_t vstVersion = 0;    // effGetVstVersion
    bool receivesMidi = false;  // effCanDo "receiveVstMidiEvent" or "receiveVstEvents"
    bool sendsMidi = false;     // effCanDo "sendVstMidiEvent" or "sendVstEvents"
};

// Asks the open effect; the caller closes it afterwards.
Vst2Details askDetails(Vst2::AEffect *effect);

// The unique ID as hosts show it: four characters, most significant byte
// first; empty when a byte is not printable ASCII.
std::string fourCharacterCode(int32_t uniqueID);

// The category's own name ("effect", "synth", "shell", ...), or its number.
std::string categoryName(intptr_t category);

// The kind a host lists the effect as: an instrument (by its flag or its
// category), an analyzer, other (a shell, an offline process), or an effect.
const char *vst2Kind(bool instrument, intptr_t category);
