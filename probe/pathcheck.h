/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/filedescription.h"

#include <QString>

// What a format loads from a path: a library file or a bundle folder.
enum class PathKind {
    File,   // a regular file, links followed: the loader would block forever
            // on a FIFO, and a device or socket is no library
    Folder, // a bundle
};

// Looks at a plug-in's path before anything is read from it, the same way
// for every describer. Returns OutcomeOk when the path holds the kind
// wanted, OutcomeNotFound when nothing is there, and OutcomeNoName with
// description->cause set to `otherwise` (where there is a description)
// when something else is.
int checkPath(const QString &path, PathKind wanted, const QString &otherwise = QString(),
              FileDescription *description = nullptr);
