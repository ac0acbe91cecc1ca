/* SPDX-License-Identifier: ISC */
#pragma once

// A plug-in's description as the C interface hands it out, by the
// OMBREL_FIELD_* numbers, which the compiler holds to the field table.

#include "ombrel/ombrelscan.h"

#include "contract/plugindescription.h"

#include <string>

// One plug-in's description, by the C field numbers: each field there or
// not, as text or as a number (flags 1 or 0).
struct ombrel_scan_description_values
{
    bool present[OMBREL_FIELD_COUNT] = {};
    std::string text[OMBREL_FIELD_COUNT];
    long number[OMBREL_FIELD_COUNT] = {};
};

namespace ombrel {

// A field type's code in the C interface (OMBREL_FIELD_TEXT ...).
constexpr int fieldTypeCode(DescriptionField::Type type)
{
    return type == DescriptionField::Type::Text  ? OMBREL_FIELD_TEXT
        : type == DescriptionField::Type::Number ? OMBREL_FIELD_NUMBER
                                                 : OMBREL_FIELD_FLAG;
}

// The text as UTF-8, as QString::toStdString() makes it, without the
// intermediate QByteArray for the ASCII text nearly every field holds.
std::string cString(const QString &text);

// Every field the description tells, by its C number: a text as UTF-8, a
// number through a double as JSON holds it, clamped to what a long holds
// (32 bits on some hosts), a flag as 1 or 0.
ombrel_scan_description_values cDescription(const PluginDescription &description);

} // namespace ombrel
