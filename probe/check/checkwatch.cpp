/* SPDX-License-Identifier: ISC */
#include "checkwatch.h"

#include "sampleclass.h"

#include <cmath>
#include <cstdio>

namespace {

std::string sampleText(const char *what, float sample, int channel, int frame)
{
    char bits[11];
    sampleBitsText(sample, bits);
    char text[160];
    std::snprintf(text, sizeof text, "%s (%s) on output channel %d, frame %d of the block", what, bits, channel + 1,
                  frame);
    return text;
}

} // namespace

void OutputWatch::watchBlock(const float *const *outputs, int channels, int frames, CheckCall call, SignalPhase phase)
{
    if (hasFinding())
        return;
    const double gainLimit = TestSignal::peak() * std::pow(10.0, kMaxGainDb / 20.0);
    for (int channel = 0; channel < channels; ++channel) {
        for (int frame = 0; frame < frames; ++frame) {
            const float sample = outputs[channel][frame];
            switch (classifySample(sample)) {
            case SampleClass::NaN:
                return found(CheckFinding::NonFinite, call, sampleText("NaN", sample, channel, frame));
            case SampleClass::Infinite:
                return found(CheckFinding::NonFinite, call, sampleText("infinity", sample, channel, frame));
            case SampleClass::Subnormal:
                // Subnormals on the way are the plug-in's cost; once the
                // input is silent they are what floods a processor.
                if (phase == SignalPhase::Tail && call == CheckCall::Process)
                    return found(CheckFinding::Denormal, call,
                                 sampleText("subnormal sample after the input went silent", sample, channel, frame));
                break;
            case SampleClass::Normal:
                // Only the default settings are held to the level: a
                // parameter at its bound may ask for any gain.
                if (m_effect && call == CheckCall::Process && std::fabs(double(sample)) > gainLimit) {
                    char text[160];
                    std::snprintf(
                        text, sizeof text,
                        "output peak %.1f dBFS on channel %d from a %.0f dBFS input: more than %.0f dB over it",
                        20 * std::log10(std::fabs(double(sample))), channel + 1, kSignalDbfs, kMaxGainDb);
                    return found(CheckFinding::Gain, call, text);
                }
                break;
            case SampleClass::Zero:
                break;
            }
        }
    }
}

void OutputWatch::found(CheckFinding finding, CheckCall call, std::string detail)
{
    if (hasFinding())
        return;
    m_result.finding = finding;
    m_result.call = call;
    m_result.detail = std::move(detail);
}

CheckResult OutputWatch::verdict(const CheckCost &cost) const
{
    CheckResult result = m_result;
    result.cost = cost;
    if (result.finding != CheckFinding::Passed)
        return result;
    if (memoryGrewWithBlocks(m_memory)) {
        char text[128];
        std::snprintf(text, sizeof text, "memory in use grew by %lld bytes over %d samples of the blocks",
                      static_cast<long long>(m_memory.back() - m_memory.front()), int(m_memory.size()));
        result.finding = CheckFinding::Leak;
        result.call = CheckCall::Process;
        result.detail = text;
    } else if (cost.realtimeShare && *cost.realtimeShare >= 1.0) {
        char text[128];
        std::snprintf(text, sizeof text, "processing took %.2f s of processor time per second of audio",
                      *cost.realtimeShare);
        result.finding = CheckFinding::Overload;
        result.call = CheckCall::Process;
        result.detail = text;
    } else {
        result.detail = m_note;
    }
    return result;
}

bool memoryGrewWithBlocks(const std::vector<int64_t> &samples)
{
    if (samples.size() < 5 || samples.back() - samples.front() < kLeakBytes)
        return false;
    size_t grew = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        grew += samples[i] > samples[i - 1] ? 1 : 0;
    return grew * 4 >= (samples.size() - 1) * 3;
}
