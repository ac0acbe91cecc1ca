/* SPDX-License-Identifier: ISC */
#include "hostsstep.h"

#include "errors.h"

#include "launcher/cache/scancache.h"
#include "launcher/hosts/servedhosts.h"

#include <QFileInfo>

bool isUsersList(const QString &listFile)
{
    return listFile.isEmpty()
        || QFileInfo(listFile).absoluteFilePath() == QFileInfo(ombrel::defaultCacheFile()).absoluteFilePath();
}

void keepHostsInStepWith(const QString &listFile, bool quiet, bool onlyChanges, const QHash<QString, QString> &stamps)
{
    if (!isUsersList(listFile))
        return;
    const ombrel::ServeReport report
        = ombrel::keepHostsInStep(listFile.isEmpty() ? ombrel::defaultCacheFile() : listFile, stamps);
    for (const QString &problem : report.problems)
        printError(problem);
    if (quiet || (onlyChanges && !report.changed))
        return;
    for (const QString &line : report.lines)
        printError(line);
}
