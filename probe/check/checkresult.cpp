#include "checkresult.h"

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
