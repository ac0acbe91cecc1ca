/* SPDX-License-Identifier: ISC */
#include "launcher/core/scanresult.h"

#include "launcher/core/signalname.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonValue>

namespace ombrel {

namespace {

struct OutcomeEntry
{
    ScanOutcome outcome;
    const char *name;
};

const OutcomeEntry kOutcomes[] = {
    {ScanOutcome::Ok, "ok"},
    {ScanOutcome::Banned, "banned"},
    {ScanOutcome::NotAPlugin, "not-a-plugin"},
    {ScanOutcome::Unloadable, "unloadable"},
    {ScanOutcome::Missing, "missing"},
    {ScanOutcome::Crashed, "crashed"},
    {ScanOutcome::TimedOut, "timed-out"},
    {ScanOutcome::NonUtf8Name, "non-utf8-name"},
    {ScanOutcome::Failed, "failed"},
    {ScanOutcome::Foreign, "foreign"},
    {ScanOutcome::MemoryLimit, "memory-limit"},
};

// What QDateTime::fromString(text, Qt::ISODate) gives, read directly for
// the form toJson() writes ("2026-12-13T15:39:18Z"): Qt's parser costs
// more than the rest of a listed result. Any other text goes to Qt.
QDateTime isoTime(const QString &text)
{
    static const char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
    const auto digits = [&text](int at, int count) {
        int value = 0;
        for (int i = at; i < at + count; ++i)
            value = value * 10 + (text.at(i).unicode() - '0');
        return value;
    };
    bool ours = text.size() == int(sizeof kForm) - 1;
    for (int i = 0; ours && i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        ours = kForm[i] == 'd' ? c >= '0' && c <= '9' : c == ushort(kForm[i]);
    }
    // Qt reads 24:00:00 as the next day's midnight, and refuses a 60th second.
    if (ours && QDate::isValid(digits(0, 4), digits(5, 2), digits(8, 2)) && digits(11, 2) < 24 && digits(14, 2) < 60
        && digits(17, 2) < 60) {
        return QDateTime(QDate(digits(0, 4), digits(5, 2), digits(8, 2)),
                         QTime(digits(11, 2), digits(14, 2), digits(17, 2)), Qt::UTC);
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

const QList<ScanOutcome> &allOutcomes()
{
    static const QList<ScanOutcome> outcomes = [] {
        QList<ScanOutcome> list;
        for (const OutcomeEntry &entry : kOutcomes)
            list << entry.outcome;
        return list;
    }();
    return outcomes;
}

QString outcomeName(ScanOutcome outcome)
{
    for (const OutcomeEntry &entry : kOutcomes) {
        if (entry.outcome == outcome)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

bool outcomeFromName(const QString &name, ScanOutcome *outcome)
{
    for (const OutcomeEntry &entry : kOutcomes) {
        if (name == QLatin1String(entry.name)) {
            *outcome = entry.outcome;
            return true;
        }
    }
    return false;
}

bool lacksWhatItNeeds(const QString &cause)
{
    static const QRegularExpression lacking(
        QStringLiteral("undefined symbol: |cannot open shared object file|version `[^']*' not found"));
    return lacking.match(cause).hasMatch();
}

QString resultKey(const QString &path, const QString &format)
{
    return format == QLatin1String(formats::kUnnamed) ? path : format + QLatin1Char(':') + path;
}

QJsonObject toJson(const ScanResult &result)
{
    QJsonObject object{
        {QStringLiteral("path"), result.path},
        {QStringLiteral("format"), result.format},
        {QStringLiteral("outcome"), outcomeName(result.outcome)},
        {QStringLiteral("milliseconds"), double(result.milliseconds)},
    };
    if (result.scannedAt.isValid())
        object.insert(QStringLiteral("scannedAt"), result.scannedAt.toString(Qt::ISODate));
    if (!result.lines.isEmpty())
        object.insert(QStringLiteral("lines"), QJsonArray::fromStringList(result.lines));
    if (result.outcome == ScanOutcome::Ok)
        object.insert(QStringLiteral("descriptions"), descriptionsToJson(result.descriptions));
    if (!result.note.isEmpty())
        object.insert(QStringLiteral("note"), result.note);
    if (cannotLoadHere(result))
        object.insert(QStringLiteral("unloadable"), result.unloadable);
    // A crash, or an ok whose plug-ins were read before the crash.
    if (result.outcome == ScanOutcome::Crashed || result.signal != 0) {
        object.insert(QStringLiteral("signal"), result.signal);
        object.insert(QStringLiteral("signalName"), signalName(result.signal));
    }
    // The exit code of every scanner process that exited: --log shows it.
    if (toldExitCode(result))
        object.insert(QStringLiteral("exitCode"), result.exitCode);
    if (!result.failure.isEmpty())
        object.insert(QStringLiteral("reason"), result.failure);
    if (result.outcome == ScanOutcome::Foreign || !result.binary.isEmpty())
        object.insert(QStringLiteral("binary"), result.binary);
    if (!result.cause.isEmpty())
        object.insert(QStringLiteral("cause"), result.cause);
    if (result.specifications)
        object.insert(QStringLiteral("specifications"), true);
    if (!result.bridgeTarget.isEmpty())
        object.insert(QStringLiteral("bridgeTarget"), result.bridgeTarget);
    if (!result.scanner.isEmpty())
        object.insert(QStringLiteral("scanner"), result.scanner);
    if (!result.protection.isEmpty())
        object.insert(QStringLiteral("protection"), result.protection);
    return object;
}

bool fromJson(const QJsonObject &object, ScanResult *result)
{
    ScanResult parsed;
    parsed.path = object.value(QStringLiteral("path")).toString();
    if (parsed.path.isEmpty() || !outcomeFromName(object.value(QStringLiteral("outcome")).toString(), &parsed.outcome))
        return false;
    parsed.milliseconds = qint64(object.value(QStringLiteral("milliseconds")).toDouble());
    // Results recorded before there were formats are all of the unnamed one.
    parsed.format = object.value(QStringLiteral("format")).toString(QString::fromLatin1(formats::kUnnamed));
    const QJsonValue descriptions = object.value(QStringLiteral("descriptions"));
    parsed.descriptions = descriptionsFromJson(descriptions.toArray());
    parsed.note = object.value(QStringLiteral("note")).toString();
    parsed.unloadable = object.value(QStringLiteral("unloadable")).toString();
    parsed.signal = object.value(QStringLiteral("signal")).toInt();
    parsed.exitCode = object.value(QStringLiteral("exitCode")).toInt();
    parsed.failure = object.value(QStringLiteral("reason")).toString();
    parsed.scannedAt = isoTime(object.value(QStringLiteral("scannedAt")).toString());
    for (const QJsonValue &line : object.value(QStringLiteral("lines")).toArray())
        parsed.lines << line.toString();
    parsed.binary = object.value(QStringLiteral("binary")).toString();
    parsed.cause = object.value(QStringLiteral("cause")).toString();
    parsed.specifications
        = parsed.outcome == ScanOutcome::NotAPlugin && object.value(QStringLiteral("specifications")).toBool();
    parsed.scanner = object.value(QStringLiteral("scanner")).toString();
    parsed.protection = object.value(QStringLiteral("protection")).toString();
    parsed.bridgeTarget = object.value(QStringLiteral("bridgeTarget")).toString();
    // Ok names at least one plug-in; an earlier version's ok for a file
    // with none is scanned again.
    if (parsed.outcome == ScanOutcome::Ok && parsed.descriptions.isEmpty())
        return false;
    *result = parsed;
    return true;
}

} // namespace ombrel
