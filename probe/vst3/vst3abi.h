/* SPDX-License-Identifier: ISC */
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
constexpr Iid kAudioProcessorIid = platformIid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Iid kEventListIid = platformIid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
constexpr Iid kParameterChangesIid = platformIid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Iid kParamValueQueueIid = platformIid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Iid kBStreamIid = platformIid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Iid kComponentHandlerIid = platformIid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Iid kConnectionPointIid = platformIid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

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

struct ParameterInfo
{
    uint32_t id;
    char16 title[128];
    char16 shortTitle[128];
    char16 units[128];
    int32_t stepCount; // 0: continuous
    double defaultNormalizedValue;
    int32_t unitId;
    int32_t flags;
};
constexpr int32_t kParameterIsReadOnly = 2;

// A scan asks up to the parameter count; a check also reads each
// parameter and hands the controller a handler for edits.
struct EditControllerVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *initialize)(void *self, void *context);
    tresult(VST3_CALL *terminate)(void *self);
    tresult(VST3_CALL *setComponentState)(void *self, void *stream);
    tresult(VST3_CALL *setState)(void *self, void *stream);
    tresult(VST3_CALL *getState)(void *self, void *stream);
    int32_t(VST3_CALL *getParameterCount)(void *self);
    tresult(VST3_CALL *getParameterInfo)(void *self, int32_t index, ParameterInfo *info);
    tresult(VST3_CALL *getParamStringByValue)(void *self, uint32_t id, double value, char16 *text);
    tresult(VST3_CALL *getParamValueByString)(void *self, uint32_t id, char16 *text, double *value);
    double(VST3_CALL *normalizedParamToPlain)(void *self, uint32_t id, double value);
    double(VST3_CALL *plainParamToNormalized)(void *self, uint32_t id, double value);
    double(VST3_CALL *getParamNormalized)(void *self, uint32_t id);
    tresult(VST3_CALL *setParamNormalized)(void *self, uint32_t id, double value);
    tresult(VST3_CALL *setComponentHandler)(void *self, void *handler);
    void *(VST3_CALL *createView)(void *self, const char *name);
};

// Processing. Records under the format's packing: on i386, doubles and
// 64-bit integers sit on 4-byte boundaries, as the compiler lays them out
// there anyway; pinned below for both word sizes.
struct ProcessSetup
{
    int32_t processMode;        // kRealtime
    int32_t symbolicSampleSize; // kSample32
    int32_t maxSamplesPerBlock;
    double sampleRate;
};
enum : int32_t { kRealtime = 0, kSample32 = 0, kSample64 = 1 };

struct AudioBusBuffers
{
    int32_t numChannels;
    uint64_t silenceFlags;    // bit n: channel n is all zero
    float **channelBuffers32; // the same slot holds double** for 64-bit samples
};

struct ProcessData
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs; // buses
    int32_t numOutputs;
    AudioBusBuffers *inputs;
    AudioBusBuffers *outputs;
    void *inputParameterChanges; // IParameterChanges
    void *outputParameterChanges;
    void *inputEvents; // IEventList
    void *outputEvents;
    void *processContext;
};

struct ProcessContext
{
    uint32_t state;
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t chord;
    int32_t smpteOffsetSubframes;
    int32_t frameRate[2];
    int32_t samplesToNextClock;
};

struct NoteOnEvent
{
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId; // -1: none
};

struct NoteOffEvent
{
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

struct DataEvent
{
    uint32_t size;
    uint32_t type; // 0: SysEx
    const uint8_t *bytes;
};

struct Event
{
    int32_t busIndex;
    int32_t sampleOffset;
    double ppqPosition;
    uint16_t flags; // 1: live
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data; // its pointer aligns the union on 64-bit
    };
};
enum : uint16_t { kNoteOnEvent = 0, kNoteOffEvent = 1 };

struct AudioProcessorVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *setBusArrangements)(void *self, uint64_t *inputs, int32_t numIns, uint64_t *outputs,
                                           int32_t numOuts);
    tresult(VST3_CALL *getBusArrangement)(void *self, int32_t direction, int32_t index, uint64_t *arrangement);
    tresult(VST3_CALL *canProcessSampleSize)(void *self, int32_t symbolicSampleSize);
    uint32_t(VST3_CALL *getLatencySamples)(void *self);
    tresult(VST3_CALL *setupProcessing)(void *self, ProcessSetup *setup);
    tresult(VST3_CALL *setProcessing)(void *self, uint8_t state);
    tresult(VST3_CALL *process)(void *self, ProcessData *data);
    uint32_t(VST3_CALL *getTailSamples)(void *self);
};

