/* SPDX-License-Identifier: ISC */
#include "clapcheck.h"

#include "claphost.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Ports and channels a check drives at most: more is a layout we do not feed.
constexpr uint32_t kMostPorts = 64;
constexpr int kMostChannels = 64;
constexpr size_t kMostEvents = 64;

// The initialized entry and the library under it: de-initialized when the
// last plug-in or instance lets go, then unloaded.
struct Module
{
    const Clap::PluginEntry *entry;
    std::shared_ptr<void> library;
    const Clap::PluginFactory *factory = nullptr;
    ClapHost host{ClapHost::Purpose::Processing};
    ~Module() { entry->deinit(); }
};

template <typename Extension> const Extension *extension(const Clap::Plugin *plugin, const char *id)
{
    return plugin->getExtension ? static_cast<const Extension *>(plugin->getExtension(plugin, id)) : nullptr;
}

// The calling thread is the audio thread for the length of a call.
struct AudioThread
{
    AudioThread() { setClapAudioThread(true); }
    ~AudioThread() { setClapAudioThread(false); }
};

// Events handed to the plug-in: headers of records kept by the instance.
struct EventList
{
    std::vector<const Clap::EventHeader *> events;
    Clap::InputEvents list{this, size, get};

    static uint32_t size(const Clap::InputEvents *list)
    {
        return uint32_t(static_cast<const EventList *>(list->ctx)->events.size());
    }
    static const Clap::EventHeader *get(const Clap::InputEvents *list, uint32_t index)
    {
        const auto &events = static_cast<const EventList *>(list->ctx)->events;
        return index < events.size() ? events[index] : nullptr;
    }
};

// What the plug-in sends is dropped: the check reads only its audio.
bool dropEvent(const Clap::OutputEvents *, const Clap::EventHeader *)
{
    return true;
}
const Clap::OutputEvents kDropEvents = {nullptr, dropEvent};

struct Parameter
{
    uint32_t id;
    double lower, upper, initial;
};

class ClapInstance : public CheckedInstance
{
public:
    ClapInstance(std::shared_ptr<Module> module, const Clap::Plugin *plugin)
        : m_module(std::move(module))
        , m_plugin(plugin)
    {
        m_notes.reserve(kMostEvents);
        m_changes.reserve(kMostEvents);
        m_events.events.reserve(2 * kMostEvents);
    }
    ~ClapInstance() override { m_plugin->destroy(m_plugin); }

    // Reads the ports, parameters and state; says why the check cannot
    // drive the plug-in, or returns an empty text.
    std::string readLayout()
    {
        if (const auto *ports = extension<Clap::PluginAudioPorts>(m_plugin, Clap::kAudioPortsId)) {
            for (const bool input : {true, false}) {
                const uint32_t count = ports->count ? ports->count(m_plugin, input) : 0;
                if (count > kMostPorts)
                    return std::to_string(count) + " audio ports";
                for (uint32_t index = 0; index < count; ++index) {
                    Clap::AudioPortInfo info{};
                    if (!ports->get || !ports->get(m_plugin, index, input, &info))
                        return "audio port " + std::to_string(index) + " could not be read";
                    (input ? m_inputPorts : m_outputPorts).push_back(info.channelCount);
                    (input ? m_inputChannels : m_outputChannels) += int(info.channelCount);
                }
            }
        }
        if (m_inputChannels > kMostChannels || m_outputChannels > kMostChannels)
            return std::to_string(m_inputChannels) + " input and " + std::to_string(m_outputChannels)
                + " output channels";
        if (const auto *notes = extension<Clap::PluginNotePorts>(m_plugin, Clap::kNotePortsId))
            m_takesNotes = notes->count && notes->count(m_plugin, true) > 0;
        m_params = extension<Clap::PluginParams>(m_plugin, Clap::kParamsId);
        const uint32_t count = m_params && m_params->count && m_params->getInfo ? m_params->count(m_plugin) : 0;
        for (uint32_t index = 0; index < count && m_parameters.size() < size_t(kSweptParameters); ++index) {
            Clap::ParamInfo info{};
            if (m_params->getInfo(m_plugin, index, &info) && !(info.flags & Clap::kParamIsReadOnly))
                m_parameters.push_back({info.id, info.minValue, info.maxValue, info.defaultValue});
        }
        m_state = extension<Clap::PluginState>(m_plugin, Clap::kStateId);
        m_inputBuffers.resize(m_inputPorts.size());
        m_outputBuffers.resize(m_outputPorts.size());
        m_inputPointers.resize(size_t(m_inputChannels) + 1);
        m_outputPointers.resize(size_t(m_outputChannels) + 1);
        return std::string();
    }

    int inputChannels() const override { return m_inputChannels; }
    int outputChannels() const override { return m_outputChannels; }
    bool takesNotes() const override { return m_takesNotes; }
    int sweepableParameters() const override { return int(m_parameters.size()); }

