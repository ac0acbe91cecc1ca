/* SPDX-License-Identifier: ISC */
// What the processing check of one plug-in finds, in plain C++ for both
// probes (the Windows probe builds it too): the finding, the call it
// happened in, and what processing cost. Every format's conversation
// answers with this record; the launcher reads it back (checkrecord.h).
#pragma once

#include "contract/checkrules.h"

#include <cstdint>
#include <optional>
#include <string>

// What a check can find, in the order a reader weighs them. A finding is a
// fact about the plug-in; Unchecked is none: the check could not run (a
// port layout it cannot drive, a feature it cannot give), and says why.
enum class CheckFinding {
    Passed,    // processed everything, within every rule
    Crashed,   // the process died by a signal in `call`
    Hung,      // `call` did not return within the scan's time limit
    NonFinite, // NaN or infinity in the output
    Denormal,  // subnormal output once the input had gone silent
    Gain,      // an effect's output more than kMaxGainDb over its input
    State,     // state could not be saved, or not loaded back
    Leak,      // the memory in use grew with every block
    Overload,  // more than one core's time per second of audio
    Unchecked, // could not run; not a finding
};

// The calls a check makes, as the record names them: the one a plug-in
// crashed or hung in, or the one that gave a finding.
enum class CheckCall {
    None,
    Load,        // loading the library, finding the plug-in
    Instantiate, // instantiating (both instances)
    Activate,
    Process,   // a block of the default run: silence, signal, silence
    Notes,     // a block with notes on or off (instruments)
    Parameter, // setting a parameter to a bound, and its block
    SaveState,
    LoadState,     // into the second instance
    ProcessLoaded, // the second instance's block
    Deactivate,
    Destroy,
};

// What the check cost: processor time (the whole process's, so that a
// plug-in's own threads count) while the plug-in processed, per second of
// the audio it processed (1.0 = one core's time, real time), and the
// median and worst block. Absent before the first timed block.
struct CheckCost
{
    std::optional<double> realtimeShare;
    std::optional<double> medianBlockMicroseconds;
    std::optional<double> worstBlockMicroseconds;
    int64_t blocks = 0;
};

struct CheckResult
{
    CheckFinding finding = CheckFinding::Passed;
    CheckCall call = CheckCall::None; // where the finding (or the failure to run) came
    std::string detail;               // what exactly, in words: the sample, the gain, the cause
    CheckCost cost;
};

// The rules; changing them raises kCheckRulesVersion.
constexpr double kCheckSampleRate = 48000;
constexpr int kCheckBlockFrames = 256;
constexpr double kSignalDbfs = -12; // the test signal's peak
constexpr double kMaxGainDb = 24;   // an effect's output peak over its input's peak
constexpr int kSweptParameters = 4; // the first this many parameters go to each bound

struct PlainPlugin;
// The result as the check fields of a plain record (PlainPlugin::check...),
// the rules version included; `call` alone while the check runs
// (finished false), so that a crash or hang tells where it came.
void putCheckResult(const CheckResult &result, bool finished, PlainPlugin *plugin);
void putCheckCall(CheckCall call, PlainPlugin *plugin);

// The words the record, the list and the table use.
const char *checkFindingKey(CheckFinding finding);
const char *checkCallKey(CheckCall call);
// The reverse; false for a word that is none of them.
bool checkFindingFromKey(const std::string &key, CheckFinding *finding);
bool checkCallFromKey(const std::string &key, CheckCall *call);
