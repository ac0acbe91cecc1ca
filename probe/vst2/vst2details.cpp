/* SPDX-License-Identifier: ISC */
#include "vst2details.h"

#include "vst2abi.h"

#include "probe/plaindescription.h"

#include <iterator>

namespace {

using Vst2::dispatch;

bool canDo(Vst2::AEffect *effect, const char *what)
{
    // 1 is yes; 0 don't know and -1 no.
    return dispatch(effect, Vst2::effCanDo, const_cast<char *>(what)) == 1;
}

const char *const kCategories[] = {
    "unknown",     "effect",          "synth",       "analysis",        "mastering", "spacializer",
    "room effect", "surround effect", "restoration", "offline process", "shell",     "generator",
};

} // namespace

Vst2Details askDetails(Vst2::AEffect *effect)
{
    Vst2Details details;
    details.asked = true;
    details.uniqueID = effect->uniqueID;
    details.version = effect->version;
    details.flags = effect->flags;
    details.parameters = effect->numParams;
    details.programs = effect->numPrograms;
    details.replacing = (effect->flags & Vst2::effFlagsCanReplacing) != 0;
    details.category = dispatch(effect, Vst2::effGetPlugCategory);
    details.vendorVersion = dispatch(effect, Vst2::effGetVendorVersion);
    details.vstVersion = dispatch(effect, Vst2::effGetVstVersion);
    details.receivesMidi = canDo(effect, "receiveVstMidiEvent") || canDo(effect, "receiveVstEvents");
    details.sendsMidi = canDo(effect, "sendVstMidiEvent") || canDo(effect, "sendVstEvents");
    return details;
}

std::string fourCharacterCode(int32_t uniqueID)
{
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((uint32_t(uniqueID) >> shift) & 0xff);
        if (byte < 0x20 || byte > 0x7e)
            return std::string();
        code += byte;
    }
    return code;
}

std::string categoryName(intptr_t category)
{
    if (category >= 0 && category < intptr_t(std::size(kCategories)))
        return kCategories[category];
    return std::to_string(int64_t(category));
}

const char *vst2Kind(bool instrument, intptr_t category)
{
    if (instrument || category == Vst2::kPlugCategSynth)
        return PlainKind::instrument;
    if (category == Vst2::kPlugCategAnalysis)
        return PlainKind::analyzer;
    if (category == Vst2::kPlugCategShell || category == Vst2::kPlugCategOfflineProcess)
        return PlainKind::other;
    return PlainKind::effect;
}
