/* SPDX-License-Identifier: ISC */
#include "launcher/run/checkverdict.h"

#include "contract/checkrules.h"
#include "contract/outcome.h"
#include "launcher/core/signalname.h"

namespace ombrel {

namespace {

QString inCall(const QString &call)
{
    return call.isEmpty() ? QString() : QStringLiteral(" in %1").arg(call);
}

} // namespace

ScanResult checkVerdict(const ScanRequest &request, const ProcessEnd &end, ScanResult result)
{
    result.outcome = ScanOutcome::Ok;
    PluginDescription check;
    if (end.described && !end.description.plugins.isEmpty())
        check = end.description.plugins.first();
    check.format = request.format;
    const QString call = check.checkCall;
    const QString atLimit = end.memoryLimitHit ? QStringLiteral(", at the scan's memory limit") : QString();
    switch (end.ending) {
    case ProcessEnd::Ending::NotStarted:
        check = PluginDescription{};
        check.check = QStringLiteral("unchecked");
        check.checkDetail = QStringLiteral("the check could not start: ") + end.failure;
        break;
    case ProcessEnd::Ending::TimedOut:
        check.check = QStringLiteral("hung");
        check.checkDetail = QStringLiteral("%1 did not return within the time limit of %2 s")
                                .arg(call.isEmpty() ? QStringLiteral("the plug-in") : call)
                                .arg(request.timeLimitMs / 1000.0);
        check.checkRules = kCheckRulesVersion;
        break;
    case ProcessEnd::Ending::Crashed:
        check.check = QStringLiteral("crashed");
        check.checkDetail = QStringLiteral("died of %1%2%3").arg(signalText(end.signal), inCall(call), atLimit);
        check.checkRules = kCheckRulesVersion;
        break;
    case ProcessEnd::Ending::Exited:
        if (end.exitCode == OutcomeOk && !check.check.isEmpty())
            break;
        // Its own end, no verdict and no call reached: a scanner that does
        // not check (the Windows probe, for now) described the file instead.
        // Kept until the rules change, so that it is not run again for nothing.
        if (end.exitCode == OutcomeOk && call.isEmpty()) {
            check = PluginDescription{};
            check.check = QStringLiteral("unchecked");
            check.checkDetail = QStringLiteral("the scanner that ran it does not check processing");
            check.checkRules = kCheckRulesVersion;
            break;
        }
        check.check = QStringLiteral("crashed");
        check.checkDetail = QStringLiteral("the process ended with exit code %1%2%3 before the check was done")
                                .arg(end.exitCode)
                                .arg(inCall(call), atLimit);
        check.checkRules = kCheckRulesVersion;
        break;
    }
    check.format = request.format;
    result.descriptions = {check};
    if (check.check != QLatin1String("passed"))
        result.lines = keptLines(end.output.head() + end.output.tail());
    return result;
}

} // namespace ombrel
