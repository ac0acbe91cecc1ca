#include "launcher/watch/changes.h"

#include <algorithm>

namespace ombrel {

QList<ListChange> changesBetween(const ListSnapshot &before, const ListSnapshot &after)
{
    QList<ListChange> changes;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto earlier = before.constFind(it.key());
        if (earlier == before.constEnd())
            changes.append({ChangeKind::Added, it.key()});
        else if (earlier.value().stamp != it.value().stamp)
            changes.append({ChangeKind::Changed, it.key()});
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!after.contains(it.key()))
            changes.append({ChangeKind::Removed, it.key()});
    }
    std::sort(changes.begin(), changes.end(), [](const ListChange &a, const ListChange &b) { return a.key < b.key; });
    return changes;
}

QString changeWord(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return QStringLiteral("added");
    case ChangeKind::Changed:
        return QStringLiteral("changed");
    case ChangeKind::Removed:
        return QStringLiteral("removed");
    }
    return QString();
}

} // namespace ombrel
