/* SPDX-License-Identifier: ISC */
#include "pathcheck.h"

#include "contract/outcome.h"

#include <QFileInfo>

int checkPath(const QString &path, PathKind wanted, const QString &otherwise, FileDescription *description)
{
    const QFileInfo info(path);
    if (!info.exists())
        return OutcomeNotFound;
    if (wanted == PathKind::File ? info.isFile() : info.isDir())
        return OutcomeOk;
    if (description)
        description->cause = otherwise;
    return OutcomeNoName;
}
