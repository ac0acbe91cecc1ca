#include "bootregistry.h"

namespace {

// Key paths as system.reg spells them (backslashes doubled), lower case:
// registry keys are compared regardless of case.
constexpr const char *kOnDemand[] = {
    "system\\\\currentcontrolset\\\\services\\\\eventlog",
    "system\\\\currentcontrolset\\\\services\\\\plugplay",
};
constexpr const char *kNotBooted[] = {
    "system\\\\currentcontrolset\\\\enum\\\\root\\\\wine\\\\winebus",
    "system\\\\currentcontrolset\\\\enum\\\\root\\\\wine\\\\wineusb",
};
constexpr char kAutoStart[] = "\n\"Start\"=dword:00000002\n";

// Whether the section at `key` (its header, after its '[', up to `end`)
// is `path` or, when `below`, a key under it.
bool names(const char *key, const char *end, const char *path, bool below)
{
    const qsizetype length = qsizetype(qstrlen(path));
    if (end - key <= length + 2 || qstrnicmp(key, path, uint(length)) != 0)
        return false;
    return key[length] == ']' || (below && key[length] == '\\' && key[length + 1] == '\\');
}

} // namespace

QByteArray bootRegistry(const QByteArray &systemRegistry)
{
    QByteArray out;
    out.reserve(systemRegistry.size());
    const char *const data = systemRegistry.constData();
    const qsizetype size = systemRegistry.size();
    qsizetype kept = 0; // the text up to here is in `out` or left out
    // A section starts at a line that opens with '['; only its header is
    // looked at, and what lies between two changes is copied in one piece.
    qsizetype at = systemRegistry.startsWith('[') ? 0 : systemRegistry.indexOf("\n[");
    if (at > 0)
        ++at;
    while (at >= 0 && at < size) {
        qsizetype end = systemRegistry.indexOf("\n[", at);
        end = end < 0 ? size : end + 1;
        const char *key = data + at + 1;
        bool drop = false;
        for (const char *path : kNotBooted)
            drop = drop || names(key, data + end, path, true);
        bool demand = false;
        for (const char *path : kOnDemand)
            demand = demand || names(key, data + end, path, false);
        if (drop || demand) {
            out.append(data + kept, at - kept);
            kept = end;
        }
        if (demand) {
            QByteArray section(data + at, end - at);
            const qsizetype start = section.indexOf(kAutoStart);
            if (start >= 0)
                section[start + qsizetype(sizeof kAutoStart) - 3] = '3';
            out += section;
        }
        at = end;
    }
    out.append(data + kept, size - kept);
    return out;
}
