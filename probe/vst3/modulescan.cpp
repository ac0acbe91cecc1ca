/* SPDX-License-Identifier: ISC */
#include "modulescan.h"

#include "classinfo.h"
#include "hostapplication.h"

#include "contract/outcomecodes.h"
#include "probe/plaintext.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using namespace Vst3;

using Factory = Object<PluginFactoryVtbl>;
using Component = Object<ComponentVtbl>;
using Controller = Object<EditControllerVtbl>;

// Beyond any real module; keeps a lying count from running for hours.
constexpr int32_t kMaxClasses = 100000;
constexpr int32_t kMaxBuses = 256;

template <typename T> T *query(void *object, const Iid &iid)
{
    void *answer = nullptr;
    auto *unknown = static_cast<Object<FUnknownVtbl> *>(object);
    if (unknown->vtbl->queryInterface(unknown, iid.bytes, &answer) != kResultOk)
        return nullptr;
    return static_cast<T *>(answer);
}

void release(void *object)
{
    if (object) {
        auto *unknown = static_cast<Object<FUnknownVtbl> *>(object);
        unknown->vtbl->release(unknown);
    }
}

// The channels of the first main bus and of every bus, and the count of
// buses, of one media type and direction.
struct Buses
{
    std::optional<int64_t> mainChannels;
    int64_t allChannels = 0;
    int64_t count = 0;
};

Buses busesOf(Component *component, int32_t type, int32_t direction)
{
    Buses buses;
    const int32_t count = std::clamp(component->vtbl->getBusCount(component, type, direction), 0, kMaxBuses);
    for (int32_t index = 0; index < count; ++index) {
        BusInfo info{};
        if (component->vtbl->getBusInfo(component, type, direction, index, &info) != kResultOk)
            continue;
        ++buses.count;
        const int64_t channels = std::max(0, info.channelCount);
        buses.allChannels += channels;
        if (info.busType == kMain && !buses.mainChannels)
            buses.mainChannels = channels;
    }
    if (!buses.mainChannels)
        buses.mainChannels = 0;
    return buses;
}

// A class's record as the factory gives it: the richest one it offers.
struct ClassRecord
{
    char cid[16] = {};
    std::string category;
    std::string name;
    std::string vendor;
    std::string version;
    std::string subCategories;
};

class ModuleScan
{
public:
    ModuleScan(Factory *factory, const std::string &binary, const std::string &bundle)
        : m_factory(factory)
        , m_binary(binary)
        , m_bundle(bundle)
    {
    }

    std::vector<PlainPlugin> describeClasses()
    {
        PFactoryInfo factoryInfo{};
        if (m_factory->vtbl->getFactoryInfo(m_factory, &factoryInfo) == kResultOk)
            m_factoryVendor = utf8Field(factoryInfo.vendor);
        m_factory3 = query<Factory>(m_factory, kPluginFactory3Iid);
        if (m_factory3)
            m_factory3->vtbl->setHostContext(m_factory3, vst3HostApplication());
        m_factory2 = m_factory3 ? nullptr : query<Factory>(m_factory, kPluginFactory2Iid);

        std::vector<PlainPlugin> plugins;
        const int32_t count = std::clamp(m_factory->vtbl->countClasses(m_factory), 0, kMaxClasses);
        for (int32_t index = 0; index < count; ++index) {
            ClassRecord record;
            if (!classRecord(index, &record) || record.category != kAudioModuleClass)
                continue;
            PlainPlugin plugin = pluginOf(record, index);
            describeComponent(record.cid, &plugin);
            plugins.push_back(std::move(plugin));
        }
        release(m_factory2);
        release(m_factory3);
        return plugins;
    }

private:
    Factory *m_factory;
    Factory *m_factory2 = nullptr;
    Factory *m_factory3 = nullptr;
    std::string m_binary;
    std::string m_bundle;
    std::string m_factoryVendor;

