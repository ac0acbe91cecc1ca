/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace ombrel {

// One result of the list: its file, the format it was scanned as, and the
// file's stamp when the list was taken (fileStamp()).
struct ListedFile
{
    QString path;
    QString format;
    QString stamp;
};

// What the list holds at one moment, by result key (resultKey()).
using ListSnapshot = QHash<QString, ListedFile>;

// The list as one block, and back: what an idle watch holds. Made while a
// scan's freed memory lies around, a hash's many small strings would each
// keep a page of it from the system; one block keeps none.
QByteArray packed(const ListSnapshot &list);
ListSnapshot unpacked(const QByteArray &block);

enum class ChangeKind {
    Added,   // a key the earlier list lacked
    Changed, // a key in both whose stamp differs
    Removed, // a key the later list lacks
};

struct ListChange
{
    ChangeKind kind = ChangeKind::Added;
    QString key;
};

// What turned `before` into `after`, sorted by key so that a file's
// formats and a folder's files are told together.
QList<ListChange> changesBetween(const ListSnapshot &before, const ListSnapshot &after);

// "added", "changed", "removed": the word for a person and for JSON.
QString changeWord(ChangeKind kind);

} // namespace ombrel
