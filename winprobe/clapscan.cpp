#include "clapscan.h"

#include "outcomes.h"
#include "paths.h"
#include "text.h"

#include "probe/clap/clapabi.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Bounds on what a plug-in may hand over, as the Linux scanner's.
constexpr uint32_t kMaxPlugins = 100000;
constexpr uint32_t kMaxPorts = 256;
constexpr int64_t kMaxParameters = 65536; // as the Linux scanner bounds them
constexpr int kMaxFeatures = 256;

DWORD mainThread = 0;

bool isMainThread(const Clap::Host *)
{
    return GetCurrentThreadId() == mainThread;
}

bool isAudioThread(const Clap::Host *)
{
    return false;
}

void log(const Clap::Host *, int32_t severity, const char *message)
{
    // The plug-in's own text: bounded, never trusted to end.
    constexpr int kMaxMessage = 1024;
    if (message)
        std::fprintf(stderr, "plug-in log %d: %.*s\n", int(severity), kMaxMessage, message);
}

const Clap::HostThreadCheck threadCheck = {isMainThread, isAudioThread};
const Clap::HostLog hostLog = {log};

const void *hostExtension(const Clap::Host *, const char *id)
{
    if (!id)
        return nullptr;
    if (std::strcmp(id, Clap::kThreadCheckId) == 0)
        return &threadCheck;
    if (std::strcmp(id, Clap::kLogId) == 0)
        return &hostLog;
    return nullptr;
}

void ignoreRequest(const Clap::Host *) { }

const Clap::Host host = {{1, 2, 10}, nullptr,       "Ombrel Plugin Scanner", "Kestrune",    "",
                         "1.0.0",    hostExtension, ignoreRequest,           ignoreRequest, ignoreRequest};

struct Ports
{
    int64_t main = 0;
    int64_t all = 0;
};

Ports audioPorts(const Clap::Plugin *plugin, const Clap::PluginAudioPorts *ports, bool input)
{
    Ports result;
    if (!ports->count || !ports->get)
        return result;
    const uint32_t count = std::min(ports->count(plugin, input), kMaxPorts);
    bool mainSeen = false;
    for (uint32_t index = 0; index < count; ++index) {
        Clap::AudioPortInfo info{};
        if (!ports->get(plugin, index, input, &info))
            continue;
        result.all += info.channelCount;
        if ((info.flags & Clap::kAudioPortIsMain) && !mainSeen) {
            result.main = info.channelCount;
            mainSeen = true;
        }
    }
    return result;
}

int64_t notePorts(const Clap::Plugin *plugin, const Clap::PluginNotePorts *ports, bool input)
{
    int64_t result = 0;
    if (!ports->count || !ports->get)
        return result;
    const uint32_t count = std::min(ports->count(plugin, input), kMaxPorts);
    for (uint32_t index = 0; index < count; ++index) {
        Clap::NotePortInfo info{};
        if (ports->get(plugin, index, input, &info) && info.supportedDialects)
            ++result;
    }
    return result;
}

template <typename Extension> const Extension *extension(const Clap::Plugin *plugin, const char *id)
{
    return plugin->getExtension ? static_cast<const Extension *>(plugin->getExtension(plugin, id)) : nullptr;
}

// Parameters that only report (meters), counted among all of them; as
// the Linux scanner counts them (probe/clap/clapdescriber.cpp).
int64_t readOnlyParameters(const Clap::Plugin *plugin, const Clap::PluginParams *params, int64_t count)
{
    int64_t result = 0;
    const uint32_t asked = uint32_t(count < 0 ? 0 : count > kMaxParameters ? kMaxParameters : count);
    for (uint32_t index = 0; index < asked; ++index) {
        Clap::ParamInfo info{};
        if (params->getInfo(plugin, index, &info) && (info.flags & Clap::kParamIsReadOnly))
            ++result;
    }
    return result;
}

// Extensions are asked only after init: some plug-ins crash when asked before.
void describeInstance(const Clap::PluginFactory *factory, const char *id, WinPlugin *description)
{
    const Clap::Plugin *plugin = factory->createPlugin ? factory->createPlugin(factory, &host, id) : nullptr;
    if (!plugin || !plugin->init || !plugin->destroy)
        return;
    if (plugin->init(plugin)) {
        if (const auto *ports = extension<Clap::PluginAudioPorts>(plugin, Clap::kAudioPortsId)) {
            const Ports in = audioPorts(plugin, ports, true);
            const Ports out = audioPorts(plugin, ports, false);
            description->audioInputs = in.main;
            description->audioInputsAll = in.all;
            description->audioOutputs = out.main;
            description->audioOutputsAll = out.all;
        }
        const auto *notes = extension<Clap::PluginNotePorts>(plugin, Clap::kNotePortsId);
        description->midiInputs = notes ? notePorts(plugin, notes, true) : 0;
        description->midiOutputs = notes ? notePorts(plugin, notes, false) : 0;
        const auto *params = extension<Clap::PluginParams>(plugin, Clap::kParamsId);
        if (params && params->count) {
            description->parameters = params->count(plugin);
            if (params->getInfo)
                description->controlOutputs = readOnlyParameters(plugin, params, *description->parameters);
        }
        description->editor = extension<void>(plugin, Clap::kGuiId) != nullptr;
        const auto *state = extension<Clap::PluginState>(plugin, Clap::kStateId);
        description->savesState = state && state->save && state->load;
    }
    // Never activated, so destroying it at once is allowed, after a failed init too.
    plugin->destroy(plugin);
}

