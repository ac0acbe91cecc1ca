/* SPDX-License-Identifier: ISC */
// The slice of the CLAP binary interface that a scan and a check speak: the
// entry record, the plug-in factory, the descriptor, the host and plug-in
// records, the extensions they ask or answer, and processing's records. Plain C structs of pointers
// and 32-bit numbers, laid out by the compiler; pinned below for both word
// sizes. Written from the published binary facts; used by the probe and the
// test plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Clap {

struct Version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

// 0.x was the format's draft: only 1.x and later are compatible.
constexpr bool isCompatible(const Version &version)
{
    return version.major >= 1;
}

struct Host;
struct Plugin;

struct PluginDescriptor
{
    Version version;
    const char *id;
    const char *name;
    const char *vendor;
    const char *url;
    const char *manualUrl;
    const char *supportUrl;
    const char *pluginVersion;
    const char *description;
    const char *const *features; // ends with a null pointer
};

struct PluginEntry
{
    Version version;
    bool (*init)(const char *pluginPath);
    void (*deinit)();
    const void *(*getFactory)(const char *factoryId);
};

struct PluginFactory
{
    uint32_t (*getPluginCount)(const PluginFactory *factory);
    const PluginDescriptor *(*getPluginDescriptor)(const PluginFactory *factory, uint32_t index);
    const Plugin *(*createPlugin)(const PluginFactory *factory, const Host *host, const char *pluginId);
};

struct Host
{
    Version version;
    void *hostData;
    const char *name;
    const char *vendor;
    const char *url;
    const char *hostVersion;
    const void *(*getExtension)(const Host *host, const char *extensionId);
    void (*requestRestart)(const Host *host);
    void (*requestProcess)(const Host *host);
    void (*requestCallback)(const Host *host);
};

