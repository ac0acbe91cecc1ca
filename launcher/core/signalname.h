/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

namespace ombrel {

// What people call the signal a scan died by ("segmentation fault"), the
// same in every locale; "signal N" for one without a common name.
QString signalName(int signal);

// The name with its number, as the table and --log show it:
// "segmentation fault, signal 11".
QString signalText(int signal);

} // namespace ombrel
