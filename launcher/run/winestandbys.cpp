#include "launcher/run/winestandbys.h"

#include <QTimer>

namespace ombrel {

WineStandbys::WineStandbys(Maker maker, int windowsScans, int most, std::function<void(const QString &)> told)
    : m_maker(std::move(maker))
    , m_left(windowsScans)
    , m_most(qMax(1, most))
    , m_told(std::move(told))
{
}

WineStandbys::~WineStandbys() = default;

void WineStandbys::keepReady(const ScanRequest &sample)
{
    while (!off() && int(m_standbys.size()) < qMin(m_left, m_most)) {
        std::unique_ptr<StandbySlot> standby = m_maker(sample);
        StandbySlot *raw = standby.get();
        raw->onBooted = [this](const QString &failure) {
            if (!failure.isEmpty())
                failed(failure);
        };
        m_standbys.push_back(std::move(standby));
    }
}

std::unique_ptr<StandbySlot> WineStandbys::take(const ScanRequest &request)
{
    if (off())
        return nullptr;
    if (m_standbys.empty()) {
        // More Windows scans than the run was planned with: one started now
        // would boot no sooner than the scan boots Wine itself.
        m_left = qMax(0, m_left - 1);
        keepReady(request);
        return nullptr;
    }
    // A booted one first, else the one that started booting first.
    auto chosen = m_standbys.begin();
    for (auto it = m_standbys.begin(); it != m_standbys.end(); ++it) {
        if ((*it)->booted()) {
            chosen = it;
            break;
        }
    }
    std::unique_ptr<StandbySlot> standby = std::move(*chosen);
    m_standbys.erase(chosen);
    standby->onBooted = nullptr;
    m_left = qMax(0, m_left - 1);
    keepReady(request); // the next ones boot while this one scans
    return standby;
}

void WineStandbys::failed(const QString &cause)
{
    if (off())
        return;
    m_failure = cause;
    if (m_told)
        m_told(QStringLiteral("%1; Windows scans boot Wine themselves from now on").arg(cause));
    // Called from a standby's own handler: ended once that has returned.
    for (auto &standby : m_standbys)
        m_ended.push_back(std::move(standby));
    m_standbys.clear();
    QTimer::singleShot(0, &m_context, [this] { m_ended.clear(); });
}

} // namespace ombrel
