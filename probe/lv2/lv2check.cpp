/* SPDX-License-Identifier: ISC */
#include "lv2check.h"

#include "lv2features.h"
#include "lv2world.h"

#include "probe/check/checkresult.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kAtomCapacity = 8192;

enum class PortKind { Audio, Control, Cv, Atom, Other };

struct Port
{
    PortKind kind = PortKind::Other;
    bool input = false;
    bool midi = false; // an atom input that takes MIDI
    float lower = 0, upper = 0, initial = 0;
    bool bounded[2] = {false, false};
};

struct SavedProperty
{
    uint32_t key, type, flags;
    std::vector<char> value;
};

class Lv2Plugin;

class Lv2Instance : public CheckedInstance
{
public:
    explicit Lv2Instance(Lv2Plugin &plugin);
    ~Lv2Instance() override
    {
        if (m_instance)
            lilv_instance_free(m_instance);
    }
    // Instantiates and connects every port; false with `why` when refused.
    bool instantiate(std::string *why);

    int inputChannels() const override { return int(m_audioIn.size()); }
    int outputChannels() const override { return int(m_audioOut.size()); }
    bool takesNotes() const override { return m_midiIn >= 0; }
    int sweepableParameters() const override { return int(m_controlIn.size()); }
    bool activate(std::string *) override
    {
        lilv_instance_activate(m_instance);
        m_active = true;
        return true;
    }
    bool process(const float *const *inputs, float *const *outputs, int frames, const std::vector<CheckNote> &notes,
                 std::string *why) override;
    void setParameter(int index, Bound bound) override;
    StateSaved saveState(std::string *why) override;
    bool loadStateFrom(CheckedInstance &saved, std::string *why) override;
    void deactivate() override
    {
        if (m_active)
            lilv_instance_deactivate(m_instance);
        m_active = false;
    }

private:
    void fillAtoms(const std::vector<CheckNote> &notes);

    Lv2Plugin &m_plugin;
    LilvInstance *m_instance = nullptr;
    Lv2Worker m_worker;
    std::vector<float> m_values; // per port: controls
    std::vector<uint32_t> m_audioIn, m_audioOut, m_controlIn;
    std::vector<std::vector<float>> m_cv;
    std::vector<std::vector<uint64_t>> m_atoms; // per atom port, 8-byte aligned
    std::vector<uint32_t> m_atomPorts;
    int m_midiIn = -1; // index into m_atomPorts of the MIDI input
    std::vector<SavedProperty> m_saved;
    bool m_active = false;
};

class Lv2Plugin : public CheckedPlugin
{
public:
    bool open(const CheckTarget &target, std::string *why);
    bool isInstrument() const override { return m_instrument; }
    std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *unchecked) override;

    const LilvPlugin *plugin() const { return m_plugin; }
    const std::vector<Port> &ports() const { return m_ports; }
    Lv2Features &features() { return m_features; }

private:
    bool readPorts(std::string *why);

    Lv2World m_world{true};
    const LilvPlugin *m_plugin = nullptr;
    std::vector<Port> m_ports;
    Lv2Features m_features;
    bool m_instrument = false;
};

bool Lv2Plugin::open(const CheckTarget &target, std::string *why)
{
    const QString folder = QFileInfo(QString::fromStdString(target.path)).absoluteFilePath();
    m_world.loadBundle(folder);
    LilvNode *uri = lilv_new_uri(m_world.world(), target.id.c_str());
    m_plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world.world()), uri);
    lilv_node_free(uri);
    if (!m_plugin) {
        *why = "the bundle holds no plug-in " + target.id + " any more";
        return false;
    }
    const LilvNode *type = m_world.uri(LILV_NS_RDF "type");
    if (LilvNodes *types = lilv_plugin_get_value(m_plugin, type)) {
        LILV_FOREACH(nodes, i, types)
        {
            const char *uri = lilv_node_as_uri(lilv_nodes_get(types, i));
            m_instrument = m_instrument || (uri && std::strcmp(uri, LV2_CORE__InstrumentPlugin) == 0);
        }
        lilv_nodes_free(types);
    }
    return readPorts(why);
}

