/* SPDX-License-Identifier: ISC */
#include "entryscan.h"

#include "claphost.h"

#include "contract/outcomecodes.h"
#include "probe/plaintext.h"

#include <algorithm>

namespace {

// Bounds on what a plug-in may hand over: far beyond real ones, short of
// a lying count or an unterminated list running for hours.
constexpr uint32_t kMaxPlugins = 100000;
constexpr uint32_t kMaxPorts = 256;
// Far more parameters than any plug-in has; past it they are not asked about.
constexpr int64_t kMaxParameters = 65536;
constexpr int kMaxFeatures = 256;
constexpr size_t kMaxText = 64 * 1024;

// A descriptor's strings end with a NUL by the format's word; that word is
// not taken further than kMaxText.
std::string text(const char *string)
{
    return utf8Text(string, kMaxText);
}

std::vector<std::string> featuresOf(const char *const *features)
{
    std::vector<std::string> list;
    for (int i = 0; features && features[i] && i < kMaxFeatures; ++i)
        list.push_back(text(features[i]));
    return list;
}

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

// Note ports that take or give MIDI or the format's own notes.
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

// Parameters that only report (meters), counted among all of them.
int64_t readOnlyParameters(const Clap::Plugin *plugin, const Clap::PluginParams *params, int64_t count)
{
    int64_t result = 0;
    const auto asked = uint32_t(std::clamp<int64_t>(count, 0, kMaxParameters));
    for (uint32_t index = 0; index < asked; ++index) {
        Clap::ParamInfo info{};
        if (params->getInfo(plugin, index, &info) && (info.flags & Clap::kParamIsReadOnly))
            ++result;
    }
    return result;
}

template <typename Extension> const Extension *extension(const Clap::Plugin *plugin, const char *id)
{
    return plugin->getExtension ? static_cast<const Extension *>(plugin->getExtension(plugin, id)) : nullptr;
}

// Ports, parameters and GUI from one instance. Extensions are asked only
// after init: some plug-ins crash when asked before.
void describeInstance(const Clap::PluginFactory *factory, const ClapHost &host, const char *id, PlainPlugin *plugin)
{
    const Clap::Plugin *instance = factory->createPlugin ? factory->createPlugin(factory, host.host(), id) : nullptr;
    if (!instance || !instance->init || !instance->destroy)
        return;
    if (instance->init(instance)) {
        if (const auto *ports = extension<Clap::PluginAudioPorts>(instance, Clap::kAudioPortsId)) {
            const Ports in = audioPorts(instance, ports, true);
            const Ports out = audioPorts(instance, ports, false);
            plugin->audioInputs = in.main;
            plugin->audioInputsAll = in.all;
            plugin->audioOutputs = out.main;
            plugin->audioOutputsAll = out.all;
        }
        const auto *notes = extension<Clap::PluginNotePorts>(instance, Clap::kNotePortsId);
        plugin->midiInputs = notes ? notePorts(instance, notes, true) : 0;
        plugin->midiOutputs = notes ? notePorts(instance, notes, false) : 0;
        const auto *params = extension<Clap::PluginParams>(instance, Clap::kParamsId);
        if (params && params->count) {
            plugin->parameters = params->count(instance);
            if (params->getInfo)
                plugin->controlOutputs = readOnlyParameters(instance, params, *plugin->parameters);
        }
        plugin->editor = extension<void>(instance, Clap::kGuiId) != nullptr;
        const auto *state = extension<Clap::PluginState>(instance, Clap::kStateId);
        plugin->savesState = state && state->save && state->load;
    }
    // Never activated, so destroying it at once is allowed, after a failed init too.
    instance->destroy(instance);
}

std::vector<PlainPlugin> describePlugins(const Clap::PluginFactory *factory, const std::string &file)
{
    const ClapHost host;
    std::vector<PlainPlugin> plugins;
    if (!factory->getPluginCount || !factory->getPluginDescriptor)
        return plugins;
    const uint32_t count = std::min(factory->getPluginCount(factory), kMaxPlugins);
    for (uint32_t index = 0; index < count; ++index) {
        const Clap::PluginDescriptor *descriptor = factory->getPluginDescriptor(factory, index);
        // The id and name are mandatory; a descriptor without them names nothing a host could load.
        if (!descriptor || !Clap::isCompatible(descriptor->version) || !descriptor->id || !descriptor->name)
            continue;
        PlainPlugin plugin;
        plugin.format = "clap";
        plugin.id = text(descriptor->id);
        plugin.name = text(descriptor->name);
        plugin.vendor = text(descriptor->vendor);
        plugin.version = text(descriptor->pluginVersion);
        plugin.description = text(descriptor->description);
        const std::vector<std::string> features = featuresOf(descriptor->features);
        for (size_t i = 0; i < features.size(); ++i)
            plugin.category += (i > 0 ? " " : "") + features[i];
        plugin.kind = clapKind(features);
        plugin.file = file;
        plugin.index = index;
        // The descriptor's strings last until deinit; the id is copied for create_plugin.
        describeInstance(factory, host, plugin.id.c_str(), &plugin);
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

// Why a loaded library's entry is not one a scan may start, or empty.
std::string entryRefused(const Clap::PluginEntry *entry)
{
    if (!entry)
        return "no clap_entry";
    if (!Clap::isCompatible(entry->version))
        return "clap_entry of version " + std::to_string(entry->version.major) + "."
            + std::to_string(entry->version.minor) + "." + std::to_string(entry->version.revision) + ", before 1.0";
    return std::string();
}

} // namespace

const char *clapKind(const std::vector<std::string> &features)
{
    const auto has = [&features](const char *feature) {
        return std::find(features.begin(), features.end(), feature) != features.end();
    };
    if (has("instrument"))
        return PlainKind::instrument;
    if (has("note-effect"))
        return PlainKind::noteEffect;
    if (has("analyzer"))
        return PlainKind::analyzer;
    if (has("audio-effect"))
        return PlainKind::effect;
    return PlainKind::other;
}

int describeEntry(const Clap::PluginEntry *entry, const std::string &initPath, const std::string &file,
                  PlainFileDescription *description, const PlainDescriptionRead &read)
{
    description->cause = entryRefused(entry);
    if (!description->cause.empty())
        return OutcomeNoName;
    if (!entry->init || !entry->deinit || !entry->getFactory || !entry->init(initPath.c_str())) {
        // After a refused init nothing else is called, deinit included.
        description->cause = "clap_entry's init refused to start the library";
        return OutcomeNoName;
    }
    const auto *factory = static_cast<const Clap::PluginFactory *>(entry->getFactory(Clap::kPluginFactoryId));
    if (factory)
        description->plugins = describePlugins(factory, file);
    if (!factory)
        description->cause = "clap_entry offers no plug-in factory";
    else if (description->plugins.empty())
        description->cause = "the plug-in factory lists no plug-in with an id and a name";
    // What deinit does (exit, crash) cannot take what was read with it.
    announcePlainRead(read, *description);
    entry->deinit();
    return description->plugins.empty() ? OutcomeNoName : OutcomeOk;
}
