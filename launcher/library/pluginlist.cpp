#include "launcher/library/pluginlist.h"

#include "launcher/cache/listreader.h"
#include "launcher/cache/scancache.h"

namespace ombrel {

QString defaultListFile()
{
    return defaultCacheFile();
}

bool readPluginList(const QString &file, QList<QJsonObject> *results, QString *error)
{
    return readListFile(file.isEmpty() ? defaultListFile() : file, results, error);
}

} // namespace ombrel