bool Lv2Plugin::readPorts(std::string *why)
{
    const uint32_t count = lilv_plugin_get_num_ports(m_plugin);
    std::vector<float> mins(count), maxs(count), defaults(count);
    lilv_plugin_get_port_ranges_float(m_plugin, mins.data(), maxs.data(), defaults.data());
    const auto is
        = [this](const LilvPort *port, const char *uri) { return lilv_port_is_a(m_plugin, port, m_world.uri(uri)); };
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort *lilvPort = lilv_plugin_get_port_by_index(m_plugin, i);
        Port port;
        port.input = is(lilvPort, LV2_CORE__InputPort);
        if (is(lilvPort, LV2_CORE__AudioPort))
            port.kind = PortKind::Audio;
        else if (is(lilvPort, LV2_CORE__ControlPort))
            port.kind = PortKind::Control;
        else if (is(lilvPort, LV2_CORE__CVPort))
            port.kind = PortKind::Cv;
        else if (is(lilvPort, LV2_ATOM__AtomPort))
            port.kind = PortKind::Atom;
        else if (!lilv_port_has_property(m_plugin, lilvPort, m_world.uri(LV2_CORE__connectionOptional))) {
            *why = "port " + std::to_string(i) + " is of a kind the check cannot connect";
            return false;
        }
        port.midi = port.kind == PortKind::Atom && port.input
            && lilv_port_supports_event(m_plugin, lilvPort, m_world.uri(LV2_MIDI__MidiEvent));
        port.bounded[0] = !std::isnan(mins[i]);
        port.bounded[1] = !std::isnan(maxs[i]);
        port.lower = port.bounded[0] ? mins[i] : 0;
        port.upper = port.bounded[1] ? maxs[i] : 0;
        port.initial = !std::isnan(defaults[i]) ? defaults[i] : port.bounded[0] ? port.lower : 0;
        m_ports.push_back(port);
    }
    return true;
}

std::unique_ptr<CheckedInstance> Lv2Plugin::instantiate(std::string *why, bool *unchecked)
{
    const std::string missing = m_features.missingOf(m_plugin);
    if (!missing.empty()) {
        *unchecked = true;
        *why = "it requires " + missing + ", which the check does not give";
        return nullptr;
    }
    auto instance = std::make_unique<Lv2Instance>(*this);
    if (!instance->instantiate(why))
        return nullptr;
    return instance;
}

Lv2Instance::Lv2Instance(Lv2Plugin &plugin)
    : m_plugin(plugin)
{
}

bool Lv2Instance::instantiate(std::string *why)
{
    const std::vector<const LV2_Feature *> features = m_plugin.features().forInstance(m_worker.feature());
    m_instance = lilv_plugin_instantiate(m_plugin.plugin(), kCheckSampleRate, features.data());
    if (!m_instance) {
        *why = "lilv could not instantiate it (its library did not load, or its instantiate answered none)";
        return false;
    }
    m_worker.attach(m_instance);
    const std::vector<Port> &ports = m_plugin.ports();
    m_values.assign(ports.size(), 0.0f);
    for (uint32_t i = 0; i < ports.size(); ++i) {
        const Port &port = ports[i];
        switch (port.kind) {
        case PortKind::Audio:
            (port.input ? m_audioIn : m_audioOut).push_back(i);
            break;
        case PortKind::Control:
            m_values[i] = port.initial;
            if (port.input)
                m_controlIn.push_back(i);
            lilv_instance_connect_port(m_instance, i, &m_values[i]);
            break;
        case PortKind::Cv:
            m_cv.emplace_back(kCheckBlockFrames, 0.0f);
            lilv_instance_connect_port(m_instance, i, m_cv.back().data());
            break;
        case PortKind::Atom:
            if (port.midi && m_midiIn < 0)
                m_midiIn = int(m_atomPorts.size());
            m_atomPorts.push_back(i);
            m_atoms.emplace_back(kAtomCapacity / sizeof(uint64_t), 0);
            lilv_instance_connect_port(m_instance, i, m_atoms.back().data());
            break;
        case PortKind::Other:
            lilv_instance_connect_port(m_instance, i, nullptr); // connection optional
            break;
        }
    }
    return true;
}

