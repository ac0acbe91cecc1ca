#include "vst3scan.h"

#include "outcomes.h"
#include "paths.h"
#include "text.h"
#include "vst3host.h"

#include "probe/vst3/vst3abi.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using namespace Vst3;

using Factory = Object<PluginFactoryVtbl>;
using Component = Object<ComponentVtbl>;
using Controller = Object<EditControllerVtbl>;
using InitDllProc = bool (*)();

#if defined(_WIN64)
constexpr char kArchitecture[] = "x86_64-win";
#else
constexpr char kArchitecture[] = "x86-win";
#endif

// Beyond any real module; keeps a lying count from running for hours.
constexpr int32_t kMaxClasses = 100000;
constexpr int32_t kMaxBuses = 256;

template <size_t N> std::string text8(const char (&field)[N])
{
    return utf8Text(field, N);
}

template <size_t N> std::string text16(const char16 (&field)[N])
{
    return utf16Text(field, N);
}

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

// As a bridge hands the ID to a Linux host: bytes 0-3, 4-5 and 6-7 turned.
std::string classIdText(const char *cid)
{
    Iid id{};
    std::memcpy(id.bytes, cid, 16);
    id = swapComOrder(id);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char byte : id.bytes) {
        text += hex[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        text += hex[static_cast<unsigned char>(byte) & 0xF];
    }
    return text;
}

