/* SPDX-License-Identifier: ISC */
#include "common/descriptionline.h"

QString descriptionLine(const PluginDescription &plugin, const QStringList &keys)
{
    QStringList values;
    QStringList unknown = keys;
    for (const DescriptionField &field : kDescriptionFields) {
        const QString key = QString::fromLatin1(field.key);
        if (!keys.contains(key))
            continue;
        unknown.removeAll(key);
        const bool told = hasField(plugin, field);
        switch (field.type) {
        case DescriptionField::Type::Text:
            values << plugin.*field.text;
            break;
        case DescriptionField::Type::Number:
            values << (told ? QString::number(*(plugin.*field.number)) : QStringLiteral("-"));
            break;
        case DescriptionField::Type::Flag:
            values << (told ? QString::number(int(*(plugin.*field.flag))) : QStringLiteral("-"));
            break;
        }
    }
    for (const QString &key : unknown)
        values << QLatin1Char('?') + key;
    return values.join(QLatin1String(" | "));
}
