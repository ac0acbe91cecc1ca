#include "launcher/run/serverslot.h"

#include "launcher/run/serverjobslot.h"
#include "launcher/run/serverstandby.h"

namespace ombrel {

ServerSlotFactory::ServerSlotFactory(ServerSlotSettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.sandboxed)
        m_settings.sandboxArguments = sandboxArguments(m_settings.sandbox);
    // Not where what boots is kept (it is warm already) nor where the
    // route's scans cannot run at all.
    if (m_settings.sandboxed && !m_settings.keepBooted && m_settings.bootAheadScans > 0
        && m_settings.sandbox.shares.contains(m_settings.bootAheadSample.routeName()))
        m_standbys = std::make_unique<Standbys>(
            [this](const ScanRequest &sample) -> std::unique_ptr<StandbySlot> {
                return std::make_unique<ServerStandby>(m_settings, m_stores, sample, m_cpus.next());
            },
            m_settings.bootAheadScans, m_settings.standbys, m_settings.bootNote);
    // The first ones boot now, before any job slot's sandbox: the run's
    // first such scans take them too (a job slot booting for one itself
    // would start its own sandbox and server for it, and boot no sooner).
    if (m_standbys)
        m_standbys->keepReady(m_settings.bootAheadSample);
}

ServerSlotFactory::~ServerSlotFactory() = default;

std::unique_ptr<ScanSlot> ServerSlotFactory::makeSlot()
{
    // Where what boots is kept, each job slot's sandbox holds a session of
    // it: it runs on a processor of its own as a standby's does.
    const bool holdsSession = m_settings.keepBooted && m_settings.sandboxed && m_settings.bootAheadScans > 0;
    return std::make_unique<ServerJobSlot>(m_settings, m_stores, m_standbys.get(), holdsSession ? m_cpus.next() : -1);
}

} // namespace ombrel
