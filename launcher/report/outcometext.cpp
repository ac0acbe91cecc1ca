/* SPDX-License-Identifier: ISC */
#include "launcher/report/outcometext.h"

#include "launcher/core/signalname.h"
#include "launcher/report/terminaltext.h"

namespace ombrel {

namespace {

// How the scan ended: by a signal, at a limit, with an exit code, or
// without a scanner.
QString endingText(const ScanResult &result)
{
    if (result.outcome == ScanOutcome::Crashed || result.signal != 0)
        return signalText(result.signal);
    if (result.outcome == ScanOutcome::TimedOut)
        return QStringLiteral("killed after the time limit");
    if (result.outcome == ScanOutcome::MemoryLimit)
        return QStringLiteral("ended at the scan's memory limit");
    if (!result.scanner.isEmpty())
        return QStringLiteral("exit code %1").arg(result.exitCode);
    return QStringLiteral("told by the file's header; no scanner was started");
}

} // namespace

QString outcomeCell(const ScanResult &result)
{
    if (cannotLoadHere(result))
        return QStringLiteral("unloadable");
    if (result.outcome == ScanOutcome::Crashed)
        return QStringLiteral("crashed (%1)").arg(endingText(result));
    if (result.outcome == ScanOutcome::Failed && !result.failure.isEmpty())
        return QStringLiteral("failed (%1)").arg(result.failure);
    if (result.outcome == ScanOutcome::Failed)
        return QStringLiteral("failed (exit %1)").arg(result.exitCode);
    if (result.outcome == ScanOutcome::Foreign)
        return QStringLiteral("foreign: ") + result.binary
            + (result.cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(result.cause));
    if ((result.outcome == ScanOutcome::NotAPlugin || result.outcome == ScanOutcome::Missing)
        && !result.cause.isEmpty())
        return outcomeName(result.outcome) + QStringLiteral(": ") + result.cause;
    if (result.outcome == ScanOutcome::Unloadable)
        return QStringLiteral("unloadable: %1; built for another system, it needs what this one lacks, so no host "
                              "here can load it: install a build of it made for this system")
            .arg(result.cause);
    return outcomeName(result.outcome);
}

QString bridgeTargetOf(const ScanResult &result)
{
    return !result.bridgeTarget.isEmpty() || result.descriptions.isEmpty() ? result.bridgeTarget
                                                                           : result.descriptions.first().bridgeTarget;
}

QString formatText(const ScanResult &result)
{
    if (!bridgeTargetOf(result).isEmpty())
        return result.format + QStringLiteral(" via bridge");
    if (isWindowsBinary(result.binary))
        return result.format + QStringLiteral(" for Windows");
    return result.format;
}

QString outcomeLine(const ScanResult &result)
{
    QString line = QStringLiteral("%1 (%2)").arg(outcomeName(result.outcome), endingText(result));
    if (result.outcome == ScanOutcome::Foreign)
        line += QStringLiteral(": built for %1").arg(result.binary);
    if (!result.cause.isEmpty())
        line += QStringLiteral(": ") + result.cause;
    if (result.outcome == ScanOutcome::Banned)
        line += QStringLiteral(": the path holds a name on the scanner's ban list");
    if (cannotLoadHere(result))
        line += QStringLiteral(": its plug-ins cannot load here: ") + escapedForTerminal(result.unloadable);
    if (result.outcome == ScanOutcome::Ok && result.descriptions.isEmpty())
        line += QStringLiteral(": no plug-ins in it");
    return line;
}

} // namespace ombrel
