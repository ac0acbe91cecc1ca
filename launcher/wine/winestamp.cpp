#include "launcher/wine/winestamp.h"

#include "launcher/wine/wineprefix.h"

#include <QCryptographicHash>
#include <QFile>

namespace ombrel {

namespace {

const QString kMark = QStringLiteral(" wine-registry ");

// Keys Wine's boot writes afresh every time it starts (the devices it
// registers, with their driver dates): no installer's.
bool bootWritten(const QByteArray &keyLine)
{
    return keyLine.startsWith(R"([System\\CurrentControlSet\\Control\\Class\\)")
        || keyLine.startsWith(R"([System\\CurrentControlSet\\Enum\\)");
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
    QCryptographicHash digest(QCryptographicHash::Sha1);
    bool skipping = false;
    for (const QByteArray &line : in.readAll().split('\n')) {
        if (line.startsWith('['))
            skipping = bootWritten(line);
        if (skipping || line.startsWith("#time="))
            continue;
        digest.addData(line.startsWith('[') ? line.left(line.lastIndexOf(']') + 1) : line);
        digest.addData(QByteArray(1, '\n'));
    }
    return QString::fromLatin1(digest.result().toHex().left(16));
}

QString registryStamp()
{
    QString prefix = userWinePrefix();
    if (prefix.isEmpty())
        prefix = pristineWinePrefix();
    QString stamp;
    for (const char *name : {"system.reg", "user.reg", "userdef.reg"})
        stamp += registryDigest(QFile::encodeName(prefix) + '/' + name) + QLatin1Char('/');
    return stamp;
}

} // namespace

QString withWineStamp(const QString &fileStamp)
{
    // Once per run: a registry written back during the run stands for
    // the next one.
    static const QString registry = registryStamp();
    return fileStamp.isEmpty() ? fileStamp : fileStamp + kMark + registry;
}

bool hasWineStamp(const QString &stamp)
{
    return stamp.contains(kMark);
}

QString withoutWineStamp(const QString &stamp)
{
    return stamp.section(kMark, 0, 0);
}

} // namespace ombrel