void Lv2Instance::fillAtoms(const std::vector<CheckNote> &notes)
{
    LV2_URID_Map *map = m_plugin.features().urids();
    const LV2_URID sequence = map->map(map->handle, LV2_ATOM__Sequence);
    const LV2_URID chunk = map->map(map->handle, LV2_ATOM__Chunk);
    const LV2_URID midi = map->map(map->handle, LV2_MIDI__MidiEvent);
    for (size_t a = 0; a < m_atomPorts.size(); ++a) {
        auto *atom = reinterpret_cast<LV2_Atom_Sequence *>(m_atoms[a].data());
        if (!m_plugin.ports()[m_atomPorts[a]].input) {
            // An output is handed as room to write: a chunk of its capacity.
            atom->atom.size = kAtomCapacity - sizeof(LV2_Atom);
            atom->atom.type = chunk;
            continue;
        }
        atom->atom.type = sequence;
        atom->atom.size = sizeof(LV2_Atom_Sequence_Body);
        atom->body.unit = 0;
        atom->body.pad = 0;
        if (int(a) != m_midiIn)
            continue;
        for (const CheckNote &note : notes) {
            struct
            {
                LV2_Atom_Event event;
                uint8_t bytes[8];
            } event{};
            event.event.time.frames = note.frame;
            event.event.body.size = 3;
            event.event.body.type = midi;
            event.bytes[0] = note.on ? 0x90 : 0x80;
            event.bytes[1] = uint8_t(note.key);
            event.bytes[2] = uint8_t(note.velocity * 127);
            lv2_atom_sequence_append_event(atom, kAtomCapacity - sizeof(LV2_Atom), &event.event);
        }
    }
}

bool Lv2Instance::process(const float *const *inputs, float *const *outputs, int frames,
                          const std::vector<CheckNote> &notes, std::string *)
{
    // LV2 declares its audio buffers writable; ours are refilled per block.
    for (size_t i = 0; i < m_audioIn.size(); ++i)
        lilv_instance_connect_port(m_instance, m_audioIn[i], const_cast<float *>(inputs[i]));
    for (size_t i = 0; i < m_audioOut.size(); ++i)
        lilv_instance_connect_port(m_instance, m_audioOut[i], outputs[i]);
    fillAtoms(notes);
    lilv_instance_run(m_instance, uint32_t(frames));
    m_worker.afterRun();
    return true;
}

void Lv2Instance::setParameter(int index, Bound bound)
{
    const uint32_t port = m_controlIn.at(size_t(index));
    const Port &p = m_plugin.ports()[port];
    float value = p.initial;
    if (bound == Bound::Lower && p.bounded[0])
        value = p.lower;
    else if (bound == Bound::Upper && p.bounded[1])
        value = p.upper;
    m_values[port] = value;
}

LV2_State_Status storeProperty(LV2_State_Handle handle, uint32_t key, const void *value, size_t size, uint32_t type,
                               uint32_t flags)
{
    auto *saved = static_cast<std::vector<SavedProperty> *>(handle);
    SavedProperty property{key, type, flags, {}};
    property.value.assign(static_cast<const char *>(value), static_cast<const char *>(value) + size);
    saved->push_back(std::move(property));
    return LV2_STATE_SUCCESS;
}

