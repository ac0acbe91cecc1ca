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

// The results of a list file as last saved, in the order of their keys,
// as toJson() wrote them (a host reads them into its own objects: made
// into ScanResults first, 10,000 of them would cost a host's start-up a
// quarter of a second more): what hosts read without scanning. Results still
// in the journal of a scan under way are not read (they are in the file
// once it is saved). A missing file is an empty list. False, with *error
// naming the file and the reason, when it cannot be read or parsed, or was
// written in a newer format than this one reads.
bool readListFile(const QString &file, QList<QJsonObject> *results, QString *error);

// The two halves of readListFile(), for a reader that looks at the bytes
// before it parses them: the file read through one open (true with
// *missing set when there is no file), and its bytes read as a list, with
// the same refusals.
bool readListBytes(const QString &file, QByteArray *contents, bool *missing, QString *error);
bool parseListBytes(const QString &file, const QByteArray &contents, QList<QJsonObject> *results, QString *error);

} // namespace ombrel
