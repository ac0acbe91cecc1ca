/* SPDX-License-Identifier: ISC */
#include "launcher/library/readablefolders.h"

#include "launcher/run/sandbox.h"

namespace ombrel {

QString readOnlyPathProblem(const QString &path)
{
    return readableFolderProblem(path);
}

} // namespace ombrel
