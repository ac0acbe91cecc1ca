/* SPDX-License-Identifier: ISC */
// Runs the processing check of one plug-in through its format's
// conversation and says what happened on standard output, one line per
// event, flushed at once: "call <key>" as each call begins (what was last
// said is where a crash or a hang happened), then "finding <key> <call>",
// "detail <words>" and "share <real-time share>" when the check ends.
//   checkrun <format> <file> [<plug-in id>]

#include "probe/check/checkedplugin.h"
#include "probe/clap/clapcheckopener.h"
#include "probe/vst2/vst2checkopener.h"
#include "probe/vst3/vst3checkopener.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Opener
{
    const char *format;
    CheckOpener open;
};

const Opener kOpeners[] = {
    {"vst2", openVst2Check},
    {"clap", openClapCheck},
    {"vst3", openVst3Check},
};

void say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: checkrun <format> <file> [<plug-in id>]\n", stderr);
        return 2;
    }
    for (const Opener &opener : kOpeners) {
        if (std::strcmp(opener.format, argv[1]) != 0)
            continue;
        const CheckTarget target{argv[2], argc > 3 ? argv[3] : "", -1};
        say("call load");
        std::string why;
        std::unique_ptr<CheckedPlugin> plugin = opener.open(target, &why);
        if (!plugin) {
            say("finding unchecked load");
            say("detail " + why);
            return 0;
        }
        const CheckResult result
            = runCheck(*plugin, [](CheckCall call) { say(std::string("call ") + checkCallKey(call)); });
        say(std::string("finding ") + checkFindingKey(result.finding) + " " + checkCallKey(result.call));
        say("detail " + result.detail);
        say("share " + std::to_string(result.cost.realtimeShare.value_or(-1)));
        return 0;
    }
    std::fprintf(stderr, "checkrun: no conversation for the format %s\n", argv[1]);
    return 2;
}
