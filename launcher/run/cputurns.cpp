/* SPDX-License-Identifier: ISC */
#include "launcher/run/cputurns.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace ombrel {

CpuTurns::CpuTurns()
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            m_cpus.push_back(cpu);
    }
#endif
}

int CpuTurns::next()
{
    if (m_cpus.size() < 2)
        return -1;
    const int cpu = m_cpus[m_next];
    m_next = (m_next + 1) % m_cpus.size();
    return cpu;
}

} // namespace ombrel
