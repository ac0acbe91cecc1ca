/* SPDX-License-Identifier: ISC */
#pragma once

#include <cstddef>
#include <vector>

namespace ombrel {

// The processors this process may run on (its affinity, as a user's
// `taskset` or a cgroup left it), handed out in turn. A Windows scan's
// Wine is a wineserver and the few processes it serves, each waiting on
// the server's answer to every request (thousands per boot): kept on one
// processor they hand over to each other without waking another one,
// which costs a fifth of their processor time and more of their wall
// time; the standbys, each on one, spread over all of them.
class CpuTurns
{
public:
    CpuTurns(); // reads this process's affinity

    // The next processor, in turn; -1 where there is nothing to choose
    // (one processor, or the affinity cannot be read).
    int next();

private:
    std::vector<int> m_cpus;
    std::size_t m_next = 0;
};

} // namespace ombrel
