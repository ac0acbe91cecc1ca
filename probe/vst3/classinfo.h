/* SPDX-License-Identifier: ISC */
#pragma once

#include <string>

// What VST 3 class records say, in the words a description uses; shared by
// both probes' scans of a loaded module and the reading of a moduleinfo.json.

// How a module's 16 ID bytes stand in memory.
enum class ClassIdOrder {
    AsStored, // Linux and macOS builds: the bytes as they are
    Com,      // Windows builds: the first four bytes a little-endian
              // number, the next two pairs little-endian 16-bit numbers
};

// The order of the modules this build loads.
#if defined(_WIN32)
constexpr ClassIdOrder kModuleClassIdOrder = ClassIdOrder::Com;
#else
constexpr ClassIdOrder kModuleClassIdOrder = ClassIdOrder::AsStored;
#endif

// The class ID as hosts write it, as 32 upper-case hex digits: the bytes in
// memory order, or, for a Windows module, in the order a bridge hands the
// ID to a Linux host (bytes 0-3, 4-5 and 6-7 turned), which for IDs
// declared the usual way is the Linux build's.
std::string vst3ClassId(const char *cid, ClassIdOrder order);

// The kind from the sub-categories ("Fx|Delay", "Instrument|Synth"): an
// instrument when one '|'-separated token is "Instrument" ("Fx|Instrument"
// is an effect that also loads as one, so still an instrument to a host
// that lists it among them), an analyzer for "Analyzer" alone or under Fx,
// an effect otherwise.
const char *vst3Kind(const std::string &subCategories);
