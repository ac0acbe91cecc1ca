/* SPDX-License-Identifier: ISC */
#include "scanserver/wine/wineroute.h"

#include "scanserver/wine/wineview.h"

namespace {

// Wine outside the sandbox would reach the user's prefix and wineserver.
const char kOnlyInTheSandbox[] = "Windows plug-ins are scanned only in the sandbox";

} // namespace

WineRoute::WineRoute(bool inSandbox, const QByteArray &storeBase, const SyscallFilter &filter)
    : m_inSandbox(inSandbox)
    , m_storeBase(storeBase)
    , m_filter(filter)
{
}

QByteArray WineRoute::bootAhead(const ScanJob &boot)
{
    // Booted outside any time limit, in the scan's own process; the scan
    // then runs there, and the server ends with it.
    const QByteArray problem = m_inSandbox ? m_standby.boot(boot, m_storeBase, m_filter) : kOnlyInTheSandbox;
    return problem.isEmpty() ? problem : "Wine could not be booted ahead: " + problem;
}

bool WineRoute::runBootedAhead(const ScanJob &job, const Reaper &reaper, int requests, int reply, int childSignals)
{
    return m_standby.run(job, m_storeBase, reaper, m_filter, requests, reply, childSignals);
}

QByteArray WineRoute::prepare(const ScanJob &job)
{
    if (!m_inSandbox)
        return kOnlyInTheSandbox;
    // Where the launcher asks Wine to be kept, the session kept warm,
    // started now where none runs; otherwise, or where none can be had,
    // the private prefix's registry copied afresh for a Wine that boots
    // and ends with the scan.
    if (m_session.running())
        return QByteArray();
    if (job.scan.keepSession && !m_session.failed()
        && m_session.start(job.scan.command, job.taskLimit, m_filter).isEmpty())
        return QByteArray();
    return refreshWineView();
}

EnvironmentVariables WineRoute::scanEnvironment() const
{
    // A scan in the kept session finds its wineserver by its TMPDIR.
    if (m_session.running())
        return {{QByteArrayLiteral("TMPDIR"), WineSession::tmpFolder()}};
    return {};
}
