/* SPDX-License-Identifier: ISC */
#include "launcher/core/digest64.h"

#include <cstring>

namespace ombrel {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;

inline uint64_t rotate(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

inline uint64_t mix(uint64_t lane, uint64_t word)
{
    return rotate(lane + word * kPrime2, 31) * kPrime1;
}

inline uint64_t word64(const char *at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

} // namespace

uint64_t digest64(const char *data, size_t size)
{
    // Four lanes over 32-byte blocks, so that the multiplications overlap:
    // 8 MiB in about a millisecond.
    uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int i = 0; i < 4; ++i)
            lanes[i] = mix(lanes[i], word64(data + at + 8 * i));
    }
    uint64_t digest = rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
    for (; at + 8 <= size; at += 8)
        digest = rotate(digest ^ mix(0, word64(data + at)), 27) * kPrime1 + kPrime3;
    for (; at < size; ++at)
        digest = rotate(digest ^ (uint64_t(uint8_t(data[at])) * kPrime3), 11) * kPrime1;
    digest ^= uint64_t(size);
    digest ^= digest >> 33;
    digest *= kPrime2;
    digest ^= digest >> 29;
    digest *= kPrime3;
    return digest ^ (digest >> 32);
}

} // namespace ombrel
