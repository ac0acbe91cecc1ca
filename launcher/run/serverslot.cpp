/* SPDX-License-Identifier: ISC */
#include "launcher/run/serverslot.h"

#include "launcher/run/serverjobslot.h"
#include "launcher/run/serverstandby.h"

#include <algorithm>

namespace ombrel {

ServerSlotFactory::ServerSlotFactory(ServerSlotSettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.sandboxed)
        m_settings.sandboxArguments = sandboxArguments(m_settings.sandbox);
    // Not where what boots is kept (it is warm already) nor where the
    // route's scans cannot run at all.
    const auto maker = [this](const ScanRequest &sample) -> std::unique_ptr<StandbySlot> {
        return std::make_unique<ServerStandby>(m_settings, m_stores, sample, m_cpus.next());
    };
    for (const ServerSlotSettings::BootAhead &route : m_settings.bootAhead) {
        if (m_settings.sandboxed && !m_settings.keepBooted && route.scans > 0
            && m_settings.sandbox.shares.contains(route.sample.routeName()))
            m_standbys.push_back(
                std::make_unique<Standbys>(maker, route.sample, route.scans, m_settings.standbys, route.note));
    }
    // The first ones boot now, before any job slot's sandbox: the run's
    // first such scans take them too (a job slot booting for one itself
    // would start its own sandbox and server for it, and boot no sooner).
    for (const std::unique_ptr<Standbys> &standbys : m_standbys)
        standbys->keepReady();
}

ServerSlotFactory::~ServerSlotFactory() = default;

std::unique_ptr<ScanSlot> ServerSlotFactory::makeSlot()
{
    // Where what boots is kept, each job slot's sandbox holds a session of
    // it: it runs on a processor of its own as a standby's does.
    const bool holdsSession = m_settings.keepBooted && m_settings.sandboxed
        && std::any_of(m_settings.bootAhead.begin(), m_settings.bootAhead.end(),
                       [](const ServerSlotSettings::BootAhead &route) { return route.scans > 0; });
    std::vector<Standbys *> standbys;
    for (const std::unique_ptr<Standbys> &route : m_standbys)
        standbys.push_back(route.get());
    return std::make_unique<ServerJobSlot>(m_settings, m_stores, std::move(standbys),
                                           holdsSession ? m_cpus.next() : -1);
}

} // namespace ombrel
