/* SPDX-License-Identifier: ISC */
#include "launcher/run/standbys.h"

#include <QTimer>

namespace ombrel {

Standbys::Standbys(Maker maker, const ScanRequest &sample, int bootAheadScans, int most,
                   std::function<void(const QString &)> told)
    : m_maker(std::move(maker))
    , m_sample(sample)
    , m_left(bootAheadScans)
    , m_most(qMax(1, most))
    , m_told(std::move(told))
{
}

Standbys::~Standbys() = default;

void Standbys::keepReady()
{
    while (!off() && int(m_standbys.size()) < qMin(m_left, m_most)) {
        std::unique_ptr<StandbySlot> standby = m_maker(m_sample);
        StandbySlot *raw = standby.get();
        raw->onBooted = [this](const QString &failure) {
            if (!failure.isEmpty())
                failed(failure);
        };
        m_standbys.push_back(std::move(standby));
    }
}

std::unique_ptr<StandbySlot> Standbys::take()
{
    if (off())
        return nullptr;
    if (m_standbys.empty()) {
        // More such scans than the run was planned with: one started now
        // would boot no sooner than the scan boots for itself.
        m_left = qMax(0, m_left - 1);
        keepReady();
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
    keepReady(); // the next ones boot while this one scans
    return standby;
}

void Standbys::failed(const QString &cause)
{
    if (off())
        return;
    m_failure = cause;
    if (m_told)
        m_told(cause);
    // Called from a standby's own handler: ended once that has returned.
    for (auto &standby : m_standbys)
        m_ended.push_back(std::move(standby));
    m_standbys.clear();
    QTimer::singleShot(0, &m_context, [this] { m_ended.clear(); });
}

} // namespace ombrel
