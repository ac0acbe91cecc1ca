/* SPDX-License-Identifier: ISC */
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
        // The check's fields, walked: a field added to the check is copied too.
        for (const DescriptionField &field : descriptionFields()) {
            if (!QByteArray(field.key).startsWith("check"))
                continue;
            if (field.text)
                description.*field.text = check.*field.text;
            else if (field.number)
                description.*field.number = check.*field.number;
            else
                description.*field.flag = check.*field.flag;
        }
        return true;
    }
    return false;
}

} // namespace ombrel
