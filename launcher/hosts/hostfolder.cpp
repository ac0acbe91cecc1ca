/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/hostfolder.h"

#include "launcher/core/systemerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ombrel {

QString whyNotWritable(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT ? QString() : QStringLiteral("cannot be read (%1)").arg(systemError(errno));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("is a link to %1").arg(QFileInfo(folder).symLinkTarget());
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("is not a folder");
    if (::access(name.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("is not writable (%1)").arg(systemError(errno));
    return QString();
}

bool makeHostFolder(const QString &folder, unsigned mode, QString *error)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeHostFolder(parent, 0755, error))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), mode) != 0 && errno != EEXIST) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

qint64 freeBytes(const QString &folder)
{
    // A folder not made yet takes its room from the nearest one that is.
    QString existing = folder;
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    struct statvfs status = {};
    if (::statvfs(QFile::encodeName(existing).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

bool writeHostFile(const QString &file, const QByteArray &contents, qint64 modified, QString *error)
{
    const QFileInfo info(file);
    // Hidden, so that nothing that lists the folder takes it for an entry.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    int reason = 0; // the first failure's
    const auto check = [&reason](bool done) {
        if (!done && reason == 0)
            reason = errno;
        return done;
    };
    bool ok = check(::fchmod(fd, 0644) == 0);
    for (qint64 done = 0; ok && done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            if (n == 0)
                errno = EIO; // no progress, and no reason given
            ok = check(false);
        }
    }
    // The data reaches the disk before the name does: after a power cut
    // the host finds the old file or the new one, never an empty one.
    ok = ok && check(::fdatasync(fd) == 0);
    const struct timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
    ok = ok && check(::futimens(fd, times) == 0);
    ok = check(::close(fd) == 0) && ok;
    ok = ok && check(::rename(temporary.constData(), QFile::encodeName(file).constData()) == 0);
    if (!ok) {
        *error = systemError(reason);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool removeHostFile(const QString &file, QString *error)
{
    if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

} // namespace ombrel
