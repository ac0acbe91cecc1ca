/* SPDX-License-Identifier: ISC */
#include "launcher/files/filestamp.h"

#include "launcher/files/formats.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace ombrel {

namespace {

// A bundle whose format names no files (LV2's scan reads whichever of its
// data files the manifest names): every file in it counts. Bounded, as a
// bundle is the plug-in's.
QStringList everyFile(const QString &bundle)
{
    constexpr int kMostFiles = 4096;
    QStringList files;
    QDirIterator it(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext() && files.size() < kMostFiles)
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

QStringList bundleStampedFiles(const QString &bundle)
{
    const PluginFormat *format = bundleFormatOf(bundle);
    return format && format->stampedFiles ? format->stampedFiles(bundle) : everyFile(bundle);
}

QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (info.isDir()) {
        // A bundle: what its scan reads, each file by name, so that a
        // binary added, removed or changed is a change of the bundle.
        QString stamp = QStringLiteral("bundle");
        for (const QString &file : bundleStampedFiles(path))
            stamp += QLatin1Char(' ') + file.mid(path.size()) + QLatin1Char('=') + fileStamp(file);
        return stamp;
    }
    // What a copy keeps (size, modification time: cp -p, archives) and
    // what it cannot: the status-change time, set by the system whenever
    // the file is written or replaced, and the inode of a new file.
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    return QStringLiteral("%1:%2:%3.%4:%5")
        .arg(qint64(status.st_size))
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(qint64(status.st_ctim.tv_sec))
        .arg(qint64(status.st_ctim.tv_nsec), 9, 10, QLatin1Char('0'))
        .arg(quint64(status.st_ino));
}

QString fileStamp(const QString &path, const QString &standsFor)
{
    // A bundle's stamp holds its binaries' already.
    const QString stamp = fileStamp(path);
    return stamp.isEmpty() || standsFor.isEmpty() || stamp.startsWith(QLatin1String("bundle"))
        ? stamp
        : stamp + QStringLiteral(" bridged=") + fileStamp(standsFor);
}

QString stampBeforeStatus(const QString &stamp)
{
    // "size:mtime:ctime:inode" -> "size:mtime", file by file in a bundle's.
    QStringList parts = stamp.split(QLatin1Char(' '));
    for (QString &part : parts) {
        const int equals = part.indexOf(QLatin1Char('='));
        QStringList fields = part.mid(equals + 1).split(QLatin1Char(':'));
        if (fields.size() == 4)
            part = part.left(equals + 1) + fields.at(0) + QLatin1Char(':') + fields.at(1);
    }
    return parts.join(QLatin1Char(' '));
}

QString scannerIdentity(const QString &scannerPath)
{
    return fileStamp(scannerPath);
}

} // namespace ombrel
