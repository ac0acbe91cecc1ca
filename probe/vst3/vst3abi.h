// The slice of the VST 3 binary interface that a scan speaks: the three
// module symbols, the factory, the component and the edit controller up to
// its parameter count, the host application, and the structs they fill.
// Objects are a pointer to a table of functions, called with the object as
// their first argument; tables list a base interface's slots first. Written
// from the published binary facts; used by the probe and the test plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>

// Every interface method (and GetPluginFactory) is __stdcall on 32-bit
// Windows; elsewhere the platform's one convention.
#if defined(_WIN32)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace Vst3 {

using tresult = int32_t;
using TUID = char[16];
using char16 = char16_t;

// Result codes as Linux and macOS builds define them (Windows builds use
// the COM codes); only 0 is success.
#if defined(_WIN32)
enum : tresult {
    kNoInterface = int32_t(0x80004002),
    kResultOk = 0,
    kResultFalse = 1,
    kInvalidArgument = int32_t(0x80070057),
    kNotImplemented = int32_t(0x80004001),
};
#else
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
};
#endif

// An interface ID from its four 32-bit words, each stored most significant
// byte first (the Linux layout; Windows swaps the first eight bytes).
struct Iid
{
    char bytes[16];
};
constexpr Iid makeIid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    const uint32_t words[4] = {l1, l2, l3, l4};
    Iid iid{};
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j)
            iid.bytes[4 * k + j] = char((words[k] >> (24 - 8 * j)) & 0xFF);
    }
    return iid;
}

// An ID as Windows stores it: the first word and the two halves of the
// second little-endian (COM order), the rest as on Linux. Swapping bytes
// 0-3, 4-5 and 6-7 turns either layout into the other.
constexpr Iid swapComOrder(Iid iid)
{
    const Iid in = iid;
    for (int i = 0; i < 4; ++i)
        iid.bytes[i] = in.bytes[3 - i];
    iid.bytes[4] = in.bytes[5];
    iid.bytes[5] = in.bytes[4];
    iid.bytes[6] = in.bytes[7];
    iid.bytes[7] = in.bytes[6];
    return iid;
}

// The interface IDs as this platform's modules compare them.
constexpr Iid platformIid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
#if defined(_WIN32)
    return swapComOrder(makeIid(l1, l2, l3, l4));
#else
    return makeIid(l1, l2, l3, l4);
#endif
}

constexpr Iid kFUnknownIid = platformIid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Iid kPluginFactoryIid = platformIid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Iid kPluginFactory2Iid = platformIid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Iid kPluginFactory3Iid = platformIid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Iid kComponentIid = platformIid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Iid kEditControllerIid = platformIid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Iid kHostApplicationIid = platformIid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Iid kRunLoopIid = platformIid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

// Factory, class and bus records. Every member aligns to 4 at most, so the
// layouts are the same for both word sizes (pinned below).
struct PFactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PClassInfo
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
};

struct PClassInfo2
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

struct PClassInfoW
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128]; // 8-bit even here
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct BusInfo
{
    int32_t mediaType;
    int32_t direction;
    int32_t channelCount;
    char16 name[128];
    int32_t busType;
    uint32_t flags;
};

enum : int32_t { kAudio = 0, kEvent = 1 };
enum : int32_t { kInput = 0, kOutput = 1 };
enum : int32_t { kMain = 0, kAux = 1 };

constexpr char kAudioModuleClass[] = "Audio Module Class";

// Interface tables. Arguments that are objects the scan never calls into
// (streams, views, handlers) are plain pointers.
struct FUnknownVtbl
{
    tresult(VST3_CALL *queryInterface)(void *self, const char *iid, void **object);
    uint32_t(VST3_CALL *addRef)(void *self);
    uint32_t(VST3_CALL *release)(void *self);
};

