/* SPDX-License-Identifier: ISC */
// Telling a float32 sample's class by its bits: the library's tests
// (std::isnan, std::fpclassify) are wrong under fast-math builds, and a
// processor in flush-to-zero mode reads subnormals as zero; a bit test is
// neither. Copy samples as integers, never through x87 registers (i386),
// which quiet a signalling NaN.
#pragma once

#include <cstdint>
#include <cstring>

enum class SampleClass { Zero, Subnormal, Normal, Infinite, NaN };

inline SampleClass classifySample(float sample)
{
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u)
        return SampleClass::NaN;
    if (magnitude == 0x7F800000u)
        return SampleClass::Infinite;
    if (magnitude == 0)
        return SampleClass::Zero;
    if (magnitude < 0x00800000u)
        return SampleClass::Subnormal;
    return SampleClass::Normal;
}

// The bits as text for a reader ("0x7FC00000"): the value alone would hide
// which NaN, or print a subnormal as 0.
void sampleBitsText(float sample, char (&text)[11]);
