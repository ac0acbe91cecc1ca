/* SPDX-License-Identifier: ISC */
#include "dssicheck.h"

#include "probe/ladspa/checklibrary.h"
#include "probe/ladspa/ladspainstance.h"

#include <dssi.h>

#include <cstring>

namespace {

bool isSynth(const DSSI_Descriptor &descriptor)
{
    return descriptor.run_synth || descriptor.run_multiple_synths;
}

class DssiInstance : public LadspaInstance
{
public:
    static std::unique_ptr<DssiInstance> make(const DSSI_Descriptor &descriptor, std::string *why)
    {
        std::unique_ptr<DssiInstance> instance(new DssiInstance(descriptor));
        return instance->connect(why) ? std::move(instance) : nullptr;
    }
    bool takesNotes() const override { return isSynth(m_dssi); }

protected:
    bool run(int frames, const std::vector<CheckNote> &notes, std::string *why) override
    {
        if (!isSynth(m_dssi))
            return LadspaInstance::run(frames, notes, why);
        m_events.clear();
        for (const CheckNote &note : notes) {
            snd_seq_event_t event;
            std::memset(&event, 0, sizeof event);
            event.type = note.on ? SND_SEQ_EVENT_NOTEON : SND_SEQ_EVENT_NOTEOFF;
            event.time.tick = static_cast<snd_seq_tick_time_t>(note.frame);
            event.data.note.channel = 0;
            event.data.note.note = static_cast<unsigned char>(note.key);
            event.data.note.velocity = static_cast<unsigned char>(note.velocity * 127);
            m_events.push_back(event);
        }
        const auto count = static_cast<unsigned long>(frames);
        snd_seq_event_t *events = m_events.empty() ? nullptr : m_events.data();
        unsigned long eventCount = m_events.size();
        if (m_dssi.run_synth) {
            m_dssi.run_synth(m_handle, count, events, eventCount);
        } else {
            LADSPA_Handle handle = m_handle;
            m_dssi.run_multiple_synths(1, &handle, count, &events, &eventCount);
        }
        return true;
    }

private:
    explicit DssiInstance(const DSSI_Descriptor &descriptor)
        : LadspaInstance(*descriptor.LADSPA_Plugin)
        , m_dssi(descriptor)
    {
        m_events.reserve(16); // no allocation between blocks
    }

    const DSSI_Descriptor &m_dssi;
    std::vector<snd_seq_event_t> m_events;
};

class DssiPlugin : public CheckedPlugin
{
public:
    bool open(const CheckTarget &target, std::string *why)
    {
        if (!m_library.open(target, "dssi_descriptor", why))
            return false;
        m_descriptor = m_library.entry<DSSI_Descriptor_Function>()(static_cast<unsigned long>(target.index));
        if (!m_descriptor || !m_descriptor->LADSPA_Plugin
            || std::to_string(m_descriptor->LADSPA_Plugin->UniqueID) != target.id) {
            *why = "the file holds no plug-in " + target.id + " at index " + std::to_string(target.index) + " any more";
            return false;
        }
        return true;
    }
    bool isInstrument() const override { return isSynth(*m_descriptor); }
    std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *) override
    {
        return DssiInstance::make(*m_descriptor, why);
    }

private:
    IndexedCheckLibrary m_library;
    const DSSI_Descriptor *m_descriptor = nullptr;
};

} // namespace

std::unique_ptr<CheckedPlugin> openDssiCheck(const CheckTarget &target, std::string *why)
{
    auto plugin = std::make_unique<DssiPlugin>();
    if (!plugin->open(target, why))
        return nullptr;
    return plugin;
}
