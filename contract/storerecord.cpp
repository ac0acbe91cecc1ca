/* SPDX-License-Identifier: ISC */
#include "storerecord.h"

#include "identity.h"

#include <QSettings>

const QList<RecordField> &recordFields()
{
    // Hosts read these keys and value types: they never change.
    static const QList<RecordField> fields = {
        {"name", [](const PluginInfo &i) { return QVariant(i.name); },
         [](PluginInfo &i, const QVariant &v) { i.name = v.toString(); }},
        {"pluginfn", [](const PluginInfo &i) { return QVariant(i.pluginfn); },
         [](PluginInfo &i, const QVariant &v) { i.pluginfn = v.toString(); }},
        {"instrument", [](const PluginInfo &i) { return QVariant(i.instrument); },
         [](PluginInfo &i, const QVariant &v) { i.instrument = v.toBool(); }},
        {"vendor", [](const PluginInfo &i) { return QVariant(i.vendor); },
         [](PluginInfo &i, const QVariant &v) { i.vendor = v.toString(); }},
        {"inchans", [](const PluginInfo &i) { return QVariant(int(i.inchans)); },
         [](PluginInfo &i, const QVariant &v) { i.inchans = v.toInt(); }},
        {"outchans", [](const PluginInfo &i) { return QVariant(int(i.outchans)); },
         [](PluginInfo &i, const QVariant &v) { i.outchans = v.toInt(); }},
        {"type", [](const PluginInfo &i) { return QVariant(i.type); },
         [](PluginInfo &i, const QVariant &v) { i.type = v.toString(); }},
    };
    return fields;
}

QString storeFileIn(const QString &configHome)
{
    return configHome + QLatin1Char('/') + storeOrganizationName() + QLatin1Char('/') + storeApplicationName()
        + QStringLiteral(".ini");
}

QString userStoreFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, storeOrganizationName(), storeApplicationName())
        .fileName();
}
