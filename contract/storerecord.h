/* SPDX-License-Identifier: ISC */
#pragma once

#include "plugininfo.h"

#include <QList>
#include <QString>
#include <QVariant>

// How a plug-in's record sits in the result store: the seven keys of its
// group, in writing order, each with how its value is taken from and put
// into the record. The INI store walks this one table.
struct RecordField
{
    const char *key;
    QVariant (*get)(const PluginInfo &info);
    void (*set)(PluginInfo &info, const QVariant &value);
};
const QList<RecordField> &recordFields();

// The store file of a scanner started with XDG_CONFIG_HOME set to
// configHome (Unix desktops other than macOS).
QString storeFileIn(const QString &configHome);

// The user's own store file, where a scanner started as it is writes.
QString userStoreFile();