    bool activate(std::string *why) override
    {
        if (!m_plugin->activate(m_plugin, kCheckSampleRate, 1, kCheckBlockFrames)) {
            *why = "activate returned false";
            return false;
        }
        m_active = true;
        const AudioThread audio;
        if (m_plugin->startProcessing && !m_plugin->startProcessing(m_plugin)) {
            *why = "start_processing returned false";
            return false;
        }
        m_processing = true;
        return true;
    }

    bool process(const float *const *inputs, float *const *outputs, int frames, const std::vector<CheckNote> &notes,
                 std::string *why) override
    {
        if (notes.size() + m_changes.size() > kMostEvents) {
            *why = "more events in a block than the check sends";
            return false;
        }
        // The run's channels, port after port; its pointers may change between blocks.
        connect(m_inputBuffers, m_inputPorts, m_inputPointers, const_cast<float *const *>(inputs));
        connect(m_outputBuffers, m_outputPorts, m_outputPointers, outputs);
        queueNotes(notes);
        Clap::Process block{};
        block.steadyTime = m_steadyTime;
        block.framesCount = uint32_t(frames);
        block.audioInputs = m_inputBuffers.data();
        block.audioOutputs = m_outputBuffers.data();
        block.audioInputsCount = uint32_t(m_inputBuffers.size());
        block.audioOutputsCount = uint32_t(m_outputBuffers.size());
        block.inEvents = &m_events.list;
        block.outEvents = &kDropEvents;
        int32_t status;
        {
            const AudioThread audio;
            status = m_plugin->process(m_plugin, &block);
        }
        m_steadyTime += frames;
        m_events.events.clear();
        m_changes.clear();
        if (status == Clap::kProcessError) {
            *why = "process answered CLAP_PROCESS_ERROR";
            return false;
        }
        return true;
    }

    void setParameter(int index, Bound bound) override
    {
        if (index < 0 || size_t(index) >= m_parameters.size())
            return;
        const Parameter &parameter = m_parameters[size_t(index)];
        Clap::EventParamValue change{};
        change.header = {sizeof change, 0, Clap::kCoreEventSpace, Clap::kEventParamValue, 0};
        change.paramId = parameter.id;
        change.noteId = -1;
        change.portIndex = change.channel = change.key = -1;
        change.value = bound == Bound::Lower ? parameter.lower
            : bound == Bound::Upper          ? parameter.upper
                                             : parameter.initial;
        // Sent with the next block, which the run processes right after.
        m_changes.push_back(change);
    }

    StateSaved saveState(std::string *why) override
    {
        if (!m_state || !m_state->save || !m_state->load)
            return StateSaved::NoState;
        m_saved.clear();
        const Clap::OStream stream = {&m_saved, write};
        if (!m_state->save(m_plugin, &stream)) {
            *why = "state save returned false";
            return StateSaved::Failed;
        }
        return StateSaved::Saved;
    }

    bool loadStateFrom(CheckedInstance &saved, std::string *why) override
    {
        Reading reading{static_cast<ClapInstance &>(saved).m_saved, 0};
        const Clap::IStream stream = {&reading, read};
        if (!m_state || !m_state->load) {
            *why = "this instance has no state to load into";
            return false;
        }
        if (!m_state->load(m_plugin, &stream)) {
            *why = "state load returned false for " + std::to_string(reading.bytes.size()) + " saved bytes";
            return false;
        }
        return true;
    }

    void deactivate() override
    {
        if (m_processing && m_plugin->stopProcessing) {
            const AudioThread audio;
            m_plugin->stopProcessing(m_plugin);
        }
        m_processing = false;
        if (m_active)
            m_plugin->deactivate(m_plugin);
        m_active = false;
    }

private:
    struct Reading
    {
        const std::string &bytes;
        size_t at;
    };

    static int64_t write(const Clap::OStream *stream, const void *buffer, uint64_t size)
    {
        static_cast<std::string *>(stream->ctx)->append(static_cast<const char *>(buffer), size_t(size));
        return int64_t(size);
    }
    // In pieces of at most 4 KiB: a plug-in must take short reads.
    static int64_t read(const Clap::IStream *stream, void *buffer, uint64_t size)
    {
        auto *reading = static_cast<Reading *>(stream->ctx);
        const size_t count = std::min({size_t(size), reading->bytes.size() - reading->at, size_t(4096)});
        std::memcpy(buffer, reading->bytes.data() + reading->at, count);
        reading->at += count;
        return int64_t(count);
    }

    static void connect(std::vector<Clap::AudioBuffer> &buffers, const std::vector<uint32_t> &ports,
                        std::vector<float *> &pointers, float *const *channels)
    {
        size_t channel = 0;
        for (size_t port = 0; port < ports.size(); ++port) {
            buffers[port] = Clap::AudioBuffer{};
            buffers[port].data32 = pointers.data() + channel;
            buffers[port].channelCount = ports[port];
            for (uint32_t i = 0; i < ports[port]; ++i, ++channel)
                pointers[channel] = channels[channel];
        }
    }

