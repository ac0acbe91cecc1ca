/* SPDX-License-Identifier: ISC */
#include "vst2processhost.h"

#include <cstring>
#include <initializer_list>

namespace {

double rate = 48000;
int32_t blockSize = 256;
thread_local bool processing = false;

// 96 bytes, zero past the 88 the record declares: one header declares it
// longer, and a plug-in built on it reads that far.
struct TimeBlock
{
    Vst2::VstTimeInfo info;
    char beyond[8];
};

TimeBlock &timeBlock()
{
    static TimeBlock block{};
    return block;
}

// The host can send events and time, and starts and stops processing.
bool hostCan(const char *what)
{
    for (const char *yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "startStopProcess"}) {
        if (std::strcmp(what, yes) == 0)
            return true;
    }
    return false;
}

} // namespace

void setVst2ProcessingFormat(double sampleRate, int32_t maxFrames)
{
    rate = sampleRate;
    blockSize = maxFrames;
    timeBlock().info.sampleRate = sampleRate;
}

void setVst2Processing(bool now)
{
    processing = now;
}

intptr_t VST2_CALL vst2ProcessingCallback(Vst2::AEffect *, int32_t opcode, int32_t, intptr_t, void *ptr, float)
{
    switch (opcode) {
    case Vst2::audioMasterVersion:
        return Vst2::kHostVersion;
    case Vst2::audioMasterGetTime:
        return reinterpret_cast<intptr_t>(&timeBlock().info);
    case Vst2::audioMasterGetSampleRate:
        return intptr_t(rate);
    case Vst2::audioMasterGetBlockSize:
        return blockSize;
    case Vst2::audioMasterGetCurrentProcessLevel:
        return processing ? Vst2::kVstProcessLevelRealtime : Vst2::kVstProcessLevelUser;
    case Vst2::audioMasterGetVendorString:
    case Vst2::audioMasterGetProductString:
        // Plug-ins hand 64 bytes at least.
        if (ptr)
            std::strcpy(static_cast<char *>(ptr),
                        opcode == Vst2::audioMasterGetVendorString ? "Kestrune" : "ombrel-scan");
        return ptr ? 1 : 0;
    case Vst2::audioMasterCanDo:
        return ptr && hostCan(static_cast<const char *>(ptr)) ? 1 : -1;
    default:
        // Automation, idle, edit brackets and what we do not know.
        return 0;
    }
}
