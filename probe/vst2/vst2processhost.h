/* SPDX-License-Identifier: ISC */
#pragma once

#include "vst2abi.h"

// The host side of a processing check. Unlike a scan's callback it knows
// the rate and block size it runs at, and hands out a time block whose
// rate is valid: plug-ins read it without asking which fields are. Calls
// come from any thread, re-entrantly; the answers never change after
// setVst2ProcessingFormat, which a check calls before the first entry point.
intptr_t VST2_CALL vst2ProcessingCallback(Vst2::AEffect *effect, int32_t opcode, int32_t index, intptr_t value,
                                          void *ptr, float opt);

void setVst2ProcessingFormat(double sampleRate, int32_t maxFrames);

// Whether the thread that calls the plug-in is processing now: the
// callback answers audioMasterGetCurrentProcessLevel by it.
void setVst2Processing(bool processing);
