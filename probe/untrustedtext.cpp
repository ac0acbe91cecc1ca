/* SPDX-License-Identifier: ISC */
#include "untrustedtext.h"

#include <cstring>

QString untrustedText(const char *bytes, size_t bound)
{
    if (!bytes)
        return QString();
    return QString::fromUtf8(bytes, int(strnlen(bytes, bound)));
}
