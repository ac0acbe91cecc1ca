/* SPDX-License-Identifier: ISC */
#include "blocktimer.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <malloc.h>
#include <time.h>
#endif

void BlockTimer::start()
{
    m_started = processorNanoseconds();
}

void BlockTimer::stop(int frames)
{
    const int64_t spent = std::max<int64_t>(0, processorNanoseconds() - m_started);
    m_total += spent;
    m_frames += frames;
    m_blocks.push_back(spent);
}

CheckCost BlockTimer::cost() const
{
    CheckCost cost;
    cost.blocks = int64_t(m_blocks.size());
    if (m_blocks.empty() || m_frames == 0)
        return cost;
    const double audioSeconds = double(m_frames) / kCheckSampleRate;
    cost.realtimeShare = double(m_total) / 1e9 / audioSeconds;
    std::vector<int64_t> sorted = m_blocks;
    std::sort(sorted.begin(), sorted.end());
    cost.medianBlockMicroseconds = double(sorted[sorted.size() / 2]) / 1e3;
    cost.worstBlockMicroseconds = double(sorted.back()) / 1e3;
    return cost;
}

#ifdef _WIN32

int64_t processorNanoseconds()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return int64_t(double(count.QuadPart) * 1e9 / double(frequency.QuadPart));
}

int64_t memoryInUse()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                              sizeof counters))
        return 0;
    return int64_t(counters.PrivateUsage);
}

#else

int64_t processorNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t memoryInUse()
{
    // mallinfo2's counts are size_t: right on 32-bit builds too, past 2 GiB.
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

#endif
