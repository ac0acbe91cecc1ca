/* SPDX-License-Identifier: ISC */
#include "indexedlibrary.h"

#include "contract/outcome.h"
#include "probe/loadedlibrary.h"
#include "probe/pathcheck.h"

#include <QFileInfo>

int describeIndexedLibrary(const QString &path, const char *symbol, DescribeAt describeAt, FileDescription *description,
                           const DescriptionRead &read)
{
    const int found = checkPath(path, PathKind::File, QStringLiteral("not a regular file"), description);
    if (found != OutcomeOk)
        return found;
    LoadedLibrary library(path);
    if (!library.isLoaded()) {
        // Worded as these causes always were, so that reports and caches
        // keep telling them the same way.
        description->cause = QStringLiteral("not loadable: Cannot load library %1: (%2)")
                                 .arg(QFileInfo(path).absoluteFilePath(), library.error());
        return OutcomeNoName;
    }
    const auto entry = library.function<QFunctionPointer>(symbol);
    if (!entry) {
        description->cause = QStringLiteral("no %1").arg(QLatin1String(symbol));
        library.unload();
        return OutcomeNoName;
    }
    for (unsigned long index = 0;; ++index) {
        if (index == kMaxIndexedPlugins) {
            description->note = QStringLiteral("%1 answered more than %2 plug-ins; only the first %2 are listed")
                                    .arg(QLatin1String(symbol))
                                    .arg(kMaxIndexedPlugins);
            break;
        }
        PluginDescription plugin;
        if (!describeAt(entry, index, path, &plugin))
            break;
        description->plugins.append(plugin);
    }
    // A library whose list is empty (a host of plug-ins loaded from
    // elsewhere, or none built in) holds nothing a host could load.
    if (description->plugins.isEmpty())
        description->cause = QStringLiteral("%1 answered no plug-in").arg(QLatin1String(symbol));
    announceRead(read, *description);
    library.unload();
    return description->plugins.isEmpty() ? OutcomeNoName : OutcomeOk;
}
