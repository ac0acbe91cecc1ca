/* SPDX-License-Identifier: ISC */
#pragma once

// The barrier every function of the C interface keeps: no C++ exception
// crosses it, and each failure leaves its message for
// ombrel_scan_error_message().

#include "embed/lasterror.h"
#include "ombrel/ombrelscan.h"

#include <QString>

#include <new>

namespace ombrel {

inline int fail(int code, const char *function, const QString &why)
{
    setLastError(QLatin1String(function) + QStringLiteral(": ") + why);
    return code;
}

template <typename Body> int guarded(const char *function, Body &&body) noexcept
{
    try {
        clearLastError();
        return body();
    } catch (const std::bad_alloc &) {
        return fail(OMBREL_SCAN_E_NO_MEMORY, function, QStringLiteral("out of memory"));
    } catch (...) {
        return fail(OMBREL_SCAN_E_INTERNAL, function, QStringLiteral("failed inside the library"));
    }
}

} // namespace ombrel
