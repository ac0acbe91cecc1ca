/* SPDX-License-Identifier: ISC */
#include "plainjson.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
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

// Qt holds a JSON number as a double and writes the shortest decimal that
// reads back as it, in integer form: past 2^53 not the integer itself
// (2^63 - 1 is written 9223372036854776000).
std::string numberJson(int64_t value)
{
    constexpr int64_t kExact = int64_t(1) << 53;
    if (value >= -kExact && value <= kExact)
        return std::to_string(value);
    char scientific[32]; // "-d.dddde+XX"
    const char *end
        = std::to_chars(scientific, scientific + sizeof scientific, double(value), std::chars_format::scientific).ptr;
    const std::string text(scientific, size_t(end - scientific));
    const size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const bool negative = digits[0] == '-';
    const size_t significant = digits.size() - (negative ? 1 : 0);
    const size_t wanted = size_t(std::atoi(text.c_str() + e + 1)) + 1;
    if (wanted > significant)
        digits.append(wanted - significant, '0');
    return digits;
}

void addText(std::vector<Member> &members, const char *key, const std::string &value)
{
    if (!value.empty())
        members.emplace_back(key, quotedJson(value));
}

std::string pluginJson(const PlainPlugin &plugin)
{
    std::vector<Member> members;
    for (const PlainField &field : kPlainFields) {
        switch (field.type) {
        case PlainField::Type::Text:
            addText(members, field.key, plugin.*field.text);
            break;
        case PlainField::Type::Number:
            if (const auto &value = plugin.*field.number)
                members.emplace_back(field.key, numberJson(*value));
            break;
        case PlainField::Type::Flag:
            if (const auto &value = plugin.*field.flag)
                members.emplace_back(field.key, *value ? "true" : "false");
            break;
        }
    }
    return objectJson(std::move(members));
}

} // namespace

std::string descriptionToJson(const PlainFileDescription &description)
{
    std::string plugins = "[";
    for (const PlainPlugin &plugin : description.plugins) {
        if (plugins.size() > 1)
            plugins += ',';
        plugins += pluginJson(plugin);
    }
    plugins += ']';
    std::vector<Member> members{{"plugins", plugins}};
    addText(members, "cause", description.cause);
    addText(members, "note", description.note);
    addText(members, "unloadable", description.unloadable);
    return objectJson(std::move(members));
}
