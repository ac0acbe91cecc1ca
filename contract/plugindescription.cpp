/* SPDX-License-Identifier: ISC */
#include "plugindescription.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <iterator>

using Type = DescriptionField::Type;

const QList<DescriptionField> &descriptionFields()
{
    static const QList<DescriptionField> fields(std::begin(kDescriptionFields), std::end(kDescriptionFields));
    return fields;
}

bool hasField(const PluginDescription &description, const DescriptionField &field)
{
    switch (field.type) {
    case Type::Text:
        return !(description.*field.text).isEmpty();
    case Type::Number:
        return (description.*field.number).has_value();
    case Type::Flag:
        return (description.*field.flag).has_value();
    }
    return false;
}

QJsonObject descriptionToJson(const PluginDescription &description)
{
    QJsonObject object;
    for (const DescriptionField &field : descriptionFields()) {
        const QString key = QString::fromLatin1(field.key);
        switch (field.type) {
        case Type::Text:
            if (!(description.*field.text).isEmpty())
                object.insert(key, description.*field.text);
            break;
        case Type::Number:
            // JSON numbers hold every 32-bit ID and count exactly.
            if (const auto value = description.*field.number)
                object.insert(key, double(*value));
            break;
        case Type::Flag:
            if (const auto value = description.*field.flag)
                object.insert(key, *value);
            break;
        }
    }
    return object;
}

PluginDescription descriptionFromJson(const QJsonObject &object)
{
    PluginDescription description;
    for (const DescriptionField &field : descriptionFields()) {
        // By a Latin-1 key: no string made per field of each of 10,000 results.
        const QJsonValue value = object.value(QLatin1String(field.key));
        switch (field.type) {
        case Type::Text:
            if (value.isString())
                description.*field.text = value.toString();
            break;
        case Type::Number:
            // What a scan wrote is untrusted: a number past 2^53 is none of ours.
            if (value.isDouble() && std::abs(value.toDouble()) <= 9007199254740992.0)
                description.*field.number = qint64(value.toDouble());
            break;
        case Type::Flag:
            if (value.isBool())
                description.*field.flag = value.toBool();
            break;
        }
    }
    return description;
}

QJsonArray descriptionsToJson(const QList<PluginDescription> &descriptions)
{
    QJsonArray array;
    for (const PluginDescription &description : descriptions)
        array.append(descriptionToJson(description));
    return array;
}

QList<PluginDescription> descriptionsFromJson(const QJsonArray &array)
{
    QList<PluginDescription> descriptions;
    for (const QJsonValue &value : array) {
        if (value.isObject())
            descriptions.append(descriptionFromJson(value.toObject()));
    }
    return descriptions;
}
