/* SPDX-License-Identifier: ISC */
#pragma once

#include "plaindescription.h"

#include <string>

// The description as the scanner writes it (contract/filedescription.cpp),
// for the Windows probe, which has no Qt: compact JSON, keys in sorted
// order, absent fields left out, text escaped as Qt escapes it (quote,
// backslash and control characters; everything else as UTF-8), numbers as
// integers. Byte for byte the same, so that a reader cannot tell which
// probe wrote it.
std::string descriptionToJson(const PlainFileDescription &description);
