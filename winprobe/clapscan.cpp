/* SPDX-License-Identifier: ISC */
#include "clapscan.h"

#include "paths.h"
#include "text.h"

#include "contract/outcomecodes.h"
#include "probe/clap/entryscan.h"

#include <windows.h>

int describeClapFile(const std::wstring &dosPath, const std::string &path, PlainFileDescription *description,
                     const PlainDescriptionRead &read)
{
    const HMODULE module = LoadLibraryExW(dosPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        description->cause = "not loadable: " + windowsErrorText(GetLastError());
        return OutcomeNoName;
    }
    const auto *entry = reinterpret_cast<const Clap::PluginEntry *>(
        reinterpret_cast<void *>(GetProcAddress(module, Clap::kEntrySymbol)));
    // Left loaded: the probe ends next, and unloading would only let a
    // thread the plug-in left running crash in code no longer there.
    return describeEntry(entry, toUtf8(dosPath), path, description, read);
}
