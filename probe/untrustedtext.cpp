#include "untrustedtext.h"

#include <cstring>

QString untrustedText(const char *bytes, size_t bound, TextEncoding encoding)
{
    if (!bytes)
        return QString();
    const int size = int(strnlen(bytes, bound));
    return encoding == TextEncoding::Latin1 ? QString::fromLatin1(bytes, size) : QString::fromUtf8(bytes, size);
}
