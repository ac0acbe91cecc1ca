#include "launcher/wine/winestamp.h"

#include "launcher/wine/wineprefix.h"

#include <QFile>

#include <sys/stat.h>

namespace ombrel {

namespace {

const QString kMark = QStringLiteral(" wine-registry ");

QString registryStamp()
{
    QString prefix = userWinePrefix();
    if (prefix.isEmpty())
        prefix = pristineWinePrefix();
    // Size, modification time and inode: a wineserver writes a new file
    // and renames it over the old one.
    QString stamp;
    for (const char *name : {"system.reg", "user.reg", "userdef.reg"}) {
        struct stat status = {};
        const QByteArray file = QFile::encodeName(prefix) + '/' + name;
        if (::stat(file.constData(), &status) == 0)
            stamp += QStringLiteral("%1:%2.%3:%4/")
                         .arg(qint64(status.st_size))
                         .arg(qint64(status.st_mtim.tv_sec))
                         .arg(qint64(status.st_mtim.tv_nsec))
                         .arg(quint64(status.st_ino));
        else
            stamp += QStringLiteral("-/");
    }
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