const char *kindOf(const std::vector<std::string> &features)
{
    const auto has = [&features](const char *feature) {
        return std::find(features.begin(), features.end(), feature) != features.end();
    };
    if (has("instrument"))
        return WinKind::instrument;
    if (has("note-effect"))
        return WinKind::noteEffect;
    if (has("analyzer"))
        return WinKind::analyzer;
    if (has("audio-effect"))
        return WinKind::effect;
    return WinKind::other;
}

std::vector<WinPlugin> describePlugins(const Clap::PluginFactory *factory, const std::string &file)
{
    std::vector<WinPlugin> plugins;
    if (!factory->getPluginCount || !factory->getPluginDescriptor)
        return plugins;
    const uint32_t count = std::min(factory->getPluginCount(factory), kMaxPlugins);
    for (uint32_t index = 0; index < count; ++index) {
        const Clap::PluginDescriptor *descriptor = factory->getPluginDescriptor(factory, index);
        // The id and name are mandatory; a descriptor without them names nothing a host could load.
        if (!descriptor || !Clap::isCompatible(descriptor->version) || !descriptor->id || !descriptor->name)
            continue;
        WinPlugin plugin;
        plugin.format = "clap";
        plugin.id = utf8Text(descriptor->id);
        plugin.name = utf8Text(descriptor->name);
        plugin.vendor = utf8Text(descriptor->vendor);
        plugin.version = utf8Text(descriptor->pluginVersion);
        plugin.description = utf8Text(descriptor->description);
        std::vector<std::string> features;
        for (int i = 0; descriptor->features && descriptor->features[i] && i < kMaxFeatures; ++i)
            features.push_back(utf8Text(descriptor->features[i]));
        for (const std::string &feature : features)
            plugin.category += (plugin.category.empty() ? "" : " ") + feature;
        plugin.kind = kindOf(features);
        plugin.file = file;
        plugin.index = index;
        // The descriptor's strings last until deinit; the id is copied for create_plugin.
        describeInstance(factory, plugin.id.c_str(), &plugin);
        plugins.push_back(plugin);
    }
    return plugins;
}

} // namespace

int describeClapFile(const std::wstring &dosPath, const std::string &path, WinFileDescription *description,
                     const DescriptionRead &read)
{
    mainThread = GetCurrentThreadId();
    const HMODULE module = LoadLibraryExW(dosPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        description->cause = "not loadable: " + windowsErrorText(GetLastError());
        return WinOutcomeNoName;
    }
    int outcome = WinOutcomeOk;
    const auto *entry = reinterpret_cast<const Clap::PluginEntry *>(
        reinterpret_cast<void *>(GetProcAddress(module, Clap::kEntrySymbol)));
    const std::string initPath = toUtf8(dosPath);
    if (!entry) {
        description->cause = "no clap_entry";
        outcome = WinOutcomeNoName;
    } else if (!Clap::isCompatible(entry->version)) {
        description->cause = "clap_entry of version " + std::to_string(entry->version.major) + "."
            + std::to_string(entry->version.minor) + "." + std::to_string(entry->version.revision) + ", before 1.0";
        outcome = WinOutcomeNoName;
    } else if (!entry->init || !entry->deinit || !entry->getFactory || !entry->init(initPath.c_str())) {
        // After a refused init nothing else is called, deinit included.
        description->cause = "clap_entry's init refused to start the library";
        outcome = WinOutcomeNoName;
    } else {
        const auto *factory = static_cast<const Clap::PluginFactory *>(entry->getFactory(Clap::kPluginFactoryId));
        if (factory)
            description->plugins = describePlugins(factory, path);
        if (!factory)
            description->cause = "clap_entry offers no plug-in factory";
        else if (description->plugins.empty())
            description->cause = "the plug-in factory lists no plug-in with an id and a name";
        if (description->plugins.empty())
            outcome = WinOutcomeNoName;
        // What deinit does (exit, crash) cannot take what was read with it.
        if (read)
            read(*description);
        entry->deinit();
    }
    // Left loaded: the probe ends next, and unloading would only let a
    // thread the plug-in left running crash in code no longer there.
    return outcome;
}
