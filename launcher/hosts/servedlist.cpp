#include "launcher/hosts/servedlist.h"

#include "launcher/cache/scancache.h"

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

QList<ScanResult> ServedList::standing(const QStringList &formats) const
{
    QList<ScanResult> results;
    for (const auto &recorded : m_cache->recorded()) {
        ScanResult result;
        if (formats.contains(recorded.second) && m_cache->lookupStanding(recorded.first, recorded.second, &result))
            results << result;
    }
    return results;
}

} // namespace ombrel
