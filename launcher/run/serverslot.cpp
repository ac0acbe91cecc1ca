#include "launcher/run/serverslot.h"

#include "launcher/run/serverjobslot.h"
#include "launcher/run/serverstandby.h"

namespace ombrel {

ServerSlotFactory::ServerSlotFactory(ServerSlotSettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.sandboxed)
        m_settings.sandboxArguments = sandboxArguments(m_settings.sandbox);
    // Not where Wine is kept (a kept Wine is warm already) nor where
    // Windows files cannot be scanned at all.
    if (m_settings.sandboxed && !m_settings.keepWine && m_settings.windowsScans > 0
        && !m_settings.sandbox.winePrefix.isEmpty())
        m_standbys = std::make_unique<WineStandbys>(
            [this](const ScanRequest &sample) -> std::unique_ptr<StandbySlot> {
                return std::make_unique<ServerStandby>(m_settings, m_stores, sample, m_cpus.next());
            },
            m_settings.windowsScans, m_settings.standbys, m_settings.wineNote);
    // The first ones boot now, before any job slot's sandbox: the run's
    // first Windows scans take them too (a job slot booting Wine itself
    // would start its own sandbox and server for it, and boot no sooner).
    if (m_standbys)
        m_standbys->keepReady(m_settings.windowsSample);
}

ServerSlotFactory::~ServerSlotFactory() = default;

std::unique_ptr<ScanSlot> ServerSlotFactory::makeSlot()
{
    // Where Wine is kept, each job slot's sandbox holds a Wine session:
    // it runs on a processor of its own as a standby's does.
    const bool holdsWine = m_settings.keepWine && m_settings.sandboxed && m_settings.windowsScans > 0;
    return std::make_unique<ServerJobSlot>(m_settings, m_stores, m_standbys.get(), holdsWine ? m_cpus.next() : -1);
}

} // namespace ombrel
