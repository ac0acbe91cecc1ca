#include "launcher/core/stamp.h"

namespace ombrel {

namespace {

// A file's stamp holds no such word: sizes, times, inodes, and paths
// inside a bundle after a space and a slash.
const QString kRegistryMark = QStringLiteral(" wine-registry ");

} // namespace

QString Stamp::text() const
{
    return registry.isEmpty() || file.isEmpty() ? file : file + kRegistryMark + registry;
}

Stamp Stamp::fromText(const QString &recorded)
{
    const int at = recorded.indexOf(kRegistryMark);
    if (at < 0)
        return Stamp{recorded, QString()};
    return Stamp{recorded.left(at), recorded.mid(at + kRegistryMark.size())};
}

} // namespace ombrel
