/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/cache/atomicfile.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ombrel {

// The format of the list file ScanCache writes, in its "version" member.
// Raised when a reader of the version before would misread it.
constexpr int kListFormatVersion = 3;

// A list file's document as read through one open, before its version is
// judged: the host's reader and the cache's own word their refusals each
// for their reader.
struct ListDocument
{
    FileRead read = FileRead::Missing;
    QString reason;     // why it could not be read (FileRead::Failed)
    QString parseError; // why it is not JSON; empty when it is
    QJsonObject root;
    int version = 0; // its "version" member; 0 when it has none
    bool hasEntries() const { return root.value(QStringLiteral("entries")).isObject(); }
};
ListDocument readListDocument(const QString &file);
// The same from a list file's bytes already read (read is Read).
ListDocument parseListDocument(const QByteArray &contents);

// What hosts read without scanning, in two steps, so that a reader can
// look at the bytes before it parses them. The file's bytes through one
// open: true with *missing set when there is no file (an empty list);
// false, with *error naming the file and the reason, when it cannot be
// read.
bool readListBytes(const QString &file, QByteArray *contents, bool *missing, QString *error);
// The results in those bytes as last saved, in the order of their keys, as
// toJson() wrote them (a host reads them into its own objects: made into
// ScanResults first, 10,000 of them would cost a host's start-up a quarter
// of a second more). Results still in the journal of a scan under way are
// not read (they are in the file once it is saved). False, with *error
// naming the file and the reason, when they cannot be parsed, or were
// written in a newer format than this one reads.
bool parseListBytes(const QString &file, const QByteArray &contents, QList<QJsonObject> *results, QString *error);

} // namespace ombrel
