/* SPDX-License-Identifier: ISC */
// The one reader of the strings a VST 2, VST 3 or CLAP plug-in hands over,
// in plain C++ for both probes: untrusted bytes, read up to their
// terminating zero or a bound and never past it, turned into valid UTF-8
// the way the Linux scanner's Qt reads them (QString::fromLatin1,
// fromUtf8, fromUtf16), so that either probe describes a plug-in alike.
#pragma once

#include <cstddef>
#include <string>

// Each byte a character of ISO 8859-1 (VST 2 names, as the helper stores them).
std::string latin1Text(const char *bytes, size_t bound);

// UTF-8: each byte of a bad sequence becomes a replacement character, and
// a byte order mark that opens the text is dropped.
std::string utf8Text(const char *bytes, size_t bound);

// UTF-16 in the platform's byte order: a mark that opens the text is
// dropped, and one written in the other byte order turns the rest around.
// A lone surrogate, which UTF-8 cannot hold, becomes a replacement character.
std::string utf16Text(const char16_t *units, size_t bound);

// A fixed field a plug-in fills, perhaps to its last byte without a zero.
template <size_t N> std::string utf8Field(const char (&field)[N])
{
    return utf8Text(field, N);
}
template <size_t N> std::string utf16Field(const char16_t (&field)[N])
{
    return utf16Text(field, N);
}
