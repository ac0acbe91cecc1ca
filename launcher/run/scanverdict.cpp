/* SPDX-License-Identifier: ISC */
#include "launcher/run/scanverdict.h"

#include "launcher/run/checkverdict.h"

#include "contract/lines.h"
#include "contract/outcome.h"
#include "launcher/core/signalname.h"

namespace ombrel {

namespace {

ScanOutcome exitedOutcome(const ProcessEnd &end, QString *failure)
{
    switch (end.exitCode) {
    case OutcomeOk:
        // Ok names at least one plug-in, whatever the scanner said.
        if (end.described)
            return end.description.plugins.isEmpty() ? ScanOutcome::NotAPlugin : ScanOutcome::Ok;
        // The scanner said it was done but left no description: one that
        // is not asked for one (an older scanner, named with --scanner),
        // not the plug-in. Without that last line, the plug-in ended the
        // process itself.
        if (end.output.lastLine() == quoted(statusText(OutcomeOk)).toUtf8())
            *failure = QStringLiteral("the scanner left no description (an older scanner?)");
        return ScanOutcome::Failed;
    case OutcomeNotFound:
        return ScanOutcome::Missing;
    case OutcomeNoName:
        // The ban line comes before any of the plug-in's code runs.
        return QString::fromUtf8(end.output.head()).contains(banLineText()) ? ScanOutcome::Banned
                                                                            : ScanOutcome::NotAPlugin;
    default:
        return ScanOutcome::Failed;
    }
}

// A description of at least one plug-in, left before the process ended
// otherwise than the scanner ends it: the module exited or crashed in its
// de-initialisation, or an instrument did not survive being asked its
// name. The codes the scanner gives itself (0, 3, 5, 6) are its word.
bool describedBeforeItsEnd(const ProcessEnd &end)
{
    if (!end.described || end.description.plugins.isEmpty())
        return false;
    switch (end.ending) {
    case ProcessEnd::Ending::Exited:
        return end.exitCode != OutcomeOk && end.exitCode != OutcomeNotFound && end.exitCode != OutcomeNoName
            && end.exitCode != OutcomeError;
    case ProcessEnd::Ending::Crashed:
    case ProcessEnd::Ending::TimedOut:
        return true;
    case ProcessEnd::Ending::NotStarted:
        return false;
    }
    return false;
}

QString howItEnded(const ProcessEnd &end)
{
    if (end.ending == ProcessEnd::Ending::TimedOut)
        return QStringLiteral("killed after the time limit");
    QString how = end.ending == ProcessEnd::Ending::Crashed ? signalText(end.signal)
                                                            : QStringLiteral("exit code %1").arg(end.exitCode);
    if (end.memoryLimitHit)
        how += QStringLiteral(", at the memory limit");
    return how;
}

} // namespace

ScanResult scanVerdict(const ScanRequest &request, const ProcessEnd &ended)
{
    // A route whose programs cannot die by a signal says so by an exit code.
    ProcessEnd end = ended;
    const int signal = request.route && request.route->signalOf && end.ending == ProcessEnd::Ending::Exited
        ? request.route->signalOf(end.exitCode)
        : 0;
    if (signal != 0) {
        end.ending = ProcessEnd::Ending::Crashed;
        end.signal = signal;
        end.exitCode = 0;
    }
    ScanResult result;
    result.path = request.path;
    result.format = request.format;
    result.milliseconds = end.milliseconds;
    result.scannedAt = end.endedAt;
    result.scanner = end.scanner;
    result.protection = end.protection;
    result.binary = request.binary;
    // A check's end, its signal read as the route reads it, is a check's verdict.
    if (!request.check.isEmpty())
        return checkVerdict(request, end, result);
    if (describedBeforeItsEnd(end)) {
        result.outcome = ScanOutcome::Ok;
        result.exitCode = end.exitCode;
        result.signal = end.ending == ProcessEnd::Ending::Crashed ? end.signal : 0;
        result.descriptions = end.description.plugins;
        result.unloadable = end.description.unloadable;
        const QString ended
            = QStringLiteral("the scan ended abnormally once its plug-ins were read (%1)").arg(howItEnded(end));
        result.note = end.description.note.isEmpty() ? ended : end.description.note + QStringLiteral("; ") + ended;
        return result;
    }
    switch (end.ending) {
    case ProcessEnd::Ending::NotStarted:
        result.outcome = ScanOutcome::Failed;
        result.failure = end.failure;
        result.notStarted = true;
        break;
    case ProcessEnd::Ending::TimedOut:
        result.outcome = ScanOutcome::TimedOut;
        break;
    case ProcessEnd::Ending::Crashed:
        result.outcome = ScanOutcome::Crashed;
        result.signal = end.signal;
        break;
    case ProcessEnd::Ending::Exited:
        result.exitCode = end.exitCode;
        result.outcome = exitedOutcome(end, &result.failure);
        if (result.outcome == ScanOutcome::Ok) {
            result.descriptions = end.description.plugins;
            result.note = end.description.note;
            result.unloadable = end.description.unloadable;
        }
        if (result.outcome == ScanOutcome::NotAPlugin) {
            result.cause = end.description.cause;
            result.specifications = end.description.specificationsOnly;
            if (result.cause.isEmpty() && end.described)
                result.cause = QStringLiteral("no plug-in found in it");
        }
        break;
    }
    // Whatever way it ended, an end at the memory limit says so.
    if (end.memoryLimitHit && result.outcome != ScanOutcome::Ok && end.ending != ProcessEnd::Ending::TimedOut) {
        result.outcome = ScanOutcome::MemoryLimit;
        result.signal = 0;
    }
    if (result.outcome != ScanOutcome::Ok)
        result.lines = keptLines(end.output.head() + end.output.tail());
    return result;
}

} // namespace ombrel
