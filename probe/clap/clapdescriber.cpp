/* SPDX-License-Identifier: ISC */
#include "clapdescriber.h"

#include "clapabi.h"
#include "entryscan.h"

#include "contract/outcome.h"
#include "probe/loadedlibrary.h"
#include "probe/pathcheck.h"
#include "probe/plainrecord.h"

#include <QFile>
#include <QFileInfo>

int describeClap(const QString &path, FileDescription *description, const DescriptionRead &read)
{
    // A folder is a macOS bundle.
    const int found = checkPath(path, PathKind::File, QStringLiteral("not a regular file"), description);
    if (found != OutcomeOk)
        return found;
    const QString file = QFileInfo(path).absoluteFilePath();
    const QByteArray encoded = QFile::encodeName(file);
    LoadedLibrary library(file);
    if (!library.isLoaded()) {
        description->cause = QStringLiteral("not loadable: %1").arg(library.error());
        return OutcomeNoName;
    }
    PlainHandOver handOver(description, read);
    const int outcome = describeEntry(static_cast<const Clap::PluginEntry *>(library.symbol(Clap::kEntrySymbol)),
                                      encoded.toStdString(), file.toStdString(), handOver.plain(), handOver.read());
    handOver.finish();
    library.unload();
    return outcome;
}
