/* SPDX-License-Identifier: ISC */
#include "vst2scan.h"

#include "paths.h"

#include "contract/outcomecodes.h"
#include "probe/vst2/effectscan.h"
#include "probe/vst2/hostcallback.h"

#include <windows.h>

int describeVst2Library(const std::wstring &dosPath, const std::string &path, PlainFileDescription *description,
                        const PlainDescriptionRead &read)
{
    // Dependent DLLs are looked for beside the plug-in first, as hosts load them.
    const HMODULE module = LoadLibraryExW(dosPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        description->cause = "not loadable: " + windowsErrorText(GetLastError());
        return OutcomeNoName;
    }
    auto entry = reinterpret_cast<Vst2::EntryPoint>(reinterpret_cast<void *>(GetProcAddress(module, "VSTPluginMain")));
    if (!entry)
        entry = reinterpret_cast<Vst2::EntryPoint>(reinterpret_cast<void *>(GetProcAddress(module, "main")));
    int outcome = OutcomeNoName;
    if (!entry) {
        description->cause = "no VST 2 entry point (VSTPluginMain or main)";
    } else if (Vst2::AEffect *effect = entry(hostCallback)) {
        const std::string fileName = fileNameOf(path);
        const auto beforeNames = [&](const Vst2Answers &soFar) {
            announcePlainRead(read, vst2DescriptionBeforeNames(soFar, path, fileName));
        };
        const Vst2Answers answers = askEffect(effect, Vst2Questions::Describing, beforeNames);
        description->plugins.push_back(vst2Plugin(answers, path, fileName));
        outcome = OutcomeOk;
        announcePlainRead(read, *description);
    } else {
        description->cause = "the entry point returned no effect";
    }
    // Left loaded: the probe ends next, and unloading would only let a
    // thread the plug-in left running crash in code no longer there.
    return outcome;
}
