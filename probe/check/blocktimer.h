/* SPDX-License-Identifier: ISC */
// What processing costs: each block timed by the processor time of the
// whole process (a plug-in's own worker threads count), summed over the
// audio it processed.
#pragma once

#include "checkresult.h"

#include <cstdint>
#include <vector>

class BlockTimer
{
public:
    void start();
    // Ends the block started last, of `frames` frames at kCheckSampleRate.
    void stop(int frames);
    CheckCost cost() const;

private:
    int64_t m_started = 0;
    int64_t m_total = 0; // nanoseconds
    int64_t m_frames = 0;
    std::vector<int64_t> m_blocks;
};

// The process's processor time in nanoseconds (Windows: its wall-clock
// time, the one clock there fine enough for a block).
int64_t processorNanoseconds();

// Bytes the process's allocator hands out now (glibc's count of allocated
// bytes, which a leak raises whether or not it touches them; Windows: the
// private bytes). Compared with itself only.
int64_t memoryInUse();