    // Notes and parameter changes, sorted by frame as the format wants.
    void queueNotes(const std::vector<CheckNote> &notes)
    {
        m_notes.clear();
        for (const CheckNote &note : notes) {
            Clap::EventNote event{};
            event.header = {sizeof event, uint32_t(note.frame), Clap::kCoreEventSpace,
                            note.on ? Clap::kEventNoteOn : Clap::kEventNoteOff, 1};
            event.noteId = -1;
            event.portIndex = 0;
            event.channel = 0;
            event.key = int16_t(note.key);
            event.velocity = note.velocity;
            m_notes.push_back(event);
        }
        for (const Clap::EventParamValue &change : m_changes)
            m_events.events.push_back(&change.header);
        for (const Clap::EventNote &note : m_notes)
            m_events.events.push_back(&note.header);
        std::stable_sort(m_events.events.begin(), m_events.events.end(),
                         [](const Clap::EventHeader *a, const Clap::EventHeader *b) { return a->time < b->time; });
    }

    std::shared_ptr<Module> m_module;
    const Clap::Plugin *m_plugin;
    std::vector<uint32_t> m_inputPorts, m_outputPorts; // channels per port
    int m_inputChannels = 0, m_outputChannels = 0;
    bool m_takesNotes = false;
    const Clap::PluginParams *m_params = nullptr;
    const Clap::PluginState *m_state = nullptr;
    std::vector<Parameter> m_parameters; // those the sweep sets
    std::vector<Clap::AudioBuffer> m_inputBuffers, m_outputBuffers;
    std::vector<float *> m_inputPointers, m_outputPointers;
    std::vector<Clap::EventNote> m_notes;
    std::vector<Clap::EventParamValue> m_changes;
    EventList m_events;
    int64_t m_steadyTime = 0;
    std::string m_saved;
    bool m_active = false, m_processing = false;
};

class ClapPlugin : public CheckedPlugin
{
public:
    ClapPlugin(std::shared_ptr<Module> module, const Clap::PluginDescriptor *descriptor)
        : m_module(std::move(module))
        , m_id(descriptor->id)
        , m_instrument(isInstrument(descriptor->features))
    {
    }

    bool isInstrument() const override { return m_instrument; }

    std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *unchecked) override
    {
        const Clap::Plugin *plugin
            = m_module->factory->createPlugin(m_module->factory, m_module->host.host(), m_id.c_str());
        if (!plugin) {
            *why = "create_plugin returned no plug-in";
            return nullptr;
        }
        if (!plugin->init(plugin)) {
            plugin->destroy(plugin);
            *why = "init returned false";
            return nullptr;
        }
        auto instance = std::make_unique<ClapInstance>(m_module, plugin);
        const std::string undrivable = instance->readLayout();
        if (!undrivable.empty()) {
            *why = undrivable;
            *unchecked = true;
            return nullptr;
        }
        return instance;
    }

private:
    static bool isInstrument(const char *const *features)
    {
        for (int i = 0; features && features[i] && i < 256; ++i) {
            if (std::strcmp(features[i], "instrument") == 0)
                return true;
        }
        return false;
    }

    std::shared_ptr<Module> m_module;
    std::string m_id;
    bool m_instrument;
};

} // namespace

std::unique_ptr<CheckedPlugin> clapCheckedPlugin(const Clap::PluginEntry *entry, const std::string &initPath,
                                                 const std::string &id, std::shared_ptr<void> library, std::string *why)
{
    if (!entry || !Clap::isCompatible(entry->version)) {
        *why = entry ? "clap_entry is of a draft version" : "no clap_entry";
        return nullptr;
    }
    if (!entry->init(initPath.c_str())) {
        *why = "the entry's init returned false";
        return nullptr;
    }
    auto module = std::make_shared<Module>();
    module->entry = entry;
    module->library = std::move(library);
    module->factory = static_cast<const Clap::PluginFactory *>(entry->getFactory(Clap::kPluginFactoryId));
    if (!module->factory) {
        *why = "the entry has no plug-in factory";
        return nullptr;
    }
    const uint32_t count = module->factory->getPluginCount(module->factory);
    for (uint32_t index = 0; index < count; ++index) {
        const Clap::PluginDescriptor *descriptor = module->factory->getPluginDescriptor(module->factory, index);
        if (descriptor && descriptor->id && Clap::isCompatible(descriptor->version)
            && (id.empty() || id == descriptor->id))
            return std::make_unique<ClapPlugin>(module, descriptor);
    }
    *why = id.empty() ? "the factory lists no plug-in" : "the factory lists no plug-in " + id;
    return nullptr;
}
