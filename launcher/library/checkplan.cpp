#include "launcher/library/checkplan.h"

#include "contract/checkrules.h"

namespace ombrel {

bool checkStands(const PluginDescription &description)
{
    return !description.check.isEmpty() && description.checkRules == kCheckRulesVersion;
}

QString checkTarget(const PluginDescription &description)
{
    return QStringLiteral("%1 %2").arg(description.index.value_or(-1)).arg(description.id);
}

QList<ScanRequest> checkRequests(const ScanResult &result, const ScanRequest &scan)
{
    QList<ScanRequest> requests;
    if (result.outcome != ScanOutcome::Ok)
        return requests;
    for (const PluginDescription &description : result.descriptions) {
        if (checkStands(description))
            continue;
        ScanRequest request = scan;
        request.check = checkTarget(description);
        requests << request;
    }
    return requests;
}

bool takeCheck(const ScanRequest &request, const ScanResult &checked, ScanResult *result)
{
    if (checked.descriptions.isEmpty())
        return false;
    const PluginDescription &check = checked.descriptions.first();
    for (PluginDescription &description : result->descriptions) {
        if (checkTarget(description) != request.check)
            continue;
        description.check = check.check;
        description.checkCall = check.checkCall;
        description.checkDetail = check.checkDetail;
        description.checkMicrosecondsPerSecond = check.checkMicrosecondsPerSecond;
        description.checkMedianBlockMicroseconds = check.checkMedianBlockMicroseconds;
        description.checkWorstBlockMicroseconds = check.checkWorstBlockMicroseconds;
        description.checkRules = check.checkRules;
        return true;
    }
    return false;
}

} // namespace ombrel
