/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/servedlist.h"

#include "launcher/cache/scancache.h"

#include <QFileInfo>

namespace ombrel {

ServedList::ServedList(const QString &file)
    : m_cache(std::make_unique<ScanCache>(file, QString()))
{
}

ServedList::~ServedList() = default;

bool ServedList::load(QString *error)
{
    QString warning;
    m_cache->load(&warning);
    // A list that cannot be read would look empty: every entry served
    // from it would be taken out.
    if (!warning.isEmpty()) {
        *error = warning;
        return false;
    }
    return true;
}

void ServedList::takeStamps(QHash<QString, QString> stamps)
{
    m_stamps = std::move(stamps);
}

QList<ScanResult> ServedList::standing(const QStringList &formats) const
{
    QList<ScanResult> results;
    for (const auto &recorded : m_cache->recorded()) {
        if (!formats.contains(recorded.second))
            continue;
        const auto taken = m_stamps.constFind(resultKey(recorded.first, recorded.second));
        ScanResult result;
        if (m_cache->lookupStanding(recorded.first, recorded.second, &result,
                                    taken == m_stamps.constEnd() ? nullptr : &taken.value()))
            results << result;
    }
    return results;
}

bool failedByItself(const ScanResult &result)
{
    switch (result.outcome) {
    case ScanOutcome::Crashed:
    case ScanOutcome::TimedOut:
    case ScanOutcome::MemoryLimit:
    case ScanOutcome::Banned:
        return true;
    case ScanOutcome::Failed:
        return result.failure.isEmpty() && !result.notStarted;
    default:
        return false;
    }
}

bool fitsOnALine(const QString &path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

QHash<QString, const ScanResult *> standingByRealPath(const QList<ScanResult> &results, const QString &format)
{
    QHash<QString, const ScanResult *> index;
    for (const ScanResult &result : results) {
        if (result.format != format)
            continue;
        const QString real = QFileInfo(result.path).canonicalFilePath();
        if (!real.isEmpty())
            index.insert(real, &result);
    }
    return index;
}

} // namespace ombrel