struct Plugin
{
    const PluginDescriptor *desc;
    void *pluginData;
    bool (*init)(const Plugin *plugin);
    void (*destroy)(const Plugin *plugin);
    bool (*activate)(const Plugin *plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void (*deactivate)(const Plugin *plugin);
    bool (*startProcessing)(const Plugin *plugin);
    void (*stopProcessing)(const Plugin *plugin);
    void (*reset)(const Plugin *plugin);
    int32_t (*process)(const Plugin *plugin, const void *process);
    const void *(*getExtension)(const Plugin *plugin, const char *extensionId);
    void (*onMainThread)(const Plugin *plugin);
};

constexpr uint32_t kNameSize = 256;

struct AudioPortInfo
{
    uint32_t id;
    char name[kNameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char *portType;
    uint32_t inPlacePair;
};
constexpr uint32_t kAudioPortIsMain = 1;

struct PluginAudioPorts
{
    uint32_t (*count)(const Plugin *plugin, bool isInput);
    bool (*get)(const Plugin *plugin, uint32_t index, bool isInput, AudioPortInfo *info);
};

struct NotePortInfo
{
    uint32_t id;
    uint32_t supportedDialects;
    uint32_t preferredDialect;
    char name[kNameSize];
};
enum : uint32_t { kNoteDialectClap = 1, kNoteDialectMidi = 2, kNoteDialectMidiMpe = 4, kNoteDialectMidi2 = 8 };

struct PluginNotePorts
{
    uint32_t (*count)(const Plugin *plugin, bool isInput);
    bool (*get)(const Plugin *plugin, uint32_t index, bool isInput, NotePortInfo *info);
};

struct ParamInfo
{
    uint32_t id;
    uint32_t flags;
    void *cookie;
    char name[kNameSize];
    char module[1024];
    double minValue;
    double maxValue;
    double defaultValue;
};
constexpr uint32_t kParamIsReadOnly = 1 << 3;

struct InputEvents;
struct OutputEvents;

// A scan asks the count and each parameter's information; a check also
// reads values and flushes changes while not processing.
struct PluginParams
{
    uint32_t (*count)(const Plugin *plugin);
    bool (*getInfo)(const Plugin *plugin, uint32_t index, ParamInfo *info);
    bool (*getValue)(const Plugin *plugin, uint32_t id, double *value);
    bool (*valueToText)(const Plugin *plugin, uint32_t id, double value, char *text, uint32_t size);
    bool (*textToValue)(const Plugin *plugin, uint32_t id, const char *text, double *value);
    void (*flush)(const Plugin *plugin, const InputEvents *in, const OutputEvents *out);
};

// Byte streams for the state: short counts are legal, so both ends loop.
// read answers 0 at the end and -1 on an error; write -1 on an error.
struct IStream
{
    void *ctx;
    int64_t (*read)(const IStream *stream, void *buffer, uint64_t size);
};

struct OStream
{
    void *ctx;
    int64_t (*write)(const OStream *stream, const void *buffer, uint64_t size);
};

struct PluginState
{
    bool (*save)(const Plugin *plugin, const OStream *stream);
    bool (*load)(const Plugin *plugin, const IStream *stream);
};

// Processing: one buffer set per audio port (32-bit samples here, the
// 64-bit pointer null), events sorted by time, none of the lists null.
struct AudioBuffer
{
    float **data32;
    double **data64;
    uint32_t channelCount;
    uint32_t latency;
    uint64_t constantMask;
};

struct EventHeader
{
    uint32_t size; // of the whole event
    uint32_t time; // frame offset in the block
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};
constexpr uint16_t kCoreEventSpace = 0;
enum : uint16_t { kEventNoteOn = 0, kEventNoteOff = 1, kEventParamValue = 5, kEventMidi = 10 };

struct EventNote
{
    EventHeader header;
    int32_t noteId; // -1: none
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double velocity;
};

struct EventParamValue
{
    EventHeader header;
    uint32_t paramId;
    void *cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value; // plain, between the parameter's bounds
};

struct EventMidi
{
    EventHeader header;
    uint16_t portIndex;
    uint8_t data[3];
};

struct InputEvents
{
    void *ctx;
    uint32_t (*size)(const InputEvents *list);
    const EventHeader *(*get)(const InputEvents *list, uint32_t index);
};

struct OutputEvents
{
    void *ctx;
    bool (*tryPush)(const OutputEvents *list, const EventHeader *event); // copies
};

struct Process
{
    int64_t steadyTime; // -1: unknown
    uint32_t framesCount;
    const void *transport; // null: free-running
    const AudioBuffer *audioInputs;
    AudioBuffer *audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents *inEvents;
    const OutputEvents *outEvents;
};
enum : int32_t { kProcessError = 0, kProcessContinue = 1 };

struct HostThreadCheck
{
    bool (*isMainThread)(const Host *host);
    bool (*isAudioThread)(const Host *host);
};

struct HostLog
{
    void (*log)(const Host *host, int32_t severity, const char *message);
};

constexpr char kEntrySymbol[] = "clap_entry";
constexpr char kPluginFactoryId[] = "clap.plugin-factory";
constexpr char kAudioPortsId[] = "clap.audio-ports";
constexpr char kNotePortsId[] = "clap.note-ports";
constexpr char kParamsId[] = "clap.params";
constexpr char kGuiId[] = "clap.gui";
constexpr char kStateId[] = "clap.state";
constexpr char kThreadCheckId[] = "clap.thread-check";
constexpr char kLogId[] = "clap.log";

static_assert(sizeof(Version) == 12, "clap_version");
static_assert(sizeof(EventHeader) == 16 && sizeof(EventMidi) == 24, "clap_event_header, clap_event_midi");
static_assert(sizeof(NotePortInfo) == 268, "clap_note_port_info");
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(PluginEntry) == 40 && offsetof(PluginEntry, init) == 16, "64-bit clap_plugin_entry");
static_assert(sizeof(PluginDescriptor) == 88 && offsetof(PluginDescriptor, features) == 80,
              "64-bit clap_plugin_descriptor");
static_assert(sizeof(Host) == 88 && offsetof(Host, getExtension) == 56, "64-bit clap_host");
static_assert(sizeof(Plugin) == 96 && offsetof(Plugin, getExtension) == 80, "64-bit clap_plugin");
static_assert(sizeof(AudioPortInfo) == 288 && offsetof(AudioPortInfo, portType) == 272, "64-bit clap_audio_port_info");
static_assert(sizeof(ParamInfo) == 1320 && offsetof(ParamInfo, name) == 16, "64-bit clap_param_info");
static_assert(sizeof(Process) == 64 && offsetof(Process, inEvents) == 48, "64-bit clap_process");
static_assert(sizeof(AudioBuffer) == 32 && offsetof(AudioBuffer, constantMask) == 24, "64-bit clap_audio_buffer");
static_assert(sizeof(EventNote) == 40 && offsetof(EventNote, velocity) == 32, "64-bit clap_event_note");
static_assert(sizeof(EventParamValue) == 56 && offsetof(EventParamValue, value) == 48, "64-bit clap_event_param_value");
static_assert(sizeof(PluginParams) == 48 && sizeof(InputEvents) == 24, "64-bit clap_plugin_params, input events");
#else
static_assert(sizeof(PluginEntry) == 24 && offsetof(PluginEntry, init) == 12, "32-bit clap_plugin_entry");
static_assert(sizeof(PluginDescriptor) == 48 && offsetof(PluginDescriptor, features) == 44,
              "32-bit clap_plugin_descriptor");
static_assert(sizeof(Host) == 48 && offsetof(Host, getExtension) == 32, "32-bit clap_host");
static_assert(sizeof(Plugin) == 48 && offsetof(Plugin, getExtension) == 40, "32-bit clap_plugin");
static_assert(sizeof(AudioPortInfo) == 276 && offsetof(AudioPortInfo, portType) == 268, "32-bit clap_audio_port_info");
static_assert(offsetof(ParamInfo, name) == 12, "32-bit clap_param_info");
#if !defined(_WIN32)
// Linux i386 puts doubles and 64-bit integers on 4-byte boundaries;
// 32-bit Windows on 8, as on 64-bit.
static_assert(offsetof(ParamInfo, minValue) == 1292, "32-bit clap_param_info");
static_assert(sizeof(Process) == 40 && offsetof(Process, inEvents) == 32, "32-bit clap_process");
static_assert(sizeof(AudioBuffer) == 24 && offsetof(AudioBuffer, constantMask) == 16, "32-bit clap_audio_buffer");
static_assert(sizeof(EventNote) == 36 && offsetof(EventNote, velocity) == 28, "32-bit clap_event_note");
static_assert(sizeof(EventParamValue) == 44 && offsetof(EventParamValue, value) == 36, "32-bit clap_event_param_value");
static_assert(sizeof(PluginParams) == 24 && sizeof(InputEvents) == 12, "32-bit clap_plugin_params, input events");
#endif
#endif

} // namespace Clap
