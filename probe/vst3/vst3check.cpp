/* SPDX-License-Identifier: ISC */
#include "vst3check.h"

#include "hostapplication.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Vst3;

namespace {

// Buses, channels and events a check drives at most.
constexpr int32_t kMostBuses = 16;
constexpr int kMostChannels = 64;
constexpr size_t kMostEvents = 64;
constexpr size_t kMostQueues = 64;
constexpr size_t kMostPoints = 16;

bool sameIid(const char *iid, const Iid &wanted)
{
    return std::memcmp(iid, wanted.bytes, sizeof wanted.bytes) == 0;
}

template <typename Vtbl> const Vtbl *table(void *object)
{
    return static_cast<Object<Vtbl> *>(object)->vtbl;
}

template <typename Vtbl> void *query(void *object, const Iid &iid)
{
    void *answer = nullptr;
    if (table<FUnknownVtbl>(object)->queryInterface(object, iid.bytes, &answer) != kResultOk)
        return nullptr;
    return answer;
}

void release(void *object)
{
    if (object)
        table<FUnknownVtbl>(object)->release(object);
}

// The host's objects live as long as the instance that made them: their
// counts are not kept, and queries answer only their own interface.
template <typename Self> struct HostObject
{
    static tresult VST3_CALL queryInterface(void *self, const char *iid, void **object)
    {
        if (sameIid(iid, kFUnknownIid) || sameIid(iid, Self::kIid)) {
            *object = self;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL addRef(void *) { return 1; }
    static uint32_t VST3_CALL release(void *) { return 1; }
    static constexpr FUnknownVtbl kUnknown = {queryInterface, addRef, release};
};

// The block's notes; the plug-in's own events are dropped.
struct EventList : HostObject<EventList>
{
    static constexpr const Iid &kIid = kEventListIid;
    const EventListVtbl *vtbl;
    std::vector<Event> events;
    bool output;

    explicit EventList(bool isOutput)
        : vtbl(&kTable)
        , output(isOutput)
    {
        events.reserve(kMostEvents);
    }
    static int32_t VST3_CALL count(void *self) { return int32_t(static_cast<EventList *>(self)->events.size()); }
    static tresult VST3_CALL get(void *self, int32_t index, Event *event)
    {
        const auto &events = static_cast<EventList *>(self)->events;
        if (index < 0 || size_t(index) >= events.size() || !event)
            return kInvalidArgument;
        *event = events[size_t(index)];
        return kResultOk;
    }
    static tresult VST3_CALL add(void *self, Event *)
    {
        return static_cast<EventList *>(self)->output ? kResultOk : kResultFalse;
    }
    static constexpr EventListVtbl kTable = {kUnknown, count, get, add};
};

// One parameter's points in a block.
struct ValueQueue : HostObject<ValueQueue>
{
    static constexpr const Iid &kIid = kParamValueQueueIid;
    const ParamValueQueueVtbl *vtbl = &kTable;
    uint32_t id = 0;
    int32_t points = 0;
    int32_t offsets[kMostPoints] = {};
    double values[kMostPoints] = {};

    static uint32_t VST3_CALL parameterId(void *self) { return static_cast<ValueQueue *>(self)->id; }
    static int32_t VST3_CALL pointCount(void *self) { return static_cast<ValueQueue *>(self)->points; }
    static tresult VST3_CALL point(void *self, int32_t index, int32_t *offset, double *value)
    {
        auto *queue = static_cast<ValueQueue *>(self);
        if (index < 0 || index >= queue->points || !offset || !value)
            return kInvalidArgument;
        *offset = queue->offsets[index];
        *value = queue->values[index];
        return kResultOk;
    }
    static tresult VST3_CALL addPoint(void *self, int32_t offset, double value, int32_t *index)
    {
        auto *queue = static_cast<ValueQueue *>(self);
        if (size_t(queue->points) >= kMostPoints)
            return kResultFalse;
        queue->offsets[queue->points] = offset;
        queue->values[queue->points] = value;
        if (index)
            *index = queue->points;
        ++queue->points;
        return kResultOk;
    }
    static constexpr ParamValueQueueVtbl kTable = {kUnknown, parameterId, pointCount, point, addPoint};
};

// The block's parameter changes, in queues made once: adding never allocates.
struct ParameterChanges : HostObject<ParameterChanges>
{
    static constexpr const Iid &kIid = kParameterChangesIid;
    const ParameterChangesVtbl *vtbl = &kTable;
    std::vector<ValueQueue> queues = std::vector<ValueQueue>(kMostQueues);
    size_t used = 0;

    void clear()
    {
        for (size_t i = 0; i < used; ++i)
            queues[i].points = 0;
        used = 0;
    }
    static int32_t VST3_CALL count(void *self) { return int32_t(static_cast<ParameterChanges *>(self)->used); }
    static void *VST3_CALL data(void *self, int32_t index)
    {
        auto *changes = static_cast<ParameterChanges *>(self);
        return index >= 0 && size_t(index) < changes->used ? &changes->queues[size_t(index)] : nullptr;
    }
    static void *VST3_CALL add(void *self, const uint32_t *id, int32_t *index)
    {
        auto *changes = static_cast<ParameterChanges *>(self);
        if (!id)
            return nullptr;
        size_t at = 0;
        while (at < changes->used && changes->queues[at].id != *id)
            ++at;
        if (at == changes->used) {
            if (at >= changes->queues.size())
                return nullptr;
            changes->queues[at].id = *id;
            changes->queues[at].points = 0;
            ++changes->used;
        }
        if (index)
            *index = int32_t(at);
        return &changes->queues[at];
    }
    static constexpr ParameterChangesVtbl kTable = {kUnknown, count, data, add};
};

// A stream over bytes in memory, for the state.
struct MemoryStream : HostObject<MemoryStream>
{
    static constexpr const Iid &kIid = kBStreamIid;
    const BStreamVtbl *vtbl = &kTable;
    std::string bytes;
    int64_t at = 0;

    static tresult VST3_CALL read(void *self, void *buffer, int32_t size, int32_t *done)
    {
        auto *stream = static_cast<MemoryStream *>(self);
        const int64_t left = std::max<int64_t>(int64_t(stream->bytes.size()) - stream->at, 0);
        const int32_t count = int32_t(std::min<int64_t>(std::max(size, 0), left));
        if (count > 0)
            std::memcpy(buffer, stream->bytes.data() + stream->at, size_t(count));
        stream->at += count;
        if (done)
            *done = count;
        return kResultOk; // a read past the end succeeds with a short count
    }
    static tresult VST3_CALL write(void *self, void *buffer, int32_t size, int32_t *done)
    {
        auto *stream = static_cast<MemoryStream *>(self);
        if (size < 0 || (size > 0 && !buffer))
            return kInvalidArgument;
        if (size_t(stream->at) > stream->bytes.size())
            stream->bytes.resize(size_t(stream->at));
        stream->bytes.replace(size_t(stream->at), std::min(size_t(size), stream->bytes.size() - size_t(stream->at)),
                              static_cast<const char *>(buffer), size_t(size));
        stream->at += size;
        if (done)
            *done = size;
        return kResultOk;
    }
    static tresult VST3_CALL seek(void *self, int64_t position, int32_t mode, int64_t *result)
    {
        auto *stream = static_cast<MemoryStream *>(self);
        const int64_t base = mode == kSeekSet ? 0 : mode == kSeekCur ? stream->at : int64_t(stream->bytes.size());
        if (mode < kSeekSet || mode > kSeekEnd || base + position < 0)
            return kInvalidArgument;
        stream->at = base + position;
        if (result)
            *result = stream->at;
        return kResultOk;
    }
    static tresult VST3_CALL tell(void *self, int64_t *position)
    {
        if (!position)
            return kInvalidArgument;
        *position = static_cast<MemoryStream *>(self)->at;
        return kResultOk;
    }
    static constexpr BStreamVtbl kTable = {kUnknown, read, write, seek, tell};
};

// Edits from the plug-in's own side are taken and ignored.
struct ComponentHandler : HostObject<ComponentHandler>
{
    static constexpr const Iid &kIid = kComponentHandlerIid;
    const ComponentHandlerVtbl *vtbl = &kTable;

    static tresult VST3_CALL edit(void *, uint32_t) { return kResultOk; }
    static tresult VST3_CALL perform(void *, uint32_t, double) { return kResultOk; }
    static tresult VST3_CALL restart(void *, int32_t) { return kResultOk; }
    static constexpr ComponentHandlerVtbl kTable = {kUnknown, edit, perform, edit, restart};
};

struct Parameter
{
    uint32_t id;
    double initial; // normalised, as every value here
};

struct Bus
{
    int32_t channels;
};

// The factory, released when the last plug-in or instance lets go, before
// the module's owner ends it.
struct Module
{
    std::shared_ptr<void> owner;
    void *factory = nullptr;
    ~Module() { release(factory); }
};

class Vst3Instance : public CheckedInstance
{
public:
    Vst3Instance(std::shared_ptr<Module> module, void *component)
        : m_module(std::move(module))
        , m_component(component)
    {
    }
    ~Vst3Instance() override
    {
        if (m_connected) {
            table<ConnectionPointVtbl>(m_componentPoint)->disconnect(m_componentPoint, m_controllerPoint);
            table<ConnectionPointVtbl>(m_controllerPoint)->disconnect(m_controllerPoint, m_componentPoint);
        }
        release(m_componentPoint);
        release(m_controllerPoint);
        release(m_processor);
        if (m_controller && m_ownController)
            table<EditControllerVtbl>(m_controller)->terminate(m_controller);
        release(m_controller);
        if (m_initialized)
            table<ComponentVtbl>(m_component)->terminate(m_component);
        release(m_component);
    }

    // Initializes the component and its controller and reads what the
    // check drives; says why it cannot, setting `undrivable` where that is
    // the check's limit rather than the plug-in's failure.
    bool setUp(std::string *why, bool *undrivable)
    {
        const ComponentVtbl *component = table<ComponentVtbl>(m_component);
        if (const tresult result = component->initialize(m_component, vst3HostApplication()); result != kResultOk) {
            *why = "initialize returned " + std::to_string(result);
            return false;
        }
        m_initialized = true;
        setUpController();
        m_processor = query<AudioProcessorVtbl>(m_component, kAudioProcessorIid);
        if (!m_processor) {
            *why = "the component has no audio processor";
            *undrivable = true;
            return false;
        }
        if (!readBuses(why)) {
            *undrivable = true;
            return false;
        }
        const AudioProcessorVtbl *processor = table<AudioProcessorVtbl>(m_processor);
        if (processor->canProcessSampleSize(m_processor, kSample32) != kResultOk) {
            *why = "it does not process 32-bit samples";
            *undrivable = true;
            return false;
        }
        ProcessSetup setup{kRealtime, kSample32, kCheckBlockFrames, kCheckSampleRate};
        if (const tresult result = processor->setupProcessing(m_processor, &setup); result != kResultOk) {
            *why = "setupProcessing returned " + std::to_string(result);
            return false;
        }
        // Every bus fed: the audio ones and the event input.
        for (const int32_t direction : {kInput, kOutput}) {
            const auto &buses = direction == kInput ? m_inputs : m_outputs;
            for (size_t index = 0; index < buses.size(); ++index)
                component->activateBus(m_component, kAudio, direction, int32_t(index), 1);
        }
        if (m_takesNotes)
            component->activateBus(m_component, kEvent, kInput, 0, 1);
        return true;
    }

    int inputChannels() const override { return m_inputChannels; }
    int outputChannels() const override { return m_outputChannels; }
    bool takesNotes() const override { return m_takesNotes; }
    int sweepableParameters() const override { return int(m_parameters.size()); }

    bool activate(std::string *why) override
    {
        if (const tresult result = table<ComponentVtbl>(m_component)->setActive(m_component, 1); result != kResultOk) {
            *why = "setActive returned " + std::to_string(result);
            return false;
        }
        m_active = true;
        // Not implemented means carry on, as the format's own base classes answer.
        const tresult result = table<AudioProcessorVtbl>(m_processor)->setProcessing(m_processor, 1);
        if (result != kResultOk && result != kNotImplemented) {
            *why = "setProcessing returned " + std::to_string(result);
            return false;
        }
        m_processing = true;
        return true;
    }

    bool process(const float *const *inputs, float *const *outputs, int frames, const std::vector<CheckNote> &notes,
                 std::string *why) override
    {
        if (notes.size() > kMostEvents) {
            *why = "more notes in a block than the check sends";
            return false;
        }
        connect(m_inputBuffers, m_inputs, m_inputPointers, const_cast<float *const *>(inputs));
        connect(m_outputBuffers, m_outputs, m_outputPointers, outputs);
        m_events.events.clear();
        for (const CheckNote &note : notes)
            m_events.events.push_back(eventOf(note));
        m_outputEvents.events.clear();
        m_outputChanges.clear();
        m_context.projectTimeSamples = m_time;
        m_context.continousTimeSamples = m_time;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = int32_t(m_inputs.size());
        data.numOutputs = int32_t(m_outputs.size());
        // Never null, even without buses: plug-ins read the first unchecked.
        data.inputs = m_inputBuffers.data();
        data.outputs = m_outputBuffers.data();
        data.inputParameterChanges = &m_changes;
        data.outputParameterChanges = &m_outputChanges;
        data.inputEvents = &m_events;
        data.outputEvents = &m_outputEvents;
        data.processContext = &m_context;
        const tresult result = table<AudioProcessorVtbl>(m_processor)->process(m_processor, &data);
        m_time += frames;
        m_changes.clear();
        if (result != kResultOk) {
            *why = "process returned " + std::to_string(result);
            return false;
        }
        return true;
    }

    void setParameter(int index, Bound bound) override
    {
        if (index < 0 || size_t(index) >= m_parameters.size())
            return;
        const Parameter &parameter = m_parameters[size_t(index)];
        const double value = bound == Bound::Lower ? 0.0 : bound == Bound::Upper ? 1.0 : parameter.initial;
        // The controller's side, then the processor's with the next block.
        table<EditControllerVtbl>(m_controller)->setParamNormalized(m_controller, parameter.id, value);
        if (void *queue = ParameterChanges::add(&m_changes, &parameter.id, nullptr))
            ValueQueue::addPoint(queue, 0, value, nullptr);
    }

    StateSaved saveState(std::string *why) override
    {
        m_state = MemoryStream{};
        const tresult result = table<ComponentVtbl>(m_component)->getState(m_component, &m_state);
        if (result == kNotImplemented)
            return StateSaved::NoState;
        if (result != kResultOk) {
            *why = "getState returned " + std::to_string(result);
            return StateSaved::Failed;
        }
        return StateSaved::Saved;
    }

    bool loadStateFrom(CheckedInstance &saved, std::string *why) override
    {
        MemoryStream stream;
        stream.bytes = static_cast<Vst3Instance &>(saved).m_state.bytes;
        const tresult result = table<ComponentVtbl>(m_component)->setState(m_component, &stream);
        if (result != kResultOk) {
            *why = "setState returned " + std::to_string(result) + " for " + std::to_string(stream.bytes.size())
                + " saved bytes";
            return false;
        }
        // The controller follows the component, as hosts restore them.
        if (m_controller) {
            stream.at = 0;
            table<EditControllerVtbl>(m_controller)->setComponentState(m_controller, &stream);
        }
        return true;
    }

    void deactivate() override
    {
        if (m_processing)
            table<AudioProcessorVtbl>(m_processor)->setProcessing(m_processor, 0);
        m_processing = false;
        if (m_active)
            table<ComponentVtbl>(m_component)->setActive(m_component, 0);
        m_active = false;
    }

private:
    // The component is its own controller, or names a class that is.
    void setUpController()
    {
        m_controller = query<EditControllerVtbl>(m_component, kEditControllerIid);
        if (!m_controller) {
            char classId[16] = {};
            void *factory = m_module->factory;
            void *controller = nullptr;
            if (table<ComponentVtbl>(m_component)->getControllerClassId(m_component, classId) != kResultOk
                || table<PluginFactoryVtbl>(factory)->createInstance(factory, classId, kEditControllerIid.bytes,
                                                                     &controller)
                    != kResultOk
                || !controller)
                return;
            if (table<EditControllerVtbl>(controller)->initialize(controller, vst3HostApplication()) != kResultOk) {
                release(controller);
                return;
            }
            m_controller = controller;
            m_ownController = true;
        }
        const EditControllerVtbl *controller = table<EditControllerVtbl>(m_controller);
        controller->setComponentHandler(m_controller, &m_handler);
        if (m_ownController) {
            m_componentPoint = query<ConnectionPointVtbl>(m_component, kConnectionPointIid);
            m_controllerPoint = query<ConnectionPointVtbl>(m_controller, kConnectionPointIid);
            if (m_componentPoint && m_controllerPoint) {
                table<ConnectionPointVtbl>(m_componentPoint)->connect(m_componentPoint, m_controllerPoint);
                table<ConnectionPointVtbl>(m_controllerPoint)->connect(m_controllerPoint, m_componentPoint);
                m_connected = true;
            }
        }
        // The controller learns the component's state, as at every start.
        MemoryStream state;
        if (table<ComponentVtbl>(m_component)->getState(m_component, &state) == kResultOk) {
            state.at = 0;
            controller->setComponentState(m_controller, &state);
        }
        const int32_t count = controller->getParameterCount(m_controller);
        for (int32_t index = 0; index < count && m_parameters.size() < size_t(kSweptParameters); ++index) {
            ParameterInfo info{};
            if (controller->getParameterInfo(m_controller, index, &info) == kResultOk
                && !(info.flags & kParameterIsReadOnly))
                m_parameters.push_back({info.id, info.defaultNormalizedValue});
        }
    }

    bool readBuses(std::string *why)
    {
        const ComponentVtbl *component = table<ComponentVtbl>(m_component);
        for (const int32_t direction : {kInput, kOutput}) {
            const int32_t count = component->getBusCount(m_component, kAudio, direction);
            if (count > kMostBuses) {
                *why = std::to_string(count) + " audio buses";
                return false;
            }
            for (int32_t index = 0; index < count; ++index) {
                BusInfo info{};
                if (component->getBusInfo(m_component, kAudio, direction, index, &info) != kResultOk
                    || info.channelCount < 0) {
                    *why = "audio bus " + std::to_string(index) + " could not be read";
                    return false;
                }
                (direction == kInput ? m_inputs : m_outputs).push_back({info.channelCount});
                (direction == kInput ? m_inputChannels : m_outputChannels) += info.channelCount;
            }
        }
        if (m_inputChannels > kMostChannels || m_outputChannels > kMostChannels) {
            *why = std::to_string(m_inputChannels) + " input and " + std::to_string(m_outputChannels)
                + " output channels";
            return false;
        }
        m_takesNotes = component->getBusCount(m_component, kEvent, kInput) > 0;
        // One record more than buses: never an empty array.
        m_inputBuffers.resize(m_inputs.size() + 1);
        m_outputBuffers.resize(m_outputs.size() + 1);
        m_inputPointers.resize(size_t(m_inputChannels) + 1);
        m_outputPointers.resize(size_t(m_outputChannels) + 1);
        m_context.sampleRate = kCheckSampleRate;
        m_context.tempo = 120;
        m_context.timeSigNumerator = 4;
        m_context.timeSigDenominator = 4;
        m_context.state = 1024 | 8192; // tempo and time signature valid
        return true;
    }

    static void connect(std::vector<AudioBusBuffers> &buffers, const std::vector<Bus> &buses,
                        std::vector<float *> &pointers, float *const *channels)
    {
        size_t channel = 0;
        for (size_t bus = 0; bus < buses.size(); ++bus) {
            buffers[bus] = AudioBusBuffers{};
            buffers[bus].numChannels = buses[bus].channels;
            buffers[bus].channelBuffers32 = pointers.data() + channel;
            for (int32_t i = 0; i < buses[bus].channels; ++i, ++channel)
                pointers[channel] = channels[channel];
        }
    }

    static Event eventOf(const CheckNote &note)
    {
        Event event{};
        event.sampleOffset = note.frame;
        event.flags = 1; // live
        if (note.on) {
            event.type = kNoteOnEvent;
            event.noteOn = {0, int16_t(note.key), 0.0f, note.velocity, 0, -1};
        } else {
            event.type = kNoteOffEvent;
            event.noteOff = {0, int16_t(note.key), note.velocity, -1, 0.0f};
        }
        return event;
    }

    std::shared_ptr<Module> m_module;
    void *m_component;
    void *m_controller = nullptr;
    void *m_processor = nullptr;
    void *m_componentPoint = nullptr;
    void *m_controllerPoint = nullptr;
    bool m_initialized = false, m_ownController = false, m_connected = false;
    bool m_active = false, m_processing = false, m_takesNotes = false;
    std::vector<Bus> m_inputs, m_outputs;
    int m_inputChannels = 0, m_outputChannels = 0;
    std::vector<Parameter> m_parameters;
    std::vector<AudioBusBuffers> m_inputBuffers, m_outputBuffers;
    std::vector<float *> m_inputPointers, m_outputPointers;
    EventList m_events{false}, m_outputEvents{true};
    ParameterChanges m_changes, m_outputChanges;
    ProcessContext m_context{};
    ComponentHandler m_handler;
    MemoryStream m_state;
    int64_t m_time = 0;
};

class Vst3Plugin : public CheckedPlugin
{
public:
    Vst3Plugin(std::shared_ptr<Module> module, const char *classId, bool instrument)
        : m_module(std::move(module))
        , m_instrument(instrument)
    {
        std::memcpy(m_classId, classId, sizeof m_classId);
    }

    bool isInstrument() const override { return m_instrument; }

    std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *unchecked) override
    {
        void *factory = m_module->factory;
        void *component = nullptr;
        const tresult result
            = table<PluginFactoryVtbl>(factory)->createInstance(factory, m_classId, kComponentIid.bytes, &component);
        if (result != kResultOk || !component) {
            *why = "createInstance returned " + std::to_string(result);
            return nullptr;
        }
        auto instance = std::make_unique<Vst3Instance>(m_module, component);
        if (!instance->setUp(why, unchecked))
            return nullptr;
        return instance;
    }

private:
    std::shared_ptr<Module> m_module;
    char m_classId[16];
    bool m_instrument;
};

// The 16 bytes 32 hex digits spell; false for anything else.
bool parseClassId(const std::string &text, char *bytes)
{
    if (text.size() != 32)
        return false;
    for (size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        for (const char digit : {text[2 * i], text[2 * i + 1]}) {
            const char *digits = "0123456789ABCDEF0123456789abcdef";
            const char *at = std::strchr(digits, digit);
            if (!digit || !at)
                return false;
            value = value * 16 + unsigned((at - digits) % 16);
        }
        bytes[i] = char(value);
    }
    return true;
}

// A class's sub-categories ("Instrument|Synth"), through the richest
// factory interface that gives them; empty where none does.
std::string subCategoriesOf(void *factory, int32_t index)
{
    std::string text;
    if (void *factory3 = query<PluginFactoryVtbl>(factory, kPluginFactory3Iid)) {
        PClassInfoW info{};
        if (table<PluginFactoryVtbl>(factory3)->getClassInfoUnicode(factory3, index, &info) == kResultOk)
            text.assign(info.subCategories, strnlen(info.subCategories, sizeof info.subCategories));
        release(factory3);
    }
    if (void *factory2 = text.empty() ? query<PluginFactoryVtbl>(factory, kPluginFactory2Iid) : nullptr) {
        PClassInfo2 info{};
        if (table<PluginFactoryVtbl>(factory2)->getClassInfo2(factory2, index, &info) == kResultOk)
            text.assign(info.subCategories, strnlen(info.subCategories, sizeof info.subCategories));
        release(factory2);
    }
    return text;
}

} // namespace

std::unique_ptr<CheckedPlugin> vst3CheckedPlugin(GetPluginFactoryProc getFactory, const std::string &classId,
                                                 std::shared_ptr<void> module, std::string *why)
{
    auto held = std::make_shared<Module>();
    held->owner = std::move(module);
    held->factory = getFactory ? getFactory() : nullptr;
    if (!held->factory) {
        *why = "the module has no factory";
        return nullptr;
    }
    char wanted[16] = {};
    if (!classId.empty() && !parseClassId(classId, wanted)) {
        *why = "\"" + classId + "\" is no class id";
        return nullptr;
    }
    const PluginFactoryVtbl *factory = table<PluginFactoryVtbl>(held->factory);
    const int32_t count = factory->countClasses(held->factory);
    for (int32_t index = 0; index < count; ++index) {
        PClassInfo info{};
        if (factory->getClassInfo(held->factory, index, &info) != kResultOk
            || std::strncmp(info.category, kAudioModuleClass, sizeof info.category) != 0
            || (!classId.empty() && std::memcmp(info.cid, wanted, sizeof wanted) != 0))
            continue;
        const bool instrument = subCategoriesOf(held->factory, index).find("Instrument") != std::string::npos;
        return std::make_unique<Vst3Plugin>(held, info.cid, instrument);
    }
    *why = classId.empty() ? "the factory has no audio module class" : "the factory has no class " + classId;
    return nullptr;
}
