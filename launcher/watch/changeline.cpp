/* SPDX-License-Identifier: ISC */
#include "launcher/watch/changeline.h"

#include "launcher/core/signalname.h"
#include "launcher/report/jsonformat.h"
#include "launcher/report/report.h"
#include "launcher/report/terminaltext.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ombrel {

namespace {

QString outcomeText(const ScanResult &result)
{
    QString text = cannotLoadHere(result) ? QStringLiteral("unloadable") : outcomeName(result.outcome);
    if (result.outcome == ScanOutcome::Ok) {
        QStringList names;
        for (const PluginDescription &description : result.descriptions)
            names << escapedForTerminal(description.name);
        if (!names.isEmpty())
            text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
    } else if (result.outcome == ScanOutcome::Crashed && result.signal != 0) {
        text += QStringLiteral(" (%1)").arg(signalText(result.signal));
    } else if (!result.cause.isEmpty()) {
        text += QStringLiteral(": ") + escapedForTerminal(result.cause);
    } else if (!result.failure.isEmpty()) {
        text += QStringLiteral(": ") + escapedForTerminal(result.failure);
    }
    return text;
}

} // namespace

QString changeLine(ChangeKind kind, const ScanResult &result)
{
    QString line = QStringLiteral("%1: %2 (%3)").arg(changeWord(kind), escapedForTerminal(result.path), result.format);
    if (kind != ChangeKind::Removed)
        line += QStringLiteral(": ") + outcomeText(result);
    return line + QLatin1Char('\n');
}

QByteArray jsonLineChange(ChangeKind kind, const ScanResult &result)
{
    QJsonObject object = reportResultJson(result);
    object.insert(QStringLiteral("record"), QStringLiteral("change"));
    object.insert(QStringLiteral("version"), kJsonFormatVersion);
    object.insert(QStringLiteral("change"), changeWord(kind));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace ombrel
