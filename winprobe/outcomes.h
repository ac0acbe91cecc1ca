// The scanner's outcome codes (contract/outcome.h, whose text half needs
// Qt): the same numbers, the probe's exit code. The tests compare them.
#pragma once

enum WinOutcome : int {
    WinOutcomeOk = 0,          // read: at least one plug-in in the description
    WinOutcomeNotFound = 3,    // nothing at the path
    WinOutcomeUnspecified = 4, // the plug-in ended the process (exitguard.h)
    WinOutcomeNoName = 5,      // nothing of the format; the description's cause says why
    WinOutcomeError = 6,       // the description could not be written
};
