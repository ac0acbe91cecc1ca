#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ombrel {

// The per-user plug-in list: the file the scans of ombrel-scan and of the
// C library save their results in, unless told another.
QString defaultListFile();

// The results of the list `file` (empty: defaultListFile()) as it was last
// saved, without scanning, each as toJson() writes a result; see
// cache/listreader.h for what fails.
bool readPluginList(const QString &file, QList<QJsonObject> *results, QString *error);

} // namespace ombrel
