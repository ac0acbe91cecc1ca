/* SPDX-License-Identifier: ISC */
#include "vst2check.h"

#include "vst2processhost.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr int32_t kVstMagic = 0x56737450; // 'VstP'
// Channels a check drives at most: more is a layout we do not feed.
constexpr int32_t kMostChannels = 64;
// Notes a block may carry; the run sends a few.
constexpr size_t kMostEvents = 32;

intptr_t call(Vst2::AEffect *effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr,
              float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

bool canDo(Vst2::AEffect *effect, const char *what)
{
    return call(effect, Vst2::effCanDo, 0, 0, const_cast<char *>(what)) == 1;
}

// The thread that calls the plug-in processes for the length of a call,
// which the host callback answers when asked.
struct Processing
{
    Processing() { setVst2Processing(true); }
    ~Processing() { setVst2Processing(false); }
};

class Vst2Instance : public CheckedInstance
{
public:
    Vst2Instance(Vst2::AEffect *effect, std::shared_ptr<void> library)
        : m_effect(effect)
        , m_library(std::move(library))
        , m_events(offsetof(Vst2::VstEvents, events) + kMostEvents * sizeof(void *))
        , m_midi(kMostEvents)
    {
        // The order hosts keep: open, rate and block size while suspended.
        call(m_effect, Vst2::effOpen);
        call(m_effect, Vst2::effSetSampleRate, 0, 0, nullptr, float(kCheckSampleRate));
        call(m_effect, Vst2::effSetBlockSize, 0, kCheckBlockFrames);
        m_takesNotes = (m_effect->flags & Vst2::effFlagsIsSynth) || canDo(m_effect, "receiveVstEvents")
            || canDo(m_effect, "receiveVstMidiEvent");
        const int32_t count = m_effect->numParams > 0 ? m_effect->numParams : 0;
        const auto get = reinterpret_cast<Vst2::GetParameterProc>(m_effect->getParameter);
        for (int32_t index = 0; get && index < count && index < kSweptParameters; ++index)
            m_defaults.push_back(get(m_effect, index));
    }
    ~Vst2Instance() override { call(m_effect, Vst2::effClose); }

    // Why the check cannot drive this effect, or empty.
    std::string undrivable() const
    {
        if (!m_effect->processReplacing)
            return "the effect has no replacing process (only the accumulating one, which a check does not drive)";
        if (m_effect->numInputs < 0 || m_effect->numOutputs < 0 || m_effect->numInputs > kMostChannels
            || m_effect->numOutputs > kMostChannels)
            return "the effect opened with " + std::to_string(m_effect->numInputs) + " inputs and "
                + std::to_string(m_effect->numOutputs) + " outputs";
        return std::string();
    }

    int inputChannels() const override { return m_effect->numInputs; }
    int outputChannels() const override { return m_effect->numOutputs; }
    bool takesNotes() const override { return m_takesNotes; }
    int sweepableParameters() const override { return int(m_defaults.size()); }

    bool activate(std::string *) override
    {
        call(m_effect, Vst2::effMainsChanged, 0, 1);
        call(m_effect, Vst2::effStartProcess);
        return true;
    }

    bool process(const float *const *inputs, float *const *outputs, int frames, const std::vector<CheckNote> &notes,
                 std::string *why) override
    {
        const Processing processing;
        if (!notes.empty()) {
            if (notes.size() > kMostEvents) {
                *why = "more notes in a block than the check sends";
                return false;
            }
            call(m_effect, Vst2::effProcessEvents, 0, 0, eventsOf(notes));
        }
        // The plug-in takes non-const pointers; the run refills every input.
        const auto process = reinterpret_cast<Vst2::ProcessProc>(m_effect->processReplacing);
        process(m_effect, const_cast<float **>(inputs), const_cast<float **>(outputs), frames);
        return true;
    }

    void setParameter(int index, Bound bound) override
    {
        const auto set = reinterpret_cast<Vst2::SetParameterProc>(m_effect->setParameter);
        if (!set || index < 0 || size_t(index) >= m_defaults.size())
            return;
        set(m_effect, index, bound == Bound::Lower ? 0.0f : bound == Bound::Upper ? 1.0f : m_defaults[size_t(index)]);
    }

    // A chunk where the effect keeps one (the bank), else its program and
    // parameter values, as hosts without chunks keep them.
    StateSaved saveState(std::string *why) override
    {
        if (m_effect->flags & Vst2::effFlagsProgramChunks) {
            void *bytes = nullptr;
            const intptr_t size = call(m_effect, Vst2::effGetChunk, 0, 0, &bytes);
            if (size <= 0 || !bytes) {
                *why = "effGetChunk gave " + (bytes ? std::to_string(size) + " bytes" : std::string("no address"));
                return StateSaved::Failed;
            }
            m_chunk.assign(static_cast<const char *>(bytes), size_t(size)); // the plug-in owns the bytes
            return StateSaved::Saved;
        }
        const auto get = reinterpret_cast<Vst2::GetParameterProc>(m_effect->getParameter);
        m_program = int32_t(call(m_effect, Vst2::effGetProgram));
        m_values.clear();
        for (int32_t index = 0; get && index < m_effect->numParams; ++index)
            m_values.push_back(get(m_effect, index));
        return StateSaved::Saved;
    }

    bool loadStateFrom(CheckedInstance &saved, std::string *why) override
    {
        const auto &from = static_cast<Vst2Instance &>(saved);
        if (from.m_effect->flags & Vst2::effFlagsProgramChunks) {
            std::string bytes = from.m_chunk; // the plug-in may keep the address we hand it
            m_loadedChunk.swap(bytes);
            // What effSetChunk returns means nothing across plug-ins: hosts ignore it.
            call(m_effect, Vst2::effSetChunk, 0, intptr_t(m_loadedChunk.size()), &m_loadedChunk[0]);
            return true;
        }
        const auto set = reinterpret_cast<Vst2::SetParameterProc>(m_effect->setParameter);
        if (!set && !from.m_values.empty()) {
            *why = "the effect has parameters but no way to set them";
            return false;
        }
        call(m_effect, Vst2::effSetProgram, 0, from.m_program);
        for (size_t index = 0; index < from.m_values.size() && int32_t(index) < m_effect->numParams; ++index)
            set(m_effect, int32_t(index), from.m_values[index]);
        return true;
    }

    void deactivate() override
    {
        call(m_effect, Vst2::effStopProcess);
        call(m_effect, Vst2::effMainsChanged, 0, 0);
    }

private:
    // The block's notes as MIDI events, in buffers made once.
    Vst2::VstEvents *eventsOf(const std::vector<CheckNote> &notes)
    {
        auto *events = reinterpret_cast<Vst2::VstEvents *>(m_events.data());
        events->numEvents = int32_t(notes.size());
        events->reserved = 0;
        auto **slots = reinterpret_cast<Vst2::VstMidiEvent **>(m_events.data() + offsetof(Vst2::VstEvents, events));
        for (size_t i = 0; i < notes.size(); ++i) {
            Vst2::VstMidiEvent &event = m_midi[i];
            event = Vst2::VstMidiEvent{};
            event.type = Vst2::kVstMidiType;
            event.byteSize = sizeof event;
            event.deltaFrames = notes[i].frame;
            event.flags = 1; // played live
            const int velocity = notes[i].on ? std::max(1, int(notes[i].velocity * 127.0f + 0.5f)) : 0;
            event.midiData[0] = char(notes[i].on ? 0x90 : 0x80);
            event.midiData[1] = char(notes[i].key & 0x7F);
            event.midiData[2] = char(std::min(velocity, 127));
            slots[i] = &event;
        }
        return events;
    }

    Vst2::AEffect *m_effect;
    std::shared_ptr<void> m_library;
    bool m_takesNotes = false;
    std::vector<float> m_defaults; // of the parameters the sweep sets
    std::vector<char> m_events;
    std::vector<Vst2::VstMidiEvent> m_midi;
    std::string m_chunk;       // what effGetChunk gave
    std::string m_loadedChunk; // what effSetChunk was handed, kept while the effect lives
    int32_t m_program = 0;
    std::vector<float> m_values;
};

class Vst2Plugin : public CheckedPlugin
{
public:
    Vst2Plugin(Vst2::EntryPoint entry, std::shared_ptr<void> library, Vst2::AEffect *first)
        : m_entry(entry)
        , m_library(std::move(library))
        , m_first(first)
        , m_instrument((first->flags & Vst2::effFlagsIsSynth) != 0)
    {
    }
    ~Vst2Plugin() override
    {
        if (m_first)
            call(m_first, Vst2::effClose);
    }

    bool isInstrument() const override { return m_instrument; }

    std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *unchecked) override
    {
        Vst2::AEffect *effect = m_first ? m_first : m_entry(vst2ProcessingCallback);
        m_first = nullptr;
        if (!effect || effect->magic != kVstMagic || !effect->dispatcher) {
            *why = effect ? "the entry point made no valid effect" : "the entry point made no effect";
            return nullptr;
        }
        auto instance = std::make_unique<Vst2Instance>(effect, m_library);
        const std::string undrivable = instance->undrivable();
        if (!undrivable.empty()) {
            *why = undrivable;
            *unchecked = true;
            return nullptr;
        }
        return instance;
    }

private:
    Vst2::EntryPoint m_entry;
    std::shared_ptr<void> m_library;
    Vst2::AEffect *m_first; // made at opening, not yet opened
    bool m_instrument;
};

} // namespace

std::unique_ptr<CheckedPlugin> vst2CheckedPlugin(Vst2::EntryPoint entry, std::shared_ptr<void> library,
                                                 std::string *why)
{
    setVst2ProcessingFormat(kCheckSampleRate, kCheckBlockFrames);
    Vst2::AEffect *first = entry(vst2ProcessingCallback);
    if (!first || first->magic != kVstMagic || !first->dispatcher) {
        *why = first ? "the entry point made no valid effect" : "the entry point made no effect";
        return nullptr;
    }
    return std::make_unique<Vst2Plugin>(entry, std::move(library), first);
}
