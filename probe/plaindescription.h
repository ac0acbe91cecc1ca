/* SPDX-License-Identifier: ISC */
// What the VST 2, VST 3 and CLAP conversations learn of a file, in plain
// C++ for both probes: the fields of the scanner's description
// (contract/plugindescription.h, contract/filedescription.h) as UTF-8
// text, numbers and flags; a value the plug-in does not tell stays absent,
// as there. The Linux describers map it onto their description
// (plainrecord.h), the Windows probe writes it as JSON (plainjson.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PlainPlugin
{
    std::string format;
    std::string id;
    std::string fourcc;
    std::string label;
    std::string name;
    std::string vendor;
    std::string version;
    std::string category;
    std::string kind;
    std::optional<int64_t> audioInputs;
    std::optional<int64_t> audioOutputs;
    std::optional<int64_t> audioInputsAll;
    std::optional<int64_t> audioOutputsAll;
    std::optional<int64_t> midiInputs;
    std::optional<int64_t> midiOutputs;
    std::optional<bool> editor;
    std::optional<int64_t> parameters;
    std::optional<int64_t> programs;
    std::optional<bool> replacing;
    std::optional<int64_t> vendorVersion;
    std::string copyright;
    std::string description;
    std::string file;
    std::string bundle;
    std::optional<int64_t> index;
    std::string bridgeTarget;              // never set by a probe: the launcher's
    std::optional<int64_t> controlOutputs; // CLAP: read-only parameters
    std::optional<bool> hardRealtime;      // never set by these conversations (LADSPA's)
    std::optional<bool> savesState;        // VST 2 program chunks, the CLAP state extension
    // The processing check's answer (probe/check/checkresult.h), as
    // contract/plugindescription.h names it.
    std::string check;
    std::string checkCall;
    std::string checkDetail;
    std::optional<int64_t> checkMicrosecondsPerSecond;
    std::optional<int64_t> checkMedianBlockMicroseconds;
    std::optional<int64_t> checkWorstBlockMicroseconds;
    std::optional<int64_t> checkRules;
};

struct PlainFileDescription
{
    std::vector<PlainPlugin> plugins;
    std::string cause;      // why the file holds nothing of the format
    std::string note;       // what a host should know of the plug-ins named
    std::string unloadable; // never set by a conversation: every plug-in it names was loaded
};

// Called by a conversation once the file's plug-ins are read, before the
// module is de-initialised and unloaded: what those steps do (exit,
// crash) cannot take what was read with it. May be empty.
using PlainDescriptionRead = std::function<void(const PlainFileDescription &description)>;

inline void announcePlainRead(const PlainDescriptionRead &read, const PlainFileDescription &description)
{
    if (read)
        read(description);
}

// The kinds, in the scanner's words (contract/plugindescription.h's PluginKind).
namespace PlainKind {
constexpr char instrument[] = "instrument";
constexpr char effect[] = "effect";
constexpr char noteEffect[] = "note-effect";
constexpr char analyzer[] = "analyzer";
constexpr char other[] = "other";
} // namespace PlainKind

// The keys, types and members of the fields: kDescriptionFields' table
// for the plain record, in its order. The Linux side holds the two
// together at compile time (plainrecord.cpp).
struct PlainField
{
    enum class Type { Text, Number, Flag };
    const char *key;
    Type type;
    std::string PlainPlugin::*text = nullptr;
    std::optional<int64_t> PlainPlugin::*number = nullptr;
    std::optional<bool> PlainPlugin::*flag = nullptr;
};

namespace plainfield {
constexpr PlainField text(const char *key, std::string PlainPlugin::*member)
{
    return PlainField{key, PlainField::Type::Text, member, nullptr, nullptr};
}
constexpr PlainField number(const char *key, std::optional<int64_t> PlainPlugin::*member)
{
    return PlainField{key, PlainField::Type::Number, nullptr, member, nullptr};
}
constexpr PlainField flag(const char *key, std::optional<bool> PlainPlugin::*member)
{
    return PlainField{key, PlainField::Type::Flag, nullptr, nullptr, member};
}
} // namespace plainfield

inline constexpr PlainField kPlainFields[] = {
    plainfield::text("format", &PlainPlugin::format),
    plainfield::text("id", &PlainPlugin::id),
    plainfield::text("fourcc", &PlainPlugin::fourcc),
    plainfield::text("label", &PlainPlugin::label),
    plainfield::text("name", &PlainPlugin::name),
    plainfield::text("vendor", &PlainPlugin::vendor),
    plainfield::text("version", &PlainPlugin::version),
    plainfield::text("category", &PlainPlugin::category),
    plainfield::text("kind", &PlainPlugin::kind),
    plainfield::number("audioInputs", &PlainPlugin::audioInputs),
    plainfield::number("audioOutputs", &PlainPlugin::audioOutputs),
    plainfield::number("audioInputsAll", &PlainPlugin::audioInputsAll),
    plainfield::number("audioOutputsAll", &PlainPlugin::audioOutputsAll),
    plainfield::number("midiInputs", &PlainPlugin::midiInputs),
    plainfield::number("midiOutputs", &PlainPlugin::midiOutputs),
    plainfield::flag("editor", &PlainPlugin::editor),
    plainfield::number("parameters", &PlainPlugin::parameters),
    plainfield::number("programs", &PlainPlugin::programs),
    plainfield::flag("replacing", &PlainPlugin::replacing),
    plainfield::number("vendorVersion", &PlainPlugin::vendorVersion),
    plainfield::text("copyright", &PlainPlugin::copyright),
    plainfield::text("description", &PlainPlugin::description),
    plainfield::text("file", &PlainPlugin::file),
    plainfield::text("bundle", &PlainPlugin::bundle),
    plainfield::number("index", &PlainPlugin::index),
    plainfield::text("bridgeTarget", &PlainPlugin::bridgeTarget),
    plainfield::number("controlOutputs", &PlainPlugin::controlOutputs),
    plainfield::flag("hardRealtime", &PlainPlugin::hardRealtime),
    plainfield::flag("savesState", &PlainPlugin::savesState),
    plainfield::text("check", &PlainPlugin::check),
    plainfield::text("checkCall", &PlainPlugin::checkCall),
    plainfield::text("checkDetail", &PlainPlugin::checkDetail),
    plainfield::number("checkMicrosecondsPerSecond", &PlainPlugin::checkMicrosecondsPerSecond),
    plainfield::number("checkMedianBlockMicroseconds", &PlainPlugin::checkMedianBlockMicroseconds),
    plainfield::number("checkWorstBlockMicroseconds", &PlainPlugin::checkWorstBlockMicroseconds),
    plainfield::number("checkRules", &PlainPlugin::checkRules),
};
inline constexpr int kPlainFieldCount = int(sizeof kPlainFields / sizeof kPlainFields[0]);
