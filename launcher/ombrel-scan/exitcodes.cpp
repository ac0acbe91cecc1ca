/* SPDX-License-Identifier: ISC */
#include "exitcodes.h"

const QList<ExitCodeMeaning> &exitCodes()
{
    static const QList<ExitCodeMeaning> codes = {
        {ExitDone, "the run completed, whatever the plug-ins did"},
        {ExitNotFound,
         "a file or folder given does not exist (the rest is scanned), or the cache knows nothing "
         "of --log's plug-in"},
        {ExitUsage,
         "bad usage (an option out of its range), a folder named that cannot be read, no scanner "
         "found, or no sandbox under --sandbox=require"},
        {ExitCache,
         "the cache cannot be written (the previous file stays whole), or --serve's choice cannot be "
         "recorded (nothing is scanned)"},
        {ExitOutput,
         "the report cannot be written (a full disk; a closed pipe ends the run quietly by SIGPIPE "
         "instead)"},
        {ExitNoneStarted,
         "no scan of the run could start (its sandbox could not be set up, say): each result says why"},
        {ExitInterrupted, "interrupted (the cache keeps every finished scan)"},
    };
    return codes;
}
