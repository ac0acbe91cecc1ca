/* SPDX-License-Identifier: ISC */
#include "launcher/watch/changes.h"

#include <algorithm>

namespace ombrel {

QByteArray packed(const ListSnapshot &list)
{
    QByteArray block;
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        for (const QString *text : {&it.key(), &it.value().path, &it.value().format, &it.value().stamp})
            block += text->toUtf8() + '\0';
    }
    block.squeeze();
    return block;
}

ListSnapshot unpacked(const QByteArray &block)
{
    ListSnapshot list;
    const QList<QByteArray> texts = block.split('\0');
    list.reserve(int(texts.size() / 4));
    for (int i = 0; i + 3 < texts.size(); i += 4) {
        list.insert(QString::fromUtf8(texts.at(i)),
                    {QString::fromUtf8(texts.at(i + 1)), QString::fromUtf8(texts.at(i + 2)),
                     QString::fromUtf8(texts.at(i + 3))});
    }
    return list;
}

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
