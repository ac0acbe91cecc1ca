/* SPDX-License-Identifier: ISC */
#include "embed/cdescription.h"

#include <QtGlobal>

namespace ombrel {

namespace {

// The C numbers, each beside the key and type it stands for in the field
// table: a field moved, added or retyped in one and not the other does not
// compile.
struct CField
{
    int number;
    const char *key;
    int type;
};
constexpr CField kCFields[] = {
    {OMBREL_FIELD_FORMAT, "format", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_ID, "id", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_FOURCC, "fourcc", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_LABEL, "label", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_NAME, "name", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_VENDOR, "vendor", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_VERSION, "version", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_CATEGORY, "category", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_KIND, "kind", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_AUDIO_INPUTS, "audioInputs", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_AUDIO_OUTPUTS, "audioOutputs", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_AUDIO_INPUTS_ALL, "audioInputsAll", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_AUDIO_OUTPUTS_ALL, "audioOutputsAll", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_MIDI_INPUTS, "midiInputs", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_MIDI_OUTPUTS, "midiOutputs", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_EDITOR, "editor", OMBREL_FIELD_FLAG},
    {OMBREL_FIELD_PARAMETERS, "parameters", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_PROGRAMS, "programs", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_REPLACING, "replacing", OMBREL_FIELD_FLAG},
    {OMBREL_FIELD_VENDOR_VERSION, "vendorVersion", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_COPYRIGHT, "copyright", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_DESCRIPTION, "description", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_FILE, "file", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_BUNDLE, "bundle", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_INDEX, "index", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_BRIDGE_TARGET, "bridgeTarget", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_CONTROL_OUTPUTS, "controlOutputs", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_HARD_REALTIME, "hardRealtime", OMBREL_FIELD_FLAG},
    {OMBREL_FIELD_SAVES_STATE, "savesState", OMBREL_FIELD_FLAG},
    {OMBREL_FIELD_CHECK, "check", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_CHECK_CALL, "checkCall", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_CHECK_DETAIL, "checkDetail", OMBREL_FIELD_TEXT},
    {OMBREL_FIELD_CHECK_MICROSECONDS_PER_SECOND, "checkMicrosecondsPerSecond", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_CHECK_MEDIAN_BLOCK_MICROSECONDS, "checkMedianBlockMicroseconds", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_CHECK_WORST_BLOCK_MICROSECONDS, "checkWorstBlockMicroseconds", OMBREL_FIELD_NUMBER},
    {OMBREL_FIELD_CHECK_RULES, "checkRules", OMBREL_FIELD_NUMBER},
};

constexpr bool sameKey(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool agree()
{
    if (int(sizeof kCFields / sizeof kCFields[0]) != OMBREL_FIELD_COUNT || kDescriptionFieldCount != OMBREL_FIELD_COUNT)
        return false;
    for (int i = 0; i < OMBREL_FIELD_COUNT; ++i) {
        const DescriptionField &field = kDescriptionFields[i];
        if (kCFields[i].number != i || !sameKey(kCFields[i].key, field.key)
            || kCFields[i].type != fieldTypeCode(field.type))
            return false;
    }
    return true;
}
static_assert(agree(), "the OMBREL_FIELD_* numbers, keys and types are those of kDescriptionFields, in its order");

// Within what a long holds on every host, 32-bit ones included, and
// exactly representable as a double.
constexpr double kMostLong = sizeof(long) >= 8 ? 9.0e18 : 2147483647.0;

// A number as the C accessors give it: through a double, as JSON holds it,
// clamped to what a long holds (32 bits on some hosts).
long cNumber(qint64 value)
{
    return long(qBound(-kMostLong, double(value), kMostLong));
}

} // namespace

std::string cString(const QString &text)
{
    std::string utf8(size_t(text.size()), '\0');
    const QChar *in = text.constData();
    for (int i = 0; i < text.size(); ++i) {
        const ushort unicode = in[i].unicode();
        if (unicode >= 0x80)
            return text.toStdString();
        utf8[size_t(i)] = char(unicode);
    }
    return utf8;
}

ombrel_scan_description_values cDescription(const PluginDescription &description)
{
    ombrel_scan_description_values c;
    for (int i = 0; i < OMBREL_FIELD_COUNT; ++i) {
        const DescriptionField &field = kDescriptionFields[i];
        c.present[i] = hasField(description, field);
        if (!c.present[i])
            continue;
        switch (field.type) {
        case DescriptionField::Type::Text:
            c.text[i] = cString(description.*field.text);
            break;
        case DescriptionField::Type::Number:
            c.number[i] = cNumber(*(description.*field.number));
            break;
        case DescriptionField::Type::Flag:
            c.number[i] = *(description.*field.flag) ? 1 : 0;
            break;
        }
    }
    return c;
}

} // namespace ombrel
