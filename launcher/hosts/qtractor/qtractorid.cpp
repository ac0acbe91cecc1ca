/* SPDX-License-Identifier: ISC */
#include "qtractorid.h"

namespace ombrel {

namespace {

uint64_t rotate(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

struct SipState
{
    uint64_t v0, v1, v2, v3;
    void round()
    {
        v0 += v1;
        v1 = rotate(v1, 13) ^ v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = rotate(v1, 17) ^ v2;
        v2 = rotate(v2, 32);
    }
    void take(uint64_t word)
    {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

// Little-endian, whatever the machine.
uint64_t word(const unsigned char *bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

uint64_t sipHash24(const QByteArray &data, uint64_t k0, uint64_t k1)
{
    SipState state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                   k1 ^ 0x7465646279746573ULL};
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const uint64_t size = uint64_t(data.size());
    const uint64_t whole = size & ~uint64_t(7);
    for (uint64_t at = 0; at < whole; at += 8)
        state.take(word(bytes + at, 8));
    state.take((size << 56) | word(bytes + whole, int(size - whole)));
    state.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

uint32_t qtractorStableId(const QByteArray &key)
{
    return uint32_t(sipHash24(key, 0, 0));
}

} // namespace ombrel
