#include "descriptionjson.h"

#include <algorithm>
#include <utility>

namespace {

using Member = std::pair<std::string, std::string>; // key, JSON value

std::string quotedJson(const std::string &utf8)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : utf8) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string objectJson(std::vector<Member> members)
{
    // Qt's objects keep their keys sorted; every key here is ASCII.
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (const Member &member : members) {
        if (out.size() > 1)
            out += ',';
        out += quotedJson(member.first) + ':' + member.second;
    }
    return out + "}";
}

void text(std::vector<Member> &members, const char *key, const std::string &value)
{
    if (!value.empty())
        members.emplace_back(key, quotedJson(value));
}

void number(std::vector<Member> &members, const char *key, const std::optional<int64_t> &value)
{
    if (value)
        members.emplace_back(key, std::to_string(*value));
}

void flag(std::vector<Member> &members, const char *key, const std::optional<bool> &value)
{
    if (value)
        members.emplace_back(key, *value ? "true" : "false");
}

std::string pluginJson(const WinPlugin &p)
{
    std::vector<Member> m;
    text(m, "format", p.format);
    text(m, "id", p.id);
    text(m, "fourcc", p.fourcc);
    text(m, "label", p.label);
    text(m, "name", p.name);
    text(m, "vendor", p.vendor);
    text(m, "version", p.version);
    text(m, "category", p.category);
    text(m, "kind", p.kind);
    number(m, "audioInputs", p.audioInputs);
    number(m, "audioOutputs", p.audioOutputs);
    number(m, "audioInputsAll", p.audioInputsAll);
    number(m, "audioOutputsAll", p.audioOutputsAll);
    number(m, "midiInputs", p.midiInputs);
    number(m, "midiOutputs", p.midiOutputs);
    flag(m, "editor", p.editor);
    number(m, "parameters", p.parameters);
    number(m, "programs", p.programs);
    flag(m, "replacing", p.replacing);
    number(m, "vendorVersion", p.vendorVersion);
    text(m, "copyright", p.copyright);
    text(m, "description", p.description);
    text(m, "file", p.file);
    text(m, "bundle", p.bundle);
    number(m, "index", p.index);
    number(m, "controlOutputs", p.controlOutputs);
    flag(m, "savesState", p.savesState);
    return objectJson(std::move(m));
}

} // namespace

std::string descriptionToJson(const WinFileDescription &description)
{
    std::string plugins = "[";
    for (const WinPlugin &plugin : description.plugins) {
        if (plugins.size() > 1)
            plugins += ',';
        plugins += pluginJson(plugin);
    }
    plugins += ']';
    std::vector<Member> members{{"plugins", plugins}};
    text(members, "cause", description.cause);
    text(members, "note", description.note);
    text(members, "unloadable", description.unloadable);
    return objectJson(std::move(members));
}
