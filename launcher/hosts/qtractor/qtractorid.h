/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>

#include <cstdint>

namespace ombrel {

// SipHash-2-4 of `data` under the 128-bit key (k0, k1): a keyed hash with
// the same value on every system, word size and Qt version.
uint64_t sipHash24(const QByteArray &data, uint64_t k0, uint64_t k1);

// The id Qtractor's reply gives a VST 3 class or a CLAP plug-in, which its
// own helper takes from a hash that changes with every run: here the low
// 32 bits of SipHash-2-4 under a zero key of the class ID's 16 bytes
// (VST 3) or the id's UTF-8 bytes (CLAP), so that one plug-in keeps one id.
uint32_t qtractorStableId(const QByteArray &key);

} // namespace ombrel