    // False for a class the factory would not describe.
    bool classRecord(int32_t index, ClassRecord *record)
    {
        PClassInfoW unicode{};
        PClassInfo2 info2{};
        PClassInfo info1{};
        Factory *factory2or3 = m_factory2 ? m_factory2 : m_factory3;
        if (m_factory3 && m_factory3->vtbl->getClassInfoUnicode(m_factory3, index, &unicode) == kResultOk) {
            std::memcpy(record->cid, unicode.cid, 16);
            record->category = utf8Field(unicode.category);
            record->name = utf16Field(unicode.name);
            record->vendor = utf16Field(unicode.vendor);
            record->version = utf16Field(unicode.version);
            record->subCategories = utf8Field(unicode.subCategories);
        } else if (factory2or3 && factory2or3->vtbl->getClassInfo2(factory2or3, index, &info2) == kResultOk) {
            std::memcpy(record->cid, info2.cid, 16);
            record->category = utf8Field(info2.category);
            record->name = utf8Field(info2.name);
            record->vendor = utf8Field(info2.vendor);
            record->version = utf8Field(info2.version);
            record->subCategories = utf8Field(info2.subCategories);
        } else if (m_factory->vtbl->getClassInfo(m_factory, index, &info1) == kResultOk) {
            std::memcpy(record->cid, info1.cid, 16);
            record->category = utf8Field(info1.category);
            record->name = utf8Field(info1.name);
        } else {
            return false;
        }
        return true;
    }

    // Takes the record's texts.
    PlainPlugin pluginOf(ClassRecord &record, int32_t index) const
    {
        PlainPlugin plugin;
        plugin.format = "vst3";
        plugin.id = vst3ClassId(record.cid, kModuleClassIdOrder);
        plugin.name = std::move(record.name);
        plugin.vendor = record.vendor.empty() ? m_factoryVendor : std::move(record.vendor);
        plugin.version = std::move(record.version);
        plugin.category = std::move(record.subCategories);
        plugin.kind = vst3Kind(plugin.category);
        plugin.file = m_binary;
        plugin.bundle = m_bundle;
        plugin.index = index;
        return plugin;
    }

    void describeComponent(const char *cid, PlainPlugin *plugin)
    {
        void *object = nullptr;
        if (m_factory->vtbl->createInstance(m_factory, cid, kComponentIid.bytes, &object) != kResultOk || !object)
            return;
        auto *component = static_cast<Component *>(object);
        // A component that failed to initialize is released, never terminated.
        if (component->vtbl->initialize(component, vst3HostApplication()) != kResultOk) {
            release(component);
            return;
        }
        const Buses audioIn = busesOf(component, kAudio, kInput);
        const Buses audioOut = busesOf(component, kAudio, kOutput);
        plugin->audioInputs = audioIn.mainChannels;
        plugin->audioOutputs = audioOut.mainChannels;
        plugin->audioInputsAll = audioIn.allChannels;
        plugin->audioOutputsAll = audioOut.allChannels;
        plugin->midiInputs = busesOf(component, kEvent, kInput).count;
        plugin->midiOutputs = busesOf(component, kEvent, kOutput).count;
        plugin->parameters = parameterCount(component);
        component->vtbl->terminate(component);
        release(component);
    }

    // From the controller class the component names, else from the
    // component itself when it is its own controller.
    std::optional<int64_t> parameterCount(Component *component)
    {
        char controllerId[16] = {};
        const char none[16] = {};
        void *object = nullptr;
        if (component->vtbl->getControllerClassId(component, controllerId) == kResultOk
            && std::memcmp(controllerId, none, sizeof none) != 0
            && m_factory->vtbl->createInstance(m_factory, controllerId, kEditControllerIid.bytes, &object) == kResultOk
            && object) {
            auto *controller = static_cast<Controller *>(object);
            std::optional<int64_t> count;
            if (controller->vtbl->initialize(controller, vst3HostApplication()) == kResultOk) {
                count = std::max(0, controller->vtbl->getParameterCount(controller));
                controller->vtbl->terminate(controller);
            }
            release(controller);
            return count;
        }
        if (auto *controller = query<Controller>(component, kEditControllerIid)) {
            const int64_t count = std::max(0, controller->vtbl->getParameterCount(controller));
            release(controller);
            return count;
        }
        return std::nullopt;
    }
};

} // namespace

int describeModule(GetPluginFactoryProc getFactory, const std::string &binary, const std::string &bundle,
                   PlainFileDescription *description, const PlainDescriptionRead &read)
{
    Factory *factory = getFactory();
    if (!factory) {
        description->cause = "GetPluginFactory returned no factory";
        return OutcomeNoName;
    }
    int outcome = OutcomeOk;
    description->plugins = ModuleScan(factory, binary, bundle).describeClasses();
    if (description->plugins.empty()) {
        description->cause = "the plug-in factory lists no audio module class";
        outcome = OutcomeNoName;
    }
    // What the factory's release and the module's end do (exit, crash)
    // cannot take what was read with it.
    announcePlainRead(read, *description);
    release(factory);
    return outcome;
}
