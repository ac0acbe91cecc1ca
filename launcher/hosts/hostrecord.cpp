/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/hostrecord.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/cache/scancache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ombrel {

namespace {

// Its keys ("binary" for the subject, "blacklisted" for the lines) are
// those Ardour's record had on disk before the record served every host.
constexpr int kRecordVersion = 1;

QStringList texts(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        out << item.toString();
    return out;
}

} // namespace

bool HostRecord::Folder::isEmpty() const
{
    for (const QStringList &lines : listed) {
        if (!lines.isEmpty())
            return false;
    }
    return entries.isEmpty() && made.isEmpty();
}

QString hostRecordFile(const char *host)
{
    return QFileInfo(defaultCacheFile()).absolutePath() + QStringLiteral("/served-%1.json").arg(QLatin1String(host));
}

QString hostDigest(const QByteArray &contents)
{
    return QString::fromLatin1(QCryptographicHash::hash(contents, QCryptographicHash::Sha1).toHex());
}

bool readHostRecord(const QString &file, const QString &hostName, HostRecord *record, QString *error)
{
    *record = HostRecord();
    QByteArray contents;
    QString reason;
    switch (readWholeFile(file, &contents, &reason)) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        *error = QStringLiteral("%1: cannot read what was written for %2 (%3)").arg(file, hostName, reason);
        return false;
    case FileRead::Read:
        break;
    }
    QJsonParseError parsed;
    const QJsonObject top = QJsonDocument::fromJson(contents, &parsed).object();
    if (parsed.error != QJsonParseError::NoError || top.value(QStringLiteral("version")).toInt() != kRecordVersion) {
        *error = QStringLiteral("%1: not a record of what was written for %2 (%3)")
                     .arg(file, hostName,
                          parsed.error != QJsonParseError::NoError ? parsed.errorString()
                                                                   : QStringLiteral("another version"));
        return false;
    }
    const QJsonObject folders = top.value(QStringLiteral("folders")).toObject();
    for (auto folder = folders.begin(); folder != folders.end(); ++folder) {
        HostRecord::Folder &into = record->folders[folder.key()];
        const QJsonObject entries = folder.value().toObject().value(QStringLiteral("entries")).toObject();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            const QJsonObject object = entry.value().toObject();
            into.entries.insert(
                entry.key(),
                {object.value(QStringLiteral("binary")).toString(), texts(object.value(QStringLiteral("digests")))});
        }
        const QJsonObject lists = folder.value().toObject().value(QStringLiteral("blacklisted")).toObject();
        for (auto list = lists.begin(); list != lists.end(); ++list)
            into.listed.insert(list.key(), texts(list.value()));
        into.made = texts(folder.value().toObject().value(QStringLiteral("made")));
    }
    return true;
}

bool writeHostRecord(const QString &file, const QString &hostName, const HostRecord &record, QString *error)
{
    QJsonObject folders;
    for (auto folder = record.folders.begin(); folder != record.folders.end(); ++folder) {
        if (folder.value().isEmpty())
            continue;
        QJsonObject entries;
        for (auto entry = folder.value().entries.begin(); entry != folder.value().entries.end(); ++entry)
            entries.insert(entry.key(),
                           QJsonObject{{QStringLiteral("binary"), entry.value().subject},
                                       {QStringLiteral("digests"), QJsonArray::fromStringList(entry.value().digests)}});
        QJsonObject lists;
        for (auto list = folder.value().listed.begin(); list != folder.value().listed.end(); ++list) {
            if (!list.value().isEmpty())
                lists.insert(list.key(), QJsonArray::fromStringList(list.value()));
        }
        QJsonObject recorded{{QStringLiteral("entries"), entries}, {QStringLiteral("blacklisted"), lists}};
        if (!folder.value().made.isEmpty())
            recorded.insert(QStringLiteral("made"), QJsonArray::fromStringList(folder.value().made));
        folders.insert(folder.key(), recorded);
    }
    QString reason;
    if (folders.isEmpty()) {
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            *error = QStringLiteral("%1: cannot remove what was written for %2").arg(file, hostName);
            return false;
        }
        return true;
    }
    const QByteArray contents
        = QJsonDocument(QJsonObject{{QStringLiteral("version"), kRecordVersion}, {QStringLiteral("folders"), folders}})
              .toJson(QJsonDocument::Indented);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !replaceFileContents(file, contents, &reason)) {
        *error = QStringLiteral("%1: cannot record what is written for %2 (%3)")
                     .arg(file, hostName, reason.isEmpty() ? QStringLiteral("its folder cannot be made") : reason);
        return false;
    }
    return true;
}

} // namespace ombrel
