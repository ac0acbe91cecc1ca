/* SPDX-License-Identifier: ISC */
#include "launcher/core/stamp.h"

namespace ombrel {

Stamp Stamp::fromCombined(const QString &recorded)
{
    static const QString mark = QStringLiteral(" wine-registry ");
    const int at = recorded.indexOf(mark);
    if (at < 0)
        return Stamp{recorded, QString()};
    return Stamp{recorded.left(at), recorded.mid(at + mark.size())};
}

} // namespace ombrel
