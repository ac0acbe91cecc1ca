#include "launcher/cache/listreader.h"

#include "launcher/cache/atomicfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ombrel {

bool readListFile(const QString &file, QList<QJsonObject> *results, QString *error)
{
    results->clear();
    // One open, one read: a list replaced meanwhile is renamed over this
    // one, which stays whole for as long as it is open.
    QByteArray contents;
    QString reason;
    switch (readWholeFile(file, &contents, &reason)) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        *error = QStringLiteral("cannot read the plug-in list %1 (%2)").arg(file, reason);
        return false;
    case FileRead::Read:
        break;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(contents, &parse);
    const QJsonObject root = document.object();
    const int version = root.value(QStringLiteral("version")).toInt();
    if (parse.error != QJsonParseError::NoError || !root.value(QStringLiteral("entries")).isObject() || version < 1) {
        *error = QStringLiteral("%1 is not a plug-in list%2")
                     .arg(file,
                          parse.error != QJsonParseError::NoError
                              ? QStringLiteral(" (") + parse.errorString() + QLatin1Char(')')
                              : QString());
        return false;
    }
    if (version > kListFormatVersion) {
        *error
            = QStringLiteral("%1 is a plug-in list of format %2, written by a newer version; this one reads up to %3")
                  .arg(file)
                  .arg(version)
                  .arg(kListFormatVersion);
        return false;
    }
    const QJsonObject entries = root.value(QStringLiteral("entries")).toObject();
    results->reserve(int(entries.size()));
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QJsonObject result = it.value().toObject().value(QStringLiteral("result")).toObject();
        if (result.value(QStringLiteral("path")).isString() && result.value(QStringLiteral("outcome")).isString())
            results->append(result);
    }
    return true;
}

} // namespace ombrel
