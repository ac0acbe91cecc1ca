/* SPDX-License-Identifier: ISC */
#include "plaintext.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kSwappedByteOrderMark = 0xFFFE;

size_t boundedLength(const char *bytes, size_t bound)
{
    size_t length = 0;
    while (length < bound && bytes[length])
        ++length;
    return length;
}

void appendCodePoint(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `s` (at most `left`
// bytes), or 0: overlong forms, surrogates and values past U+10FFFF are
// not well-formed.
size_t sequenceLength(const unsigned char *s, size_t left, char32_t *c)
{
    const unsigned char lead = s[0];
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        *c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (length > left)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t swapped(char16_t unit)
{
    return char32_t(char16_t((unit << 8) | (unit >> 8)));
}

} // namespace

std::string latin1Text(const char *bytes, size_t bound)
{
    std::string out;
    if (!bytes)
        return out;
    const size_t length = boundedLength(bytes, bound);
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        appendCodePoint(out, static_cast<unsigned char>(bytes[i]));
    return out;
}

std::string utf8Text(const char *bytes, size_t bound)
{
    std::string out;
    if (!bytes)
        return out;
    const size_t length = boundedLength(bytes, bound);
    out.reserve(length);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = 0;
    char32_t first = 0;
    if (length > 0 && sequenceLength(s, length, &first) == 3 && first == kByteOrderMark)
        i = 3;
    while (i < length) {
        // Runs of ASCII, most of what plug-ins say, are taken as they are.
        size_t ascii = i;
        while (ascii < length && s[ascii] < 0x80)
            ++ascii;
        out.append(bytes + i, ascii - i);
        i = ascii;
        if (i == length)
            break;
        char32_t c = 0;
        const size_t taken = sequenceLength(s + i, length - i, &c);
        appendCodePoint(out, taken ? c : kReplacement);
        i += taken ? taken : 1;
    }
    return out;
}

std::string utf16Text(const char16_t *units, size_t bound)
{
    std::string out;
    if (!units)
        return out;
    size_t length = 0;
    while (length < bound && units[length])
        ++length;
    out.reserve(length);
    size_t i = 0;
    const bool turned = length > 0 && units[0] == kSwappedByteOrderMark;
    if (length > 0 && (units[0] == kByteOrderMark || turned))
        i = 1;
    const auto unitAt = [units, turned](size_t at) { return turned ? swapped(units[at]) : char32_t(units[at]); };
    for (; i < length; ++i) {
        const char32_t unit = unitAt(i);
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(unitAt(i + 1))) {
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else {
            appendCodePoint(out, isHighSurrogate(unit) || isLowSurrogate(unit) ? kReplacement : unit);
        }
    }
    return out;
}
