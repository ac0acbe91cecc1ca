// A plug-in's texts are untrusted bytes: read up to their terminating zero
// or a bound, never past it, and turned into valid UTF-8 the way the Linux
// scanner's Qt reads them, so that both describe a plug-in alike.
#pragma once

#include <cstddef>
#include <string>

// Longer than any name or list a plug-in has any reason to give.
constexpr size_t kMaxText = 64 * 1024;

// Each byte a character of ISO 8859-1 (VST 2 names, as the scanner reads them).
std::string latin1Text(const char *bytes, size_t bound = kMaxText);
// UTF-8, each byte of a bad sequence a replacement character; empty for null.
std::string utf8Text(const char *bytes, size_t bound = kMaxText);
// UTF-16, a lone surrogate a replacement character.
std::string utf16Text(const char16_t *units, size_t bound);

// Between the Windows API's UTF-16 and UTF-8.
std::string toUtf8(const std::wstring &text);
std::wstring fromUtf8(const std::string &text);
