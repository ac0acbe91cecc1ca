/* SPDX-License-Identifier: ISC */
#include "checkresult.h"

#include "probe/plaindescription.h"

#include <cmath>
#include <iterator>

namespace {

struct FindingKey
{
    CheckFinding finding;
    const char *key;
};

constexpr FindingKey kFindingKeys[] = {
    {CheckFinding::Passed, "passed"},        {CheckFinding::Crashed, "crashed"},   {CheckFinding::Hung, "hung"},
    {CheckFinding::NonFinite, "non-finite"}, {CheckFinding::Denormal, "denormal"}, {CheckFinding::Gain, "gain"},
    {CheckFinding::State, "state"},          {CheckFinding::Leak, "leak"},         {CheckFinding::Overload, "overload"},
    {CheckFinding::Unchecked, "unchecked"},
};

struct CallKey
{
    CheckCall call;
    const char *key;
};

constexpr CallKey kCallKeys[] = {
    {CheckCall::None, ""},
    {CheckCall::Load, "load"},
    {CheckCall::Instantiate, "instantiate"},
    {CheckCall::Activate, "activate"},
    {CheckCall::Process, "process"},
    {CheckCall::Notes, "notes"},
    {CheckCall::Parameter, "parameter"},
    {CheckCall::SaveState, "save-state"},
    {CheckCall::LoadState, "load-state"},
    {CheckCall::ProcessLoaded, "process-loaded"},
    {CheckCall::Deactivate, "deactivate"},
    {CheckCall::Destroy, "destroy"},
};

} // namespace

const char *checkFindingKey(CheckFinding finding)
{
    for (const FindingKey &row : kFindingKeys)
        if (row.finding == finding)
            return row.key;
    return "";
}

const char *checkCallKey(CheckCall call)
{
    for (const CallKey &row : kCallKeys)
        if (row.call == call)
            return row.key;
    return "";
}

bool checkFindingFromKey(const std::string &key, CheckFinding *finding)
{
    for (const FindingKey &row : kFindingKeys) {
        if (key == row.key) {
            *finding = row.finding;
            return true;
        }
    }
    return false;
}

bool checkCallFromKey(const std::string &key, CheckCall *call)
{
    for (const CallKey &row : kCallKeys) {
        if (key == row.key) {
            *call = row.call;
            return true;
        }
    }
    return false;
}

void putCheckCall(CheckCall call, PlainPlugin *plugin)
{
    *plugin = PlainPlugin{};
    plugin->checkCall = checkCallKey(call);
    plugin->checkRules = kCheckRulesVersion;
}

void putCheckResult(const CheckResult &result, bool finished, PlainPlugin *plugin)
{
    putCheckCall(result.call, plugin);
    if (!finished)
        return;
    plugin->check = checkFindingKey(result.finding);
    plugin->checkDetail = result.detail;
    const auto microseconds = [](const std::optional<double> &value) -> std::optional<int64_t> {
        if (!value)
            return std::nullopt;
        return int64_t(std::llround(*value));
    };
    plugin->checkMicrosecondsPerSecond = microseconds(
        result.cost.realtimeShare ? std::optional<double>(*result.cost.realtimeShare * 1e6) : std::nullopt);
    plugin->checkMedianBlockMicroseconds = microseconds(result.cost.medianBlockMicroseconds);
    plugin->checkWorstBlockMicroseconds = microseconds(result.cost.worstBlockMicroseconds);
}
