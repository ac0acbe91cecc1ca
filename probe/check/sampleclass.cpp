/* SPDX-License-Identifier: ISC */
#include "sampleclass.h"

#include <cstdio>

void sampleBitsText(float sample, char (&text)[11])
{
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    std::snprintf(text, sizeof text, "0x%08X", unsigned(bits));
}
