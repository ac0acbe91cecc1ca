/* SPDX-License-Identifier: ISC */
#include "scansession.h"

#include "checkfile.h"
#include "descriptionwriter.h"
#include "pluginexitguard.h"
#include "pluginscanner.h"

#include "contract/filedescription.h"
#include "contract/lines.h"
#include "contract/outcome.h"
#include "probe/describers.h"
#include "store/resultstore.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Asked by the launching side, for every format: no store, the host's
// lines but the last, and the description (or why there is none).
int describeFile(const QString &path, const DescribeRequest &describe)
{
    qDebug().noquote() << QStringLiteral("scanning plugin") << quoted(path);
    FileDescription description;
    DescriptionWriter writer(describe.file);
    int result = OutcomeNoName;
    if (!QFileInfo::exists(path)) {
        result = OutcomeNotFound;
    } else if (const FormatDescriber describer = describerFor(describe.format)) {
        // An exit() in here is the plug-in's, never the scanner's outcome.
        const PluginExitGuard guard;
        result = describer(path, &description, [&writer](const FileDescription &read) { writer.write(read); });
    } else {
        description.cause = QStringLiteral("this scanner does not read %1 plug-ins").arg(describe.format);
    }
    // Ok names at least one plug-in, whatever a describer answered.
    if (result == OutcomeOk && description.plugins.isEmpty()) {
        result = OutcomeNoName;
        if (description.cause.isEmpty())
            description.cause = QStringLiteral("no plug-in found in it");
    }
    // A description with nothing in it says nothing: a file the VST 2
    // probe cannot name is left, as for a host, to the exit code and lines.
    const bool empty = description.plugins.isEmpty() && description.cause.isEmpty() && description.note.isEmpty();
    if (result != OutcomeNotFound && !empty && !writer.write(description)) {
        qDebug().noquote() << QStringLiteral("cannot write the description to") << quoted(describe.file);
        result = OutcomeError;
    }
    // No host reads these lines: the cause says more than the helper's
    // status text for its own code 5 ("Unknown failure state").
    if (result == OutcomeNoName && !description.cause.isEmpty())
        qDebug().noquote() << quoted(QStringLiteral("not a %1 plug-in: %2").arg(describe.format, description.cause));
    else
        qDebug().noquote() << quoted(statusText(result));
    return result;
}

} // namespace

int scanIntoStore(const QStringList &arguments, const QString &storeFile, const DescribeRequest &describe)
{
    // Who asks chooses the path, never the format: the launching side
    // names a description file, a host does not.
    if (!describe.file.isEmpty() && arguments.size() >= 2 && !describe.check.isEmpty())
        return checkFile(arguments.at(1), describe);
    if (!describe.file.isEmpty() && arguments.size() >= 2)
        return describeFile(arguments.at(1), describe);
    // Emptied whether or not a path was given, but written out at once
    // only when the previous file holds that path's group; otherwise by the
    // scan's own flush or when the store closes, so that a plug-in that
    // crashes the process leaves the previous run's file untouched.
    ResultStore store(storeFile);
    store.empty(arguments.value(1));
    if (arguments.size() < 2) {
        qDebug().noquote() << QStringLiteral("no plugin file given to helper process");
        return OutcomeNoPluginGiven;
    }
    const QString &path = arguments.at(1);
    qDebug().noquote() << QStringLiteral("scanning plugin") << quoted(path);
    const int result = PluginScanner().scanPlugin(path, store);
    qDebug().noquote() << quoted(statusText(result));
    return result;
}
