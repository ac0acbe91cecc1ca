/* SPDX-License-Identifier: ISC */
// The processor's float mode around a plug-in's calls: flush-to-zero and
// denormals-are-zero off, so that subnormals it makes are seen and cost
// what they cost; whatever the plug-in sets is undone after the call.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>

class FloatModeGuard
{
public:
    FloatModeGuard()
        : m_saved(_mm_getcsr())
    {
        _mm_setcsr(m_saved & ~(kFlushToZero | kDenormalsAreZero));
    }
    ~FloatModeGuard() { _mm_setcsr(m_saved); }
    FloatModeGuard(const FloatModeGuard &) = delete;
    FloatModeGuard &operator=(const FloatModeGuard &) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned m_saved;
};
#else
// x87 (i386 without SSE): no such mode to undo. Not trivial, so that a
// guard held for its scope is no unused variable.
class FloatModeGuard
{
public:
    FloatModeGuard() { }
    ~FloatModeGuard() { }
};
#endif