const char *kindOf(const std::string &subCategories)
{
    bool analyzer = false;
    size_t start = 0;
    for (;;) {
        const size_t end = subCategories.find('|', start);
        const std::string token = subCategories.substr(start, end - start);
        if (token == "Instrument")
            return WinKind::instrument;
        analyzer = analyzer || token == "Analyzer";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return analyzer ? WinKind::analyzer : WinKind::effect;
}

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

class ModuleScan
{
public:
    ModuleScan(Factory *factory, const std::string &binary, const std::string &bundle)
        : m_factory(factory)
        , m_binary(binary)
        , m_bundle(bundle)
    {
    }

    std::vector<WinPlugin> describeClasses()
    {
        PFactoryInfo factoryInfo{};
        if (m_factory->vtbl->getFactoryInfo(m_factory, &factoryInfo) == kResultOk)
            m_factoryVendor = text8(factoryInfo.vendor);
        auto *factory3 = query<Factory>(m_factory, kPluginFactory3Iid);
        if (factory3)
            factory3->vtbl->setHostContext(factory3, vst3WindowsHost());
        auto *factory2 = factory3 ? nullptr : query<Factory>(m_factory, kPluginFactory2Iid);

        std::vector<WinPlugin> plugins;
        const int32_t count = std::clamp(m_factory->vtbl->countClasses(m_factory), 0, kMaxClasses);
        for (int32_t index = 0; index < count; ++index) {
            WinPlugin plugin;
            char cid[16] = {};
            if (!classInfo(factory3, factory2, index, &plugin, cid))
                continue;
            describeComponent(cid, &plugin);
            plugins.push_back(plugin);
        }
        release(factory2);
        release(factory3);
        return plugins;
    }

private:
    Factory *m_factory;
    std::string m_binary;
    std::string m_bundle;
    std::string m_factoryVendor;

    // The richest record the factory offers; false for a class that is no
    // audio module or that the factory would not describe.
    bool classInfo(Factory *factory3, Factory *factory2, int32_t index, WinPlugin *plugin, char *cid)
    {
        std::string category;
        PClassInfoW unicode{};
        PClassInfo2 info2{};
        PClassInfo info1{};
        Factory *factory2or3 = factory2 ? factory2 : factory3;
        if (factory3 && factory3->vtbl->getClassInfoUnicode(factory3, index, &unicode) == kResultOk) {
            std::memcpy(cid, unicode.cid, 16);
            category = text8(unicode.category);
            plugin->name = text16(unicode.name);
            plugin->vendor = text16(unicode.vendor);
            plugin->version = text16(unicode.version);
            plugin->category = text8(unicode.subCategories);
        } else if (factory2or3 && factory2or3->vtbl->getClassInfo2(factory2or3, index, &info2) == kResultOk) {
            std::memcpy(cid, info2.cid, 16);
            category = text8(info2.category);
            plugin->name = text8(info2.name);
            plugin->vendor = text8(info2.vendor);
            plugin->version = text8(info2.version);
            plugin->category = text8(info2.subCategories);
        } else if (m_factory->vtbl->getClassInfo(m_factory, index, &info1) == kResultOk) {
            std::memcpy(cid, info1.cid, 16);
            category = text8(info1.category);
            plugin->name = text8(info1.name);
        } else {
            return false;
        }
        if (category != kAudioModuleClass)
            return false;
        plugin->format = "vst3";
        plugin->id = classIdText(cid);
        if (plugin->vendor.empty())
            plugin->vendor = m_factoryVendor;
        plugin->kind = kindOf(plugin->category);
        plugin->file = m_binary;
        plugin->bundle = m_bundle;
        plugin->index = index;
        return true;
    }

    void describeComponent(const char *cid, WinPlugin *plugin)
    {
        void *object = nullptr;
        if (m_factory->vtbl->createInstance(m_factory, cid, kComponentIid.bytes, &object) != kResultOk || !object)
            return;
        auto *component = static_cast<Component *>(object);
        // A component that failed to initialize is released, never terminated.
        if (component->vtbl->initialize(component, vst3WindowsHost()) != kResultOk) {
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
            if (controller->vtbl->initialize(controller, vst3WindowsHost()) == kResultOk) {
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

// The bundle's binary for this word size: Contents/<arch>/<stem>.vst3,
// else the only .vst3 file there. Its name, or empty.
std::wstring binaryNameIn(const std::wstring &dosBundle, const std::string &bundle)
{
    std::string stem = fileNameOf(bundle);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    const std::wstring folder = dosBundle + L"\\Contents\\" + fromUtf8(kArchitecture) + L"\\";
    const std::wstring named = fromUtf8(stem) + L".vst3";
    const DWORD attributes = GetFileAttributesW((folder + named).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return named;
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW((folder + L"*.vst3").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found.push_back(data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    return found.size() == 1 ? found.front() : std::wstring();
}

template <typename Proc> Proc symbol(HMODULE module, const char *name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

int describeVst3Module(const std::wstring &dosPath, const std::string &path, bool isFolder,
                       WinFileDescription *description, const DescriptionRead &read)
{
    std::wstring dosBinary = dosPath;
    std::string binary = path;
    std::string bundle;
    if (isFolder) {
        bundle = path;
        while (bundle.size() > 1 && (bundle.back() == '/' || bundle.back() == '\\'))
            bundle.pop_back();
        std::wstring dosBundle = dosPath;
        while (!dosBundle.empty() && dosBundle.back() == L'\\')
            dosBundle.pop_back();
        const std::wstring name = binaryNameIn(dosBundle, bundle);
        if (name.empty()) {
            description->cause = std::string("no binary for ") + kArchitecture + " in the bundle";
            return WinOutcomeNoName;
        }
        dosBinary = dosBundle + L"\\Contents\\" + fromUtf8(kArchitecture) + L"\\" + name;
        binary = bundle + "/Contents/" + kArchitecture + "/" + toUtf8(name);
    }

    const HMODULE module = LoadLibraryExW(dosBinary.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        description->cause = "not loadable: " + windowsErrorText(GetLastError());
        return WinOutcomeNoName;
    }
    const auto getFactory = symbol<GetPluginFactoryProc>(module, "GetPluginFactory");
    const auto initDll = symbol<InitDllProc>(module, "InitDll");
    const auto exitDll = symbol<InitDllProc>(module, "ExitDll");
    int outcome = WinOutcomeOk;
    if (!getFactory) {
        description->cause = "no VST 3 entry point (GetPluginFactory missing)";
        outcome = WinOutcomeNoName;
    } else {
        if (initDll && !initDll()) {
            description->cause = "InitDll refused to start the module";
            outcome = WinOutcomeNoName;
        } else if (Factory *factory = getFactory()) {
            description->plugins = ModuleScan(factory, binary, bundle).describeClasses();
            if (description->plugins.empty()) {
                description->cause = "the plug-in factory lists no audio module class";
                outcome = WinOutcomeNoName;
            }
            // What the factory's release and ExitDll do (exit, crash)
            // cannot take what was read with it.
            if (read)
                read(*description);
            release(factory);
        } else {
            description->cause = "GetPluginFactory returned no factory";
            outcome = WinOutcomeNoName;
        }
        // Paired with InitDll even when it refused, as hosts do.
        if (exitDll)
            exitDll();
    }
    // Left loaded: the probe ends next, and unloading would only let a
    // thread the plug-in left running crash in code no longer there.
    return outcome;
}
