/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/launchroute.h"

namespace ombrel {

// Windows scanners run by Wine's loader, against a private view of the
// user's prefix (or a pristine one of ours), only in the sandbox.
const LaunchRoute &wineRoute();

} // namespace ombrel
