/* SPDX-License-Identifier: ISC */
// The check's input: the same samples on every run and machine, so that
// two runs of one plug-in are comparable.
#pragma once

#include <cstdint>
#include <vector>

// The phases of the default run, in blocks of kCheckBlockFrames at
// kCheckSampleRate: about 0.5 s silence, 1 s signal, 0.5 s silence.
enum class SignalPhase { Silence, Signal, Tail };

struct SignalPlan
{
    int silenceBlocks = 94; // 0.501 s
    int signalBlocks = 188; // 1.003 s
    int tailBlocks = 94;
    int blocks() const { return silenceBlocks + signalBlocks + tailBlocks; }
    SignalPhase phaseOf(int block) const;
};

// A -12 dBFS peak signal: a 997 Hz sine (prime to the rate: no sample
// repeats within a second) and white noise 20 dB below it, made by an
// integer generator so that every build makes the same bits.
class TestSignal
{
public:
    // Writes `frames` samples of the signal, continuing where the last call ended.
    void fill(float *samples, int frames);
    // The signal's peak, for comparing an effect's output with (linear).
    static double peak();

private:
    int64_t m_frame = 0;
    uint32_t m_noise = 0x2545F491u;
};
