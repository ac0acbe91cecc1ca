/* SPDX-License-Identifier: ISC */
#include "listindexer.h"

#include "contract/installedlayout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using namespace ombrel;

namespace {

QString findListIndexer()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(layout::kListIndexerName);
    for (const QString &place : {dir, dir + QLatin1Char('/') + QString::fromLatin1(layout::kScannersFromBindir)}) {
        const QFileInfo candidate(place + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

} // namespace

void indexListInBackground(const QString &listFile)
{
    static const QString program = findListIndexer();
    if (program.isEmpty())
        return;
    QProcess indexer;
    indexer.setProgram(program);
    indexer.setArguments({QFileInfo(listFile).absoluteFilePath()});
    // Holding none of ombrel-scan's streams: a pipe it writes to ends with it.
    indexer.setStandardInputFile(QProcess::nullDevice());
    indexer.setStandardOutputFile(QProcess::nullDevice());
    indexer.setStandardErrorFile(QProcess::nullDevice());
    [[maybe_unused]] const bool started = indexer.startDetached();
}
