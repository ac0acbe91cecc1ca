/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"

#include <QList>
#include <QSet>
#include <QString>

namespace ombrel {

// What a run changed in the plug-in list since the run before: nothing is
// counted when there was no list before (every plug-in would be new).
struct ListChanges
{
    QSet<QString> added;       // resultKey()s of results the list did not hold
    QSet<QString> changed;     // resultKey()s of files changed since their last scan
    QList<ScanResult> removed; // results of files under the folders searched that are gone; they left the list

    bool isEmpty() const { return added.isEmpty() && changed.isEmpty() && removed.isEmpty(); }
    // "new", "changed" or empty, for a result of the run.
    QString of(const ScanResult &result) const
    {
        const QString key = resultKey(result);
        return added.contains(key)  ? QStringLiteral("new")
            : changed.contains(key) ? QStringLiteral("changed")
                                    : QString();
    }
};

} // namespace ombrel
