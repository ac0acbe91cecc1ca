#include "text.h"

#include <windows.h>

namespace {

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

constexpr char32_t kReplacement = 0xFFFD;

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

} // namespace

std::string latin1Text(const char *bytes, size_t bound)
{
    std::string out;
    if (!bytes)
        return out;
    const size_t length = boundedLength(bytes, bound);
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
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length;) {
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
    size_t length = 0;
    while (length < bound && units[length])
        ++length;
    for (size_t i = 0; i < length; ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendCodePoint(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
        }
    }
    return out;
}

std::string toUtf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size);
    return out;
}
