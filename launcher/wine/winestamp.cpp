/* SPDX-License-Identifier: ISC */
#include "launcher/wine/winestamp.h"

#include "launcher/core/digest64.h"
#include "launcher/wine/wineprefix.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ombrel {

namespace {

// The files of a prefix's registry, in the order their digests are joined.
const char *const kRegistryFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// The key at the start of a key line and every key below it.
bool keyOrBelow(const QByteArray &keyLine, const char *key)
{
    const int size = int(std::strlen(key));
    return keyLine.size() > size + 1 && keyLine.at(0) == '[' && std::memcmp(keyLine.constData() + 1, key, size) == 0
        && (keyLine.at(size + 1) == ']' || keyLine.mid(size + 1).startsWith(R"(\\)"));
}

// Keys Wine's boot writes afresh every time it starts (the devices it
// registers, with their driver dates; the network cards it finds, whose
// key a new prefix's first boot leaves empty and its second removes): no
// installer's.
bool bootWritten(const QByteArray &keyLine)
{
    return keyLine.startsWith(R"([System\\CurrentControlSet\\Control\\Class\\)")
        || keyLine.startsWith(R"([System\\CurrentControlSet\\Enum\\)")
        || keyOrBelow(keyLine, R"(Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards)");
}

// A digest of a registry file's keys and values, without what changes
// each time Wine runs at all: each key's time (on its line and in its
// "#time=" line) and the keys its boot writes. Every save of the user's
// own Wine rewrites those, and a stamp that followed them would scan
// every Windows plug-in again after any Windows program ran.
QString registryDigest(const QByteArray &file)
{
    QFile in(QFile::decodeName(file));
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("-");
    const QByteArray contents = in.readAll();
    QByteArray kept;
    kept.reserve(contents.size());
    bool skipping = false;
    for (int at = 0; at < contents.size();) {
        int end = contents.indexOf('\n', at);
        if (end < 0)
            end = contents.size();
        const char *line = contents.constData() + at;
        const int size = end - at;
        at = end + 1;
        if (line[0] == '[')
            skipping = bootWritten(QByteArray::fromRawData(line, size));
        if (skipping || (size >= 6 && std::memcmp(line, "#time=", 6) == 0))
            continue;
        int keep = size;
        if (line[0] == '[') {
            while (keep > 0 && line[keep - 1] != ']')
                --keep;
        }
        kept.append(line, keep).append('\n');
    }
    return QStringLiteral("%1").arg(digest64(kept.constData(), size_t(kept.size())), 16, 16, QLatin1Char('0'));
}

} // namespace

QString wineRegistryPrefix()
{
    const QString prefix = userWinePrefix();
    return prefix.isEmpty() ? pristineWinePrefix() : prefix;
}

bool isWineRegistryFile(const QString &name)
{
    return std::any_of(std::begin(kRegistryFiles), std::end(kRegistryFiles),
                       [&name](const char *file) { return name == QLatin1String(file); });
}

QString wineRegistryStamp()
{
    const QByteArray prefix = QFile::encodeName(wineRegistryPrefix());
    QString stamp;
    for (const char *name : kRegistryFiles)
        stamp += registryDigest(prefix + '/' + name) + QLatin1Char('/');
    return stamp;
}

} // namespace ombrel
