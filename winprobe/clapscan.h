#pragma once

#include "description.h"

#include <string>

// A Windows CLAP file (.clap, a DLL) described as the Linux scanner
// describes one: every descriptor of the plug-in factory, then ports,
// parameters and GUI from an instance made and destroyed on this thread,
// never activated. clap_entry's init gets the DOS path, in UTF-8.
// `dosPath` is loaded; `path` is what the description names. Returns an
// outcome (outcomes.h).
int describeClapFile(const std::wstring &dosPath, const std::string &path, WinFileDescription *description,
                     const DescriptionRead &read);