const void *retrieveProperty(LV2_State_Handle handle, uint32_t key, size_t *size, uint32_t *type, uint32_t *flags)
{
    const auto *saved = static_cast<const std::vector<SavedProperty> *>(handle);
    for (const SavedProperty &property : *saved) {
        if (property.key != key)
            continue;
        *size = property.value.size();
        *type = property.type;
        *flags = property.flags;
        return property.value.data();
    }
    return nullptr;
}

// Paths in a state stay as they are: the state never leaves this process.
char *samePath(LV2_State_Map_Path_Handle, const char *path)
{
    return strdup(path);
}

void freePath(LV2_State_Free_Path_Handle, char *path)
{
    free(path);
}

LV2_State_Map_Path kMapPath = {nullptr, samePath, samePath};
LV2_State_Free_Path kFreePath = {nullptr, freePath};
const LV2_Feature kMapPathFeature = {LV2_STATE__mapPath, &kMapPath};
const LV2_Feature kFreePathFeature = {LV2_STATE__freePath, &kFreePath};

// The instance's features with those of a state's paths.
std::vector<const LV2_Feature *> stateFeatures(Lv2Features &features, const LV2_Feature *worker)
{
    std::vector<const LV2_Feature *> list = features.forInstance(worker);
    list.back() = &kMapPathFeature;
    list.push_back(&kFreePathFeature);
    list.push_back(nullptr);
    return list;
}

StateSaved Lv2Instance::saveState(std::string *why)
{
    const auto *state
        = static_cast<const LV2_State_Interface *>(lilv_instance_get_extension_data(m_instance, LV2_STATE__interface));
    if (!state || !state->save)
        return StateSaved::NoState;
    m_saved.clear();
    const std::vector<const LV2_Feature *> features = stateFeatures(m_plugin.features(), m_worker.feature());
    const LV2_State_Status status = state->save(lilv_instance_get_handle(m_instance), storeProperty, &m_saved,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    // Neither is a fault: it needs a feature not given here, or has nothing
    // to save yet (a sampler without a sample loaded).
    if (status == LV2_STATE_ERR_NO_FEATURE) {
        *why = "its save needs a feature the check does not give";
        return StateSaved::NoState;
    }
    if (status == LV2_STATE_ERR_NO_PROPERTY) {
        *why = "its save found nothing to save";
        return StateSaved::NoState;
    }
    if (status != LV2_STATE_SUCCESS) {
        *why = "its save answered status " + std::to_string(int(status));
        return StateSaved::Failed;
    }
    return StateSaved::Saved;
}

bool Lv2Instance::loadStateFrom(CheckedInstance &saved, std::string *why)
{
    const auto &from = static_cast<const Lv2Instance &>(saved);
    m_values = from.m_values; // the ports are part of an LV2 state
    const auto *state
        = static_cast<const LV2_State_Interface *>(lilv_instance_get_extension_data(m_instance, LV2_STATE__interface));
    if (!state || !state->restore) {
        *why = "the second instance has no state interface to restore with";
        return false;
    }
    const std::vector<const LV2_Feature *> features = stateFeatures(m_plugin.features(), m_worker.feature());
    const LV2_State_Status status
        = state->restore(lilv_instance_get_handle(m_instance), retrieveProperty,
                         const_cast<std::vector<SavedProperty> *>(&from.m_saved), 0, features.data());
    // A state saved empty (a convolver with no response loaded) has
    // nothing to load: a restore that misses its properties then is no fault.
    if (status == LV2_STATE_ERR_NO_PROPERTY && from.m_saved.empty())
        return true;
    if (status != LV2_STATE_SUCCESS) {
        *why = "its restore answered status " + std::to_string(int(status));
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CheckedPlugin> openLv2Check(const CheckTarget &target, std::string *why)
{
    auto plugin = std::make_unique<Lv2Plugin>();
    if (!plugin->open(target, why))
        return nullptr;
    return plugin;
}
