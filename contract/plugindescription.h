/* SPDX-License-Identifier: ISC */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One plug-in as a host stores it, whatever its format. A file (a VST 2
// library, a VST 3 bundle, a CLAP file, an LV2 bundle, a LADSPA library)
// holds zero or more of them. A value the format does not tell stays
// absent (an empty text, an empty optional), never a made-up zero.
struct PluginDescription
{
    QString format; // one of contract/formatnames.h's names
    QString id;     // what hosts recall a session by: the VST 2 and LADSPA unique IDs in decimal,
                    // the VST 3 class ID as 32 hex digits, the CLAP id, the LV2 URI
    QString fourcc; // VST 2: the unique ID as four characters, most significant first
    QString label;  // LADSPA and DSSI: the label, which with the unique ID names the plug-in
    QString name;
    QString vendor;
    QString version;
    QString category;                      // in the format's own words
    QString kind;                          // one of the kinds below
    std::optional<qint64> audioInputs;     // channels of the main input bus
    std::optional<qint64> audioOutputs;    // channels of the main output bus
    std::optional<qint64> audioInputsAll;  // channels of every input bus, side-chains included
    std::optional<qint64> audioOutputsAll; // channels of every output bus
    std::optional<qint64> midiInputs;      // MIDI or event inputs (ports or buses)
    std::optional<qint64> midiOutputs;
    std::optional<bool> editor; // has a GUI of its own
    std::optional<qint64> parameters;
    std::optional<qint64> programs;      // VST 2: factory programs
    std::optional<bool> replacing;       // VST 2: processes replacing
    std::optional<qint64> vendorVersion; // VST 2: effGetVendorVersion
    QString copyright;                   // LADSPA and DSSI
    QString description;                 // CLAP: the plug-in's own words about itself
    QString file;                        // the file the plug-in's code (or data) is in
    QString bundle;                      // the bundle folder, for formats that have them
    std::optional<qint64> index;         // its place among the file's plug-ins
    // A Windows plug-in loaded through a Linux bridge (X.so beside X.dll,
    // X.clap beside X.clap-win, a VST 3 bundle with both systems' binaries):
    // the Windows file, by its path beside the bridge, links not resolved.
    // `file` is then the bridge's, which a Linux host loads.
    QString bridgeTarget;
    // Controls that only report (meters): LADSPA and DSSI control output
    // ports, CLAP read-only parameters (which `parameters` counts too).
    std::optional<qint64> controlOutputs;
    // LADSPA and DSSI: the plug-in says it is hard real-time capable.
    std::optional<bool> hardRealtime;
    // Keeps a state of its own beside its parameters: VST 2 program chunks,
    // the CLAP state extension, DSSI configure keys.
    std::optional<bool> savesState;
    // The processing check (ombrel-scan --check; contract/checkrules.h):
    // `check` is "passed", a finding ("crashed", "hung", "non-finite",
    // "denormal", "gain", "state", "leak", "overload") or "unchecked" (it
    // could not run: no finding); `checkCall` the call it came in,
    // `checkDetail` what exactly. The cost: processor time per second of
    // the audio processed, in microseconds (1000000: one core's whole
    // time), and the median and worst block of 256 frames. `checkRules`:
    // the version of the rules it was checked by. Absent: not checked.
    QString check;
    QString checkCall;
    QString checkDetail;
    std::optional<qint64> checkMicrosecondsPerSecond;
    std::optional<qint64> checkMedianBlockMicroseconds;
    std::optional<qint64> checkWorstBlockMicroseconds;
    std::optional<qint64> checkRules;
};

// The common kinds, whatever the format calls them.
namespace PluginKind {
inline QString instrument()
{
    return QStringLiteral("instrument");
}
inline QString effect()
{
    return QStringLiteral("effect");
}
inline QString noteEffect()
{
    return QStringLiteral("note-effect");
}
inline QString analyzer()
{
    return QStringLiteral("analyzer");
}
inline QString other()
{
    return QStringLiteral("other");
}
} // namespace PluginKind

// The one table of a description's fields: its key (in JSON, the scan
// server's frames and the C accessors), its type and its member. Every
// reader and writer walks it, so a new field is one line there.
struct DescriptionField
{
    enum class Type { Text, Number, Flag };
    const char *key;
    Type type;
    QString PluginDescription::*text = nullptr;
    std::optional<qint64> PluginDescription::*number = nullptr;
    std::optional<bool> PluginDescription::*flag = nullptr;
};

namespace descriptionfield {
constexpr DescriptionField text(const char *key, QString PluginDescription::*member)
{
    return DescriptionField{key, DescriptionField::Type::Text, member, nullptr, nullptr};
}
constexpr DescriptionField number(const char *key, std::optional<qint64> PluginDescription::*member)
{
    return DescriptionField{key, DescriptionField::Type::Number, nullptr, member, nullptr};
}
constexpr DescriptionField flag(const char *key, std::optional<bool> PluginDescription::*member)
{
    return DescriptionField{key, DescriptionField::Type::Flag, nullptr, nullptr, member};
}
} // namespace descriptionfield

// Appended to only: the C interface numbers the fields in this order
// (ombrel_field), and the compiler holds the two together (embed/).
// Known at compile time for that check.
inline constexpr DescriptionField kDescriptionFields[] = {
    descriptionfield::text("format", &PluginDescription::format),
    descriptionfield::text("id", &PluginDescription::id),
    descriptionfield::text("fourcc", &PluginDescription::fourcc),
    descriptionfield::text("label", &PluginDescription::label),
    descriptionfield::text("name", &PluginDescription::name),
    descriptionfield::text("vendor", &PluginDescription::vendor),
    descriptionfield::text("version", &PluginDescription::version),
    descriptionfield::text("category", &PluginDescription::category),
    descriptionfield::text("kind", &PluginDescription::kind),
    descriptionfield::number("audioInputs", &PluginDescription::audioInputs),
    descriptionfield::number("audioOutputs", &PluginDescription::audioOutputs),
    descriptionfield::number("audioInputsAll", &PluginDescription::audioInputsAll),
    descriptionfield::number("audioOutputsAll", &PluginDescription::audioOutputsAll),
    descriptionfield::number("midiInputs", &PluginDescription::midiInputs),
    descriptionfield::number("midiOutputs", &PluginDescription::midiOutputs),
    descriptionfield::flag("editor", &PluginDescription::editor),
    descriptionfield::number("parameters", &PluginDescription::parameters),
    descriptionfield::number("programs", &PluginDescription::programs),
    descriptionfield::flag("replacing", &PluginDescription::replacing),
    descriptionfield::number("vendorVersion", &PluginDescription::vendorVersion),
    descriptionfield::text("copyright", &PluginDescription::copyright),
    descriptionfield::text("description", &PluginDescription::description),
    descriptionfield::text("file", &PluginDescription::file),
    descriptionfield::text("bundle", &PluginDescription::bundle),
    descriptionfield::number("index", &PluginDescription::index),
    descriptionfield::text("bridgeTarget", &PluginDescription::bridgeTarget),
    descriptionfield::number("controlOutputs", &PluginDescription::controlOutputs),
    descriptionfield::flag("hardRealtime", &PluginDescription::hardRealtime),
    descriptionfield::flag("savesState", &PluginDescription::savesState),
    descriptionfield::text("check", &PluginDescription::check),
    descriptionfield::text("checkCall", &PluginDescription::checkCall),
    descriptionfield::text("checkDetail", &PluginDescription::checkDetail),
    descriptionfield::number("checkMicrosecondsPerSecond", &PluginDescription::checkMicrosecondsPerSecond),
    descriptionfield::number("checkMedianBlockMicroseconds", &PluginDescription::checkMedianBlockMicroseconds),
    descriptionfield::number("checkWorstBlockMicroseconds", &PluginDescription::checkWorstBlockMicroseconds),
    descriptionfield::number("checkRules", &PluginDescription::checkRules),
};
inline constexpr int kDescriptionFieldCount = int(sizeof kDescriptionFields / sizeof kDescriptionFields[0]);

// The same table as a list, for the walks that want one.
const QList<DescriptionField> &descriptionFields();

// Whether a field is there: a text not empty, a number or flag set. What is
// not there is left out of JSON, frames and the C answers alike.
bool hasField(const PluginDescription &description, const DescriptionField &field);

// The fields that are there, under their keys; absent ones are left out.
QJsonObject descriptionToJson(const PluginDescription &description);
// Takes what is there and of the field's type; anything else stays absent.
PluginDescription descriptionFromJson(const QJsonObject &object);

QJsonArray descriptionsToJson(const QList<PluginDescription> &descriptions);
QList<PluginDescription> descriptionsFromJson(const QJsonArray &array);
