/* SPDX-License-Identifier: ISC */
// The launcher names files by their Unix paths; the Windows API wants DOS
// ones. Wine's kernel32 translates (wine_get_dos_file_name, looked up at
// run time: it is no Windows function); a DOS path is taken as it is.
#pragma once

#include <string>

// The DOS path of a Unix path ("/home/a/x.dll" -> "Z:\home\a\x.dll" or the
// drive mapped to it) or of a DOS path; empty when a Unix path cannot be
// translated (not under Wine, or no drive reaches it).
std::wstring dosPathOf(const std::string &path);

// "x" of ".../x.dll" and "x" of ".../x.y.dll", as the Linux scanner names
// a nameless effect (up to the first dot); either separator.
std::string baseNameOf(const std::string &path);
// "x.dll" of ".../x.dll".
std::string fileNameOf(const std::string &path);

// The text of a Windows error code, for causes: "error 193 (...)".
std::string windowsErrorText(unsigned long code);