// The host's side of a block: events, parameter changes (a queue of points
// per parameter), a byte stream for the state, and the edit handler.
struct EventListVtbl
{
    FUnknownVtbl unknown;
    int32_t(VST3_CALL *getEventCount)(void *self);
    tresult(VST3_CALL *getEvent)(void *self, int32_t index, Event *event);
    tresult(VST3_CALL *addEvent)(void *self, Event *event);
};

struct ParameterChangesVtbl
{
    FUnknownVtbl unknown;
    int32_t(VST3_CALL *getParameterCount)(void *self);
    void *(VST3_CALL *getParameterData)(void *self, int32_t index);
    void *(VST3_CALL *addParameterData)(void *self, const uint32_t *id, int32_t *index);
};

struct ParamValueQueueVtbl
{
    FUnknownVtbl unknown;
    uint32_t(VST3_CALL *getParameterId)(void *self);
    int32_t(VST3_CALL *getPointCount)(void *self);
    tresult(VST3_CALL *getPoint)(void *self, int32_t index, int32_t *sampleOffset, double *value);
    tresult(VST3_CALL *addPoint)(void *self, int32_t sampleOffset, double value, int32_t *index);
};

struct BStreamVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *read)(void *self, void *buffer, int32_t bytes, int32_t *done);
    tresult(VST3_CALL *write)(void *self, void *buffer, int32_t bytes, int32_t *done);
    tresult(VST3_CALL *seek)(void *self, int64_t position, int32_t mode, int64_t *result);
    tresult(VST3_CALL *tell)(void *self, int64_t *position);
};
enum : int32_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

struct ComponentHandlerVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *beginEdit)(void *self, uint32_t id);
    tresult(VST3_CALL *performEdit)(void *self, uint32_t id, double value);
    tresult(VST3_CALL *endEdit)(void *self, uint32_t id);
    tresult(VST3_CALL *restartComponent)(void *self, int32_t flags);
};
// Connection points pass messages between a component and its controller.
struct ConnectionPointVtbl
{
    FUnknownVtbl unknown;
    tresult(VST3_CALL *connect)(void *self, void *other);
    tresult(VST3_CALL *disconnect)(void *self, void *other);
    tresult(VST3_CALL *notify)(void *self, void *message);
};

constexpr uint64_t kSpeakerMono = 0x80000;
constexpr uint64_t kSpeakerStereo = 3;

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
static_assert(offsetof(EditControllerVtbl, setComponentHandler) == 16 * sizeof(void *), "controller slot 16");
static_assert(offsetof(AudioProcessorVtbl, process) == 9 * sizeof(void *), "processor slot 9");
static_assert(offsetof(BStreamVtbl, tell) == 6 * sizeof(void *), "stream slot 6");
static_assert(offsetof(ParamValueQueueVtbl, addPoint) == 6 * sizeof(void *), "queue slot 6");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo");
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16, "note events");
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "64-bit ProcessSetup");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "64-bit AudioBusBuffers");
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24
                  && offsetof(ProcessData, processContext) == 72,
              "64-bit ProcessData");
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, timeSigNumerator) == 80,
              "64-bit ProcessContext");
static_assert(sizeof(Event) == 48 && offsetof(Event, noteOn) == 24, "64-bit Event");
#else
#if !defined(_WIN32)
// Linux i386 puts doubles and 64-bit integers on 4-byte boundaries;
// 32-bit Windows on 8, as on 64-bit.
static_assert(sizeof(ProcessSetup) == 20 && offsetof(ProcessSetup, sampleRate) == 12, "32-bit ProcessSetup");
static_assert(sizeof(AudioBusBuffers) == 16 && offsetof(AudioBusBuffers, channelBuffers32) == 12,
              "32-bit AudioBusBuffers");
static_assert(sizeof(ProcessData) == 48 && offsetof(ProcessData, inputs) == 20
                  && offsetof(ProcessData, processContext) == 44,
              "32-bit ProcessData");
static_assert(sizeof(ProcessContext) == 104 && offsetof(ProcessContext, timeSigNumerator) == 76,
              "32-bit ProcessContext");
static_assert(sizeof(Event) == 40 && offsetof(Event, noteOn) == 20, "32-bit Event");
#endif
#endif

} // namespace Vst3
