#pragma once

#include "description.h"

#include <string>

// A VST 2 library (.dll) described as the Linux scanner describes one for
// the launcher: the helper's questions (effOpen, names, channels), the
// describing scan's further ones (ID, version, category, can-dos, counts),
// an instrument's own names asked last, after `read` was called with what
// it gave before them. `dosPath` is loaded; `path` is what the description
// names. Returns an outcome (outcomes.h).
int describeVst2Library(const std::wstring &dosPath, const std::string &path, WinFileDescription *description,
                        const DescriptionRead &read);
