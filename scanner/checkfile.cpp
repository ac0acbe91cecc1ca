/* SPDX-License-Identifier: ISC */
#include "checkfile.h"

#include "descriptionwriter.h"
#include "pluginexitguard.h"

#include "contract/lines.h"
#include "contract/outcome.h"
#include "probe/check/checkedplugin.h"
#include "probe/describers.h"
#include "probe/plainrecord.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// "<index> <id>": the id is the rest of the text, spaces and all.
CheckTarget targetOf(const QString &path, const QString &check)
{
    CheckTarget target;
    target.path = QFileInfo(path).absoluteFilePath().toStdString();
    const int space = check.indexOf(QLatin1Char(' '));
    bool ok = false;
    const qint64 index = check.left(space).toLongLong(&ok);
    target.index = ok ? index : -1;
    target.id = space < 0 ? std::string() : check.mid(space + 1).toStdString();
    return target;
}

bool writePlain(DescriptionWriter &writer, const PlainPlugin &plain, const QString &format)
{
    FileDescription description;
    description.plugins.append(descriptionOf(plain));
    description.plugins.last().format = format;
    return writer.write(description);
}

} // namespace

int checkFile(const QString &path, const DescribeRequest &describe)
{
    qDebug().noquote() << QStringLiteral("checking plugin") << quoted(path) << describe.check;
    if (!QFileInfo::exists(path)) {
        qDebug().noquote() << quoted(statusText(OutcomeNotFound));
        return OutcomeNotFound;
    }
    DescriptionWriter writer(describe.file);
    bool written = true;
    const CheckProgress progress = [&](CheckCall call) {
        PlainPlugin plain;
        putCheckCall(call, &plain);
        written = writePlain(writer, plain, describe.format) && written;
    };
    CheckResult result;
    progress(CheckCall::Load);
    if (const CheckOpener open = checkerFor(describe.format)) {
        // An exit() in here is the plug-in's, never the scanner's outcome.
        const PluginExitGuard guard;
        std::string why;
        if (std::unique_ptr<CheckedPlugin> plugin = open(targetOf(path, describe.check), &why)) {
            result = runCheck(*plugin, progress);
            progress(CheckCall::Destroy); // unloading the library: its destructors run
            plugin.reset();
        } else {
            result.finding = CheckFinding::Unchecked;
            result.call = CheckCall::Load;
            result.detail = why;
        }
    } else {
        result.finding = CheckFinding::Unchecked;
        result.detail
            = "this scanner does not check the processing of " + describe.format.toStdString() + " plug-ins yet";
    }
    PlainPlugin plain;
    putCheckResult(result, true, &plain);
    if (!writePlain(writer, plain, describe.format) || !written) {
        qDebug().noquote() << QStringLiteral("cannot write the check to") << quoted(describe.file);
        qDebug().noquote() << quoted(statusText(OutcomeError));
        return OutcomeError;
    }
    qDebug().noquote() << QStringLiteral("check:") << checkFindingKey(result.finding) << checkCallKey(result.call)
                       << QString::fromStdString(result.detail);
    qDebug().noquote() << quoted(statusText(OutcomeOk));
    return OutcomeOk;
}
