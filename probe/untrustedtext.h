#pragma once

#include <QString>

#include <cstddef>

// A plug-in's strings are untrusted: at most this many bytes are taken,
// and no terminating zero is assumed beyond them.
constexpr int kMaxUntrustedTextBytes = 4096;

enum class TextEncoding {
    Utf8,   // bad sequences become replacement characters
    Latin1, // every byte a character: VST 2 names, as the helper stores them
};

// The text at `bytes` up to its zero byte or `bound` bytes, whichever
// comes first; empty for a null pointer. The one reader of a plug-in's
// strings, whatever the format.
QString untrustedText(const char *bytes, size_t bound = kMaxUntrustedTextBytes,
                      TextEncoding encoding = TextEncoding::Utf8);

// A fixed field a plug-in fills, perhaps to its last byte without a zero:
// never read past it. (Named apart: an overload would lose to the one
// above, which would take the bound for the field's.)
template <size_t N> QString untrustedField(const char (&field)[N], TextEncoding encoding = TextEncoding::Utf8)
{
    return untrustedText(field, N, encoding);
}
