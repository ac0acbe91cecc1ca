// What the Windows probe learns of a file: the fields of the scanner's
// own description (contract/plugindescription.h, contract/filedescription.h),
// as UTF-8 text, numbers and flags; a value the plug-in does not tell
// stays absent, as there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct WinPlugin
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
    std::optional<int64_t> controlOutputs; // CLAP: read-only parameters
    std::optional<bool> savesState;        // VST 2 program chunks, the CLAP state extension
};

struct WinFileDescription
{
    std::vector<WinPlugin> plugins;
    std::string cause;      // why the file holds nothing of the format
    std::string note;       // what a host should know of the plug-ins named
    std::string unloadable; // never set here: every plug-in named was loaded
};

// Called by a describer once the file's plug-ins are read, before the
// module is de-initialised and unloaded: what those steps do (exit,
// crash) cannot take what was read with it.
using DescriptionRead = std::function<void(const WinFileDescription &description)>;

// The kinds, in the scanner's words.
namespace WinKind {
constexpr char instrument[] = "instrument";
constexpr char effect[] = "effect";
constexpr char noteEffect[] = "note-effect";
constexpr char analyzer[] = "analyzer";
constexpr char other[] = "other";
} // namespace WinKind
