/* SPDX-License-Identifier: ISC */
#pragma once

#include "describerequest.h"

#include <QString>

// Asked by the launching side for a processing check (describe.check set):
// opens the plug-in through its format's opener (probe/describers.h's
// checkerFor()), runs the check (probe/check/checkedplugin.h's runCheck())
// and writes its fields as the one plug-in of the description file, first
// the call it is in at each change, then the verdict. Returns the scan's
// outcome code: 0 once the verdict is written (whatever it found), 3 when
// nothing is at the path, 6 when the file cannot be written. A crash or a
// hang in the plug-in ends the process; the file then tells the call.
int checkFile(const QString &path, const DescribeRequest &describe);
