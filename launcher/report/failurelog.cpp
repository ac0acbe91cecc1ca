/* SPDX-License-Identifier: ISC */
#include "launcher/report/failurelog.h"

#include "launcher/report/outcometext.h"
#include "launcher/report/terminaltext.h"

#include <QDateTime>

namespace ombrel {

namespace {

// The processing check of one plug-in, whole: verdict, call, detail, cost.
QString checkText(const PluginDescription &d)
{
    if (d.check.isEmpty())
        return QString();
    QString text = QStringLiteral("\n    check: ") + d.check;
    if (!d.checkCall.isEmpty())
        text += QStringLiteral(" in ") + d.checkCall;
    if (!d.checkDetail.isEmpty())
        text += QStringLiteral(": ") + escapedForTerminal(d.checkDetail);
    const auto microseconds = [](const std::optional<qint64> &n) {
        return n ? QStringLiteral("%1 us").arg(*n) : QStringLiteral("unknown");
    };
    if (d.checkMicrosecondsPerSecond)
        text += QStringLiteral("\n    cost: %1 of processor time per second of audio (%2% of a core), "
                               "median block %3, worst %4")
                    .arg(microseconds(d.checkMicrosecondsPerSecond))
                    .arg(double(*d.checkMicrosecondsPerSecond) / 1e4, 0, 'f', 2)
                    .arg(microseconds(d.checkMedianBlockMicroseconds), microseconds(d.checkWorstBlockMicroseconds));
    return text;
}

} // namespace

QString logText(const ScanResult &result, bool current)
{
    QString outcome = outcomeLine(result);
    for (const PluginDescription &description : result.descriptions) {
        outcome += QStringLiteral("\n  \"%1\" by \"%2\" (%3 %4)")
                       .arg(escapedForTerminal(description.name), escapedForTerminal(description.vendor),
                            description.format, escapedForTerminal(description.id));
        outcome += checkText(description);
    }
    if (!result.note.isEmpty())
        outcome += QStringLiteral("\n  ") + escapedForTerminal(result.note);

    // Names, paths and output come from plug-ins: never raw to a terminal.
    QString text = escapedForTerminal(result.path) + QLatin1Char('\n');
    text += QStringLiteral("format: %1\n").arg(formatText(result));
    // The path is the bridge's; what was scanned is its Windows file.
    if (!bridgeTargetOf(result).isEmpty())
        text += QStringLiteral("Windows file: %1 (scanned in the bridge's place: its own library is never loaded)\n")
                    .arg(escapedForTerminal(bridgeTargetOf(result)));
    text += QStringLiteral("outcome: %1\n").arg(outcome);
    text += QStringLiteral("scanned: %1, in %2 ms\n")
                .arg(result.scannedAt.isValid() ? result.scannedAt.toString(Qt::ISODate) : QStringLiteral("unknown"))
                .arg(result.milliseconds);
    if (!result.scanner.isEmpty())
        text += QStringLiteral("scanner: %1\n").arg(escapedForTerminal(result.scanner));
    if (!result.protection.isEmpty())
        text += QStringLiteral("protection: %1\n").arg(result.protection);
    if (!current)
        text += QStringLiteral("The file or the scanner changed since; the next run scans it again.\n");
    if (result.outcome == ScanOutcome::Ok)
        return text;
    if (result.scanner.isEmpty())
        return text;
    if (result.lines.isEmpty())
        return text + QStringLiteral("The scanner printed nothing.\n");
    text += QStringLiteral("Last lines the scanner printed (the plug-in's own output included):\n");
    for (const QString &line : result.lines)
        text += QStringLiteral("  ") + escapedForTerminal(line) + QLatin1Char('\n');
    return text;
}

} // namespace ombrel
