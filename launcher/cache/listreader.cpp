/* SPDX-License-Identifier: ISC */
#include "launcher/cache/listreader.h"

#include "launcher/cache/atomicfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ombrel {

ListDocument readListDocument(const QString &file)
{
    // One open, one read: a list replaced meanwhile is renamed over this
    // one, which stays whole for as long as it is open.
    QByteArray contents;
    QString reason;
    const FileRead read = readWholeFile(file, &contents, &reason);
    ListDocument document = read == FileRead::Read ? parseListDocument(contents) : ListDocument{};
    document.read = read;
    document.reason = reason;
    return document;
}

ListDocument parseListDocument(const QByteArray &contents)
{
    ListDocument document;
    document.read = FileRead::Read;
    QJsonParseError parse{};
    document.root = QJsonDocument::fromJson(contents, &parse).object();
    if (parse.error != QJsonParseError::NoError)
        document.parseError = parse.errorString();
    document.version = document.root.value(QStringLiteral("version")).toInt();
    return document;
}

bool readListBytes(const QString &file, QByteArray *contents, bool *missing, QString *error)
{
    QString reason;
    contents->clear();
    const FileRead read = readWholeFile(file, contents, &reason);
    *missing = read == FileRead::Missing;
    if (read == FileRead::Failed) {
        *error = QStringLiteral("cannot read the plug-in list %1 (%2)").arg(file, reason);
        return false;
    }
    return true;
}

bool parseListBytes(const QString &file, const QByteArray &contents, QList<QJsonObject> *results, QString *error)
{
    results->clear();
    const ListDocument document = parseListDocument(contents);
    if (!document.parseError.isEmpty() || !document.hasEntries() || document.version < 1) {
        *error = QStringLiteral("%1 is not a plug-in list%2")
                     .arg(file,
                          !document.parseError.isEmpty() ? QStringLiteral(" (") + document.parseError + QLatin1Char(')')
                                                         : QString());
        return false;
    }
    if (document.version > kListFormatVersion) {
        *error
            = QStringLiteral("%1 is a plug-in list of format %2, written by a newer version; this one reads up to %3")
                  .arg(file)
                  .arg(document.version)
                  .arg(kListFormatVersion);
        return false;
    }
    const QJsonObject entries = document.root.value(QStringLiteral("entries")).toObject();
    results->reserve(int(entries.size()));
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QJsonObject result = it.value().toObject().value(QStringLiteral("result")).toObject();
        if (result.value(QStringLiteral("path")).isString() && result.value(QStringLiteral("outcome")).isString())
            results->append(result);
    }
    return true;
}

} // namespace ombrel
