/* SPDX-License-Identifier: ISC */
// The format-neutral side of a processing check: what a format's
// conversation gives (one plug-in, instantiated as often as asked), and the
// run every format shares (runCheck), which makes the calls in one order,
// times them and watches what comes out. Plain C++ for both probes.
#pragma once

#include "checkresult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A note on or off for an instrument, at a frame of the block.
struct CheckNote
{
    int frame = 0;
    int key = 60;
    bool on = true;
    float velocity = 0.8f;
};

// Saving state: the format or the plug-in has no state to save (nothing to
// check; `why`, where set, says why not, and the verdict tells it), it
// saved, or it failed (a finding).
enum class StateSaved { NoState, Saved, Failed };

// One instance of the plug-in, instantiated at kCheckSampleRate for blocks
// of up to kCheckBlockFrames, every control at its default. Each call says
// why it failed in `why`; none throws. The destructor destroys the instance.
class CheckedInstance
{
public:
    virtual ~CheckedInstance() = default;

    // Audio channels the check feeds and reads (every audio port connected).
    virtual int inputChannels() const = 0;
    virtual int outputChannels() const = 0;
    // Whether it takes notes (an instrument, or a plug-in with MIDI input).
    virtual bool takesNotes() const = 0;
    // Parameters the sweep may set, each to its lower and upper bound.
    virtual int sweepableParameters() const = 0;

    virtual bool activate(std::string *why) = 0;
    // One block: `inputs` and `outputs` hold inputChannels() and
    // outputChannels() separate buffers of `frames`; `notes` are sorted.
    virtual bool process(const float *const *inputs, float *const *outputs, int frames,
                         const std::vector<CheckNote> &notes, std::string *why)
        = 0;
    // Sets parameter `index` (below sweepableParameters()) to its upper
    // bound or lower bound, or back to its default, for the next block.
    enum class Bound { Lower, Upper, Default };
    virtual void setParameter(int index, Bound bound) = 0;
    // Keeps this instance's state for loadStateFrom().
    virtual StateSaved saveState(std::string *why) = 0;
    // Loads what `saved` (an instance of the same plug-in) kept.
    virtual bool loadStateFrom(CheckedInstance &saved, std::string *why) = 0;
    virtual void deactivate() = 0;
};

// The plug-in a format's conversation found: instantiates it (null with
// `why` when it cannot, or when the check cannot drive it: then
// `unchecked` is set, and that is no finding).
class CheckedPlugin
{
public:
    virtual ~CheckedPlugin() = default;
    virtual bool isInstrument() const = 0;
    virtual std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *unchecked) = 0;
};

// Told before each call changes, so that the process above knows, when it
// dies or hangs, in which call it did: written where the launcher reads it
// (a file the scan names), as the scan's description is.
using CheckProgress = std::function<void(CheckCall call)>;

// The order of work, for every format:
//  1. instantiate at 48 kHz, every control at its default, every audio
//     port connected to a buffer of its own; activate;
//  2. process about two seconds in blocks of 256 frames: 0.5 s of silence,
//     1 s of a -12 dBFS sine (997 Hz) plus noise, 0.5 s of silence;
//     instruments also get notes on at the signal's start and off at its
//     middle, MIDI-style, on a few keys;
//  3. sweep the first few parameters to their lower and upper bounds, a
//     signal block each, then back to their defaults;
//  4. save its state, instantiate a second instance, load the state into
//     it, activate it and process a signal block there;
//  5. deactivate and destroy both.
// Every block is timed (process time, so a plug-in's own threads count)
// and its output watched (checkwatch.h); the memory in use is sampled as
// the blocks go (memoryInUse). The first finding is kept, and the run goes
// on to the end for the cost, unless the plug-in refuses a call (then the
// run stops there: nothing after it can be driven). Crashes and hangs end
// the process: `progress` has told which call it was in.
CheckResult runCheck(CheckedPlugin &plugin, const CheckProgress &progress);

// Which plug-in of a file to check, as its scan named it: the path given
// to the scan, the plug-in's id (PluginDescription::id: an LV2 URI, a CLAP
// id, a VST 3 class id, a LADSPA unique id) and its index in the file
// where the format numbers them (LADSPA, DSSI, a VST 2 shell), else -1.
struct CheckTarget
{
    std::string path;
    std::string id;
    int64_t index = -1;
};

// What each format's conversation exports for the check: opens the file,
// finds the plug-in and keeps its library loaded for as long as the
// returned plug-in lives. Null with `why` when it cannot (the file or the
// plug-in is gone: the run says so, as unchecked).
using CheckOpener = std::unique_ptr<CheckedPlugin> (*)(const CheckTarget &target, std::string *why);
