/* SPDX-License-Identifier: ISC */
#include "testsignal.h"

#include "checkresult.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSineHz = 997;

double amplitude()
{
    return std::pow(10.0, kSignalDbfs / 20.0);
}

} // namespace

SignalPhase SignalPlan::phaseOf(int block) const
{
    if (block < silenceBlocks)
        return SignalPhase::Silence;
    if (block < silenceBlocks + signalBlocks)
        return SignalPhase::Signal;
    return SignalPhase::Tail;
}

void TestSignal::fill(float *samples, int frames)
{
    // The sine takes 10/11 of the peak and the noise (20 dB below it) the rest.
    const double sine = amplitude() * 10.0 / 11.0;
    const double noise = sine / 10.0;
    for (int i = 0; i < frames; ++i, ++m_frame) {
        // xorshift32: the same numbers on every build.
        m_noise ^= m_noise << 13;
        m_noise ^= m_noise >> 17;
        m_noise ^= m_noise << 5;
        const double white = double(m_noise) / 2147483648.0 - 1.0;
        const double phase = 2 * kPi * kSineHz * double(m_frame % int64_t(kCheckSampleRate)) / kCheckSampleRate;
        samples[i] = float(sine * std::sin(phase) + noise * white);
    }
}

double TestSignal::peak()
{
    return amplitude();
}
