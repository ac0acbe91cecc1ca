/* SPDX-License-Identifier: ISC */
// Watches what a plug-in's blocks give back, and turns the figures into
// the check's verdict. Written once for every format.
#pragma once

#include "checkresult.h"
#include "testsignal.h"

#include <cstdint>
#include <string>
#include <vector>

class OutputWatch
{
public:
    // `effect`: the plug-in has audio inputs and is no instrument, so its
    // output is held to its input's level.
    explicit OutputWatch(bool effect)
        : m_effect(effect)
    {
        m_memory.reserve(64);
    }

    // Looks at one block's output, processed in `call` during `phase`
    // (the phase tells a silence after the signal from the first one).
    void watchBlock(const float *const *outputs, int channels, int frames, CheckCall call, SignalPhase phase);
    // Takes a sample of the memory in use (every few blocks of the default run).
    void sampleMemory(int64_t bytes) { m_memory.push_back(bytes); }
    // A finding the conversation met itself (state, refused calls).
    void found(CheckFinding finding, CheckCall call, std::string detail);
    bool hasFinding() const { return m_result.finding != CheckFinding::Passed; }
    // What a passed verdict did not cover, told as its detail.
    void note(std::string text) { m_note = std::move(text); }

    // The verdict: the first finding in the order met, else memory that
    // grew with the blocks, else a cost over one core; Passed otherwise.
    CheckResult verdict(const CheckCost &cost) const;

private:
    bool m_effect;
    CheckResult m_result;
    std::string m_note;
    std::vector<int64_t> m_memory;
};

// Whether memory sampled at even steps grew with the blocks: by at least
// kLeakBytes in all and in three steps of four at least.
constexpr int64_t kLeakBytes = 64 * 1024;
bool memoryGrewWithBlocks(const std::vector<int64_t> &samples);
