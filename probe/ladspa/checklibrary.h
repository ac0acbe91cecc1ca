/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/check/checkedplugin.h"
#include "probe/loadedlibrary.h"

#include <memory>
#include <string>

// The library of a LADSPA or DSSI plug-in being checked: loaded once by its
// path, kept loaded for as long as the check's plug-in lives, and asked for
// the descriptor at the index the scan found the plug-in at.
class IndexedCheckLibrary
{
public:
    // Loads `target.path` and resolves `symbol`; `why` says what failed.
    bool open(const CheckTarget &target, const char *symbol, std::string *why);
    // The entry function, once open.
    template <typename Function> Function entry() const { return reinterpret_cast<Function>(m_entry); }

private:
    std::unique_ptr<LoadedLibrary> m_library;
    void *m_entry = nullptr;
};

// LADSPA's opener (CheckOpener): the plug-in at the target's index, which
// must still carry the target's id.
std::unique_ptr<CheckedPlugin> openLadspaCheck(const CheckTarget &target, std::string *why);
