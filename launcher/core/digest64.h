/* SPDX-License-Identifier: ISC */
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrel {

// A fast 64-bit digest of the bytes, the same on every host of one byte
// order (not a cryptographic one): what ties a list's index to the list,
// and a Wine registry's contents to the results that stood on them.
uint64_t digest64(const char *data, size_t size);

} // namespace ombrel
