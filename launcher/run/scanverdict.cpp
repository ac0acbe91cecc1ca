#include "launcher/run/scanverdict.h"

#include "contract/lines.h"
#include "contract/outcome.h"
#include "contract/storerecord.h"
#include "launcher/core/signalname.h"

namespace ombrel {

namespace {

// A VST 2 scan of a Linux file keeps the helper's store; the Windows
// scanner, as other formats' scans, leaves only its description.
bool isVst2(const ScanRequest &request)
{
    return request.format == QLatin1String("vst2") && request.loader.isEmpty();
}

ScanOutcome exitedOutcome(const ScanRequest &request, const ProcessEnd &end, QString *failure)
{
    switch (end.exitCode) {
    case OutcomeOk:
        // A VST 2 scan is the helper's: its record is what counts. Other
        // formats keep no store, only their description, and ok names at
        // least one plug-in, whatever the scanner said.
        if (isVst2(request) ? !end.record.name.isEmpty() : end.described && !end.description.plugins.isEmpty())
            return ScanOutcome::Ok;
        if (!isVst2(request) && end.described)
            return ScanOutcome::NotAPlugin;
        // The scanner said it wrote the record: not finding it is our
        // side's failure (out of file descriptors, say), not the plug-in's.
        // Without that last line, the plug-in ended the process itself.
        if (end.output.lastLine() == quoted(statusText(OutcomeOk)).toUtf8())
            *failure = QStringLiteral("the scanner's result could not be read");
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
    // A Windows program cannot die by a signal: the Windows scanner tells a
    // crash by exiting with 128 + the signal a Linux scan would have died of.
    ProcessEnd end = ended;
    if (!request.loader.isEmpty() && end.ending == ProcessEnd::Ending::Exited && end.exitCode > 128
        && end.exitCode < 128 + 32) {
        end.ending = ProcessEnd::Ending::Crashed;
        end.signal = end.exitCode - 128;
        end.exitCode = 0;
    }
    ScanResult result;
    result.path = request.path;
    result.format = request.format;
    result.milliseconds = end.milliseconds;
    result.scannedAt = end.endedAt;
    result.scanner = end.scanner;
    result.protection = end.protection;
    // Run by Wine's 32-bit loader ("wine") or its 64-bit one ("wine64").
    if (!request.loader.isEmpty())
        result.binary
            = request.loader.endsWith(QLatin1String("64")) ? QStringLiteral("win64") : QStringLiteral("win32");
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
        result.outcome = exitedOutcome(request, end, &result.failure);
        if (result.outcome == ScanOutcome::Ok) {
            const bool asked = end.described && !end.description.plugins.isEmpty();
            result.descriptions = asked || !isVst2(request) ? end.description.plugins
                                                            : QList<PluginDescription>{describeRecord(end.record)};
            result.note = end.description.note;
            result.unloadable = end.description.unloadable;
        }
        if (result.outcome == ScanOutcome::NotAPlugin) {
            result.cause = end.description.cause;
            result.specifications = end.description.specificationsOnly;
            if (result.cause.isEmpty() && end.described && !isVst2(request))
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
