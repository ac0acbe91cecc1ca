#pragma once

#include "description.h"

#include <string>

// The description as the scanner writes it (contract/filedescription.cpp):
// compact JSON, keys in sorted order, absent fields left out, text escaped
// as Qt escapes it (quote, backslash and control characters; everything
// else as UTF-8), numbers as integers. Byte for byte the same, so that a
// reader cannot tell which scanner wrote it.
std::string descriptionToJson(const WinFileDescription &description);
