/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace ombrel {

// The per-user plug-in list: the file the scans of ombrel-scan and of the
// C library save their results in, unless told another.
QString defaultListFile();

// The list `file` (defaultListFile() for the user's) as it was last saved,
// without scanning, in two steps, for a reader that looks at the bytes
// first: the file's bytes through one open (*missing when there is none:
// an empty list), then its results, each as toJson() writes a result. See
// cache/listreader.h for what fails; `file` names the list in messages.
bool readPluginListBytes(const QString &file, QByteArray *contents, bool *missing, QString *error);
bool parsePluginList(const QString &file, const QByteArray &contents, QList<QJsonObject> *results, QString *error);

// The newest format of list file this version reads; a list of a newer one
// is refused.
int pluginListFormat();

} // namespace ombrel
