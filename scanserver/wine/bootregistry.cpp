/* SPDX-License-Identifier: ISC */
#include "scanserver/wine/bootregistry.h"

#include <cstring>

namespace {

// Key paths as system.reg spells them (backslashes doubled), lower case:
// registry keys are compared regardless of case. All lie below this one.
constexpr char kControlSet[] = "system\\\\currentcontrolset\\\\";
struct Change
{
    const char *key;  // below kControlSet
    bool onDemand;    // its "Start" set to 3 where it is 2
    bool withSubkeys; // else left out, with its subkeys
};
constexpr Change kChanges[] = {
    {"services\\\\eventlog", true, false},
    {"services\\\\plugplay", true, false},
    {"enum\\\\root\\\\wine\\\\winebus", false, true},
    {"enum\\\\root\\\\wine\\\\wineusb", false, true},
};
constexpr char kAutoStart[] = "\n\"Start\"=dword:00000002\n";

// What the boot runs besides: Wine's own desktop menu builder, which the
// scan's Wine never runs (WINEDLLOVERRIDES turns it off): starting it only
// to fail is a Wine process start in every boot. The key lower case, the
// value as Wine writes it; one the user changed stays.
constexpr char kRunServices[] = "software\\\\microsoft\\\\windows\\\\currentversion\\\\runservices]";
constexpr char kMenuBuilder[] = "\n\"winemenubuilder\"=\"C:\\\\windows\\\\system32\\\\winemenubuilder.exe -a -r\"\n";

// Where the next section after `from` starts (a line that opens with '['),
// or `end`. memchr, not QByteArray::indexOf: this runs over every byte of
// a 3 MB file before every boot.
const char *nextSection(const char *from, const char *end)
{
    while (const void *line = std::memchr(from, '\n', size_t(end - from))) {
        from = static_cast<const char *>(line) + 1;
        if (from < end && *from == '[')
            return from;
    }
    return end;
}

// The change for the section whose header (after its '[') starts at `key`
// and ends before `end`; null for none. Most sections are not below
// kControlSet and are told so by their first two letters.
const Change *changeFor(const char *key, const char *end)
{
    constexpr qsizetype kLength = sizeof kControlSet - 1;
    if ((key[0] | 0x20) != 's' || end - key < kLength + 2 || (key[1] | 0x20) != 'y'
        || qstrnicmp(key, kControlSet, uint(kLength)) != 0)
        return nullptr;
    key += kLength;
    for (const Change &change : kChanges) {
        const qsizetype length = qsizetype(qstrlen(change.key));
        if (end - key <= length + 1 || qstrnicmp(key, change.key, uint(length)) != 0)
            continue;
        if (key[length] == ']' || (change.withSubkeys && key[length] == '\\' && key[length + 1] == '\\'))
            return &change;
    }
    return nullptr;
}

// Whether the section whose header (after its '[') starts at `key` and
// ends before `end` is RunServices'.
bool isRunServices(const char *key, const char *end)
{
    constexpr qsizetype kLength = sizeof kRunServices - 1;
    return (key[0] | 0x20) == 's' && end - key > kLength && qstrnicmp(key, kRunServices, uint(kLength)) == 0;
}

} // namespace

QByteArray bootRegistry(const QByteArray &systemRegistry)
{
    QByteArray out;
    out.reserve(systemRegistry.size());
    const char *const data = systemRegistry.constData();
    const char *const fileEnd = data + systemRegistry.size();
    const char *kept = data; // the text up to here is in `out` or left out
    // Only each section's header is looked at, and what lies between two
    // changes is copied in one piece.
    for (const char *at = *data == '[' ? data : nextSection(data, fileEnd); at < fileEnd;) {
        const char *const end = nextSection(at, fileEnd);
        const Change *const change = changeFor(at + 1, end);
        const bool runServices = !change && isRunServices(at + 1, end);
        if (change || runServices) {
            out.append(kept, at - kept);
            kept = end;
        }
        if (change && change->onDemand) {
            QByteArray section(at, int(end - at));
            const int start = section.indexOf(kAutoStart);
            if (start >= 0)
                section.data()[start + int(sizeof kAutoStart) - 3] = '3';
            out += section;
        }
        if (runServices) {
            QByteArray section(at, int(end - at));
            const int start = section.indexOf(kMenuBuilder);
            if (start >= 0)
                section.remove(start + 1, int(sizeof kMenuBuilder) - 2);
            out += section;
        }
        at = end;
    }
    out.append(kept, fileEnd - kept);
    return out;
}
