#include "vst2scan.h"

#include "outcomes.h"
#include "paths.h"
#include "text.h"

#include "probe/vst2/hostcallback.h"
#include "probe/vst2/vst2abi.h"

#include <windows.h>

#include <iterator>

namespace {

using Vst2::dispatch;

// Hosts hand out 256 bytes for a name; a plug-in may fill them all.
struct TextBuffer
{
    char bytes[256] = {};
    std::string text() const { return latin1Text(bytes, sizeof bytes); }
};

struct Names
{
    std::string name;
    std::string vendor;
    std::string product;
};

Names askNames(Vst2::AEffect *effect)
{
    TextBuffer name;
    TextBuffer vendor;
    TextBuffer product;
    dispatch(effect, Vst2::effGetEffectName, name.bytes);
    dispatch(effect, Vst2::effGetVendorString, vendor.bytes);
    dispatch(effect, Vst2::effGetProductString, product.bytes);
    return {name.text(), vendor.text(), product.text()};
}

bool canDo(Vst2::AEffect *effect, const char *what)
{
    return dispatch(effect, Vst2::effCanDo, const_cast<char *>(what)) == 1;
}

const char *const kCategories[] = {
    "unknown",     "effect",          "synth",       "analysis",        "mastering", "spacializer",
    "room effect", "surround effect", "restoration", "offline process", "shell",     "generator",
};

std::string fourCharacterCode(int32_t id)
{
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((uint32_t(id) >> shift) & 0xff);
        if (byte < 0x20 || byte > 0x7e)
            return std::string();
        code += byte;
    }
    return code;
}

// What the helper's record says, then what the further questions tell.
class EffectScan
{
public:
    EffectScan(Vst2::AEffect *effect, const std::string &path)
        : m_effect(effect)
        , m_path(path)
    {
    }

    // The helper's conversation and the details; the names of an
    // instrument are asked after `read` (they may end the scan).
    WinPlugin describe(const DescriptionRead &read)
    {
        dispatch(m_effect, Vst2::effOpen);
        m_instrument = (m_effect->flags & Vst2::effFlagsIsSynth) != 0;
        WinPlugin plugin;
        plugin.format = "vst2";
        plugin.file = m_path;
        plugin.index = 0;
        if (m_instrument) {
            // Named by its file until it gives names of its own.
            plugin.name = fileNameOf(m_path);
            plugin.kind = WinKind::instrument;
        } else {
            const Names names = askNames(m_effect);
            plugin.name = !names.name.empty() ? names.name
                : !names.product.empty()      ? names.product
                                              : baseNameOf(m_path);
            plugin.vendor = names.vendor;
        }
        plugin.audioInputs = plugin.audioInputsAll = m_effect->numInputs;
        plugin.audioOutputs = plugin.audioOutputsAll = m_effect->numOutputs;
        addDetails(plugin);
        if (m_instrument) {
            WinFileDescription before{{plugin}, std::string(), std::string(), std::string()};
            before.note = "named by its file: the scan ended before the instrument's own names were written down";
            if (read)
                read(before);
            const Names names = askNames(m_effect);
            const std::string name = names.name.empty() ? names.product : names.name;
            if (!name.empty())
                plugin.name = name;
            plugin.vendor = names.vendor;
        }
        dispatch(m_effect, Vst2::effClose);
        return plugin;
    }

private:
    Vst2::AEffect *m_effect;
    std::string m_path;
    bool m_instrument = false;

    void addDetails(WinPlugin &plugin)
    {
        const int32_t uniqueID = m_effect->uniqueID;
        const int32_t flags = m_effect->flags;
        const intptr_t category = dispatch(m_effect, Vst2::effGetPlugCategory);
        const intptr_t vendorVersion = dispatch(m_effect, Vst2::effGetVendorVersion);
        dispatch(m_effect, Vst2::effGetVstVersion);
        const bool receives = canDo(m_effect, "receiveVstMidiEvent") || canDo(m_effect, "receiveVstEvents");
        const bool sends = canDo(m_effect, "sendVstMidiEvent") || canDo(m_effect, "sendVstEvents");
        // 0 is no ID: hosts recall such a plug-in by its file.
        if (uniqueID != 0) {
            plugin.id = std::to_string(uniqueID);
            plugin.fourcc = fourCharacterCode(uniqueID);
        }
        plugin.version = std::to_string(m_effect->version);
        plugin.category = category >= 0 && category < intptr_t(std::size(kCategories))
            ? kCategories[category]
            : std::to_string(int64_t(category));
        const bool synth = m_instrument || category == Vst2::kPlugCategSynth;
        if (synth)
            plugin.kind = WinKind::instrument;
        else if (category == Vst2::kPlugCategAnalysis)
            plugin.kind = WinKind::analyzer;
        else if (category == Vst2::kPlugCategShell || category == Vst2::kPlugCategOfflineProcess)
            plugin.kind = WinKind::other;
        else
            plugin.kind = WinKind::effect;
        plugin.midiInputs = (receives || synth) ? 1 : 0;
        plugin.midiOutputs = sends ? 1 : 0;
        plugin.editor = (flags & Vst2::effFlagsHasEditor) != 0;
        plugin.parameters = m_effect->numParams;
        plugin.programs = m_effect->numPrograms;
        plugin.replacing = (flags & Vst2::effFlagsCanReplacing) != 0;
        plugin.savesState = (flags & Vst2::effFlagsProgramChunks) != 0;
        if (vendorVersion != 0)
            plugin.vendorVersion = int64_t(vendorVersion);
    }
};

} // namespace

int describeVst2Library(const std::wstring &dosPath, const std::string &path, WinFileDescription *description,
                        const DescriptionRead &read)
{
    // Dependent DLLs are looked for beside the plug-in first, as hosts load them.
    const HMODULE module = LoadLibraryExW(dosPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        description->cause = "not loadable: " + windowsErrorText(GetLastError());
        return WinOutcomeNoName;
    }
    auto entry = reinterpret_cast<Vst2::EntryPoint>(reinterpret_cast<void *>(GetProcAddress(module, "VSTPluginMain")));
    if (!entry)
        entry = reinterpret_cast<Vst2::EntryPoint>(reinterpret_cast<void *>(GetProcAddress(module, "main")));
    int outcome = WinOutcomeNoName;
    if (!entry) {
        description->cause = "no VST 2 entry point (VSTPluginMain or main)";
    } else if (Vst2::AEffect *effect = entry(hostCallback)) {
        description->plugins.push_back(EffectScan(effect, path).describe(read));
        outcome = WinOutcomeOk;
        if (read)
            read(*description);
    } else {
        description->cause = "the entry point returned no effect";
    }
    // Left loaded: the probe ends next, and unloading would only let a
    // thread the plug-in left running crash in code no longer there.
    return outcome;
}
