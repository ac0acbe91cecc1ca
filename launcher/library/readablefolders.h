/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

namespace ombrel {

// Why a path cannot be one that plug-ins may also read in the sandbox
// (LibraryScanOptions::readOnlyPaths, --allow-read): it would cover a
// folder the sandbox gives each scan of its own (the whole home, /tmp),
// and no scan could start. Empty when it can.
QString readOnlyPathProblem(const QString &path);

} // namespace ombrel