struct PluginFactoryVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *getFactoryInfo)(void *self, PFactoryInfo *info);
    int32_t(VST3_CALL *countClasses)(void *self);
    tresult(VST3_CALL *getClassInfo)(void *self, int32_t index, PClassInfo *info);
    tresult(VST3_CALL *createInstance)(void *self, const char *cid, const char *iid, void **object);
    // IPluginFactory2
    tresult(VST3_CALL *getClassInfo2)(void *self, int32_t index, PClassInfo2 *info);
    // IPluginFactory3
    tresult(VST3_CALL *getClassInfoUnicode)(void *self, int32_t index, PClassInfoW *info);
    tresult(VST3_CALL *setHostContext)(void *self, void *context);
};

struct ComponentVtbl
{
    FUnknownVtbl unknown;
    // IPluginBase
    tresult(VST3_CALL *initialize)(void *self, void *context);
    tresult(VST3_CALL *terminate)(void *self);
    // IComponent
    tresult(VST3_CALL *getControllerClassId)(void *self, char *classId);
    tresult(VST3_CALL *setIoMode)(void *self, int32_t mode);
    int32_t(VST3_CALL *getBusCount)(void *self, int32_t type, int32_t direction);
    tresult(VST3_CALL *getBusInfo)(void *self, int32_t type, int32_t direction, int32_t index, BusInfo *info);
    tresult(VST3_CALL *getRoutingInfo)(void *self, void *in, void *out);
    tresult(VST3_CALL *activateBus)(void *self, int32_t type, int32_t direction, int32_t index, uint8_t state);
    tresult(VST3_CALL *setActive)(void *self, uint8_t state);
    tresult(VST3_CALL *setState)(void *self, void *stream);
    tresult(VST3_CALL *getState)(void *self, void *stream);
};

// Up to the parameter count, which is all a scan asks.
struct EditControllerVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *initialize)(void *self, void *context);
    tresult(VST3_CALL *terminate)(void *self);
    tresult(VST3_CALL *setComponentState)(void *self, void *stream);
    tresult(VST3_CALL *setState)(void *self, void *stream);
    tresult(VST3_CALL *getState)(void *self, void *stream);
    int32_t(VST3_CALL *getParameterCount)(void *self);
};

struct HostApplicationVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *getName)(void *self, char16 *name);
    tresult(VST3_CALL *createInstance)(void *self, char *cid, char *iid, void **object);
};

struct RunLoopVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *registerEventHandler)(void *self, void *handler, int fd);
    tresult(VST3_CALL *unregisterEventHandler)(void *self, void *handler);
    tresult(VST3_CALL *registerTimer)(void *self, void *handler, uint64_t milliseconds);
    tresult(VST3_CALL *unregisterTimer)(void *self, void *handler);
};

// Every object starts with its table.
template <typename Vtbl> struct Object
{
    const Vtbl *vtbl;
};

using ModuleEntryProc = bool (*)(void *libraryHandle);
using ModuleExitProc = bool (*)();
using GetPluginFactoryProc = Object<PluginFactoryVtbl> *(VST3_CALL *)();

static_assert(sizeof(char16) == 2, "UTF-16 code units, not wchar_t");
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52, "PClassInfo");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, subCategories) == 120
                  && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2");
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180
                  && offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312
                  && offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268, "BusInfo");
// Slot n sits at n pointers into its table on both word sizes.
static_assert(offsetof(PluginFactoryVtbl, createInstance) == 6 * sizeof(void *), "factory slot 6");
static_assert(offsetof(PluginFactoryVtbl, setHostContext) == 9 * sizeof(void *), "factory slot 9");
static_assert(offsetof(ComponentVtbl, getBusInfo) == 8 * sizeof(void *), "component slot 8");
static_assert(offsetof(ComponentVtbl, getState) == 13 * sizeof(void *), "component slot 13");
static_assert(offsetof(EditControllerVtbl, getParameterCount) == 8 * sizeof(void *), "controller slot 8");
static_assert(offsetof(HostApplicationVtbl, createInstance) == 4 * sizeof(void *), "host slot 4");

} // namespace Vst3
