/* SPDX-License-Identifier: ISC */
#include "launcher/library/pluginlist.h"

#include "launcher/cache/listreader.h"
#include "launcher/cache/scancache.h"

namespace ombrel {

QString defaultListFile()
{
    return defaultCacheFile();
}

bool readPluginListBytes(const QString &file, QByteArray *contents, bool *missing, QString *error)
{
    return readListBytes(file, contents, missing, error);
}

bool parsePluginList(const QString &file, const QByteArray &contents, QList<QJsonObject> *results, QString *error)
{
    return parseListBytes(file, contents, results, error);
}

int pluginListFormat()
{
    return kListFormatVersion;
}

} // namespace ombrel
