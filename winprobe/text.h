/* SPDX-License-Identifier: ISC */
// Between the Windows API's UTF-16 and UTF-8, for paths, arguments and
// the environment. (A plug-in's own texts are read by probe/plaintext.h.)
#pragma once

#include <string>

std::string toUtf8(const std::wstring &text);
std::wstring fromUtf8(const std::string &text);
