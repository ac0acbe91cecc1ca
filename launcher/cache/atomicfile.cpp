/* SPDX-License-Identifier: ISC */
#include "launcher/cache/atomicfile.h"

#include "launcher/core/systemerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// Writes `contents` to a new temporary file beside `target` (its name in
// *temporary), checking every write, flushed to the disk when `flush`.
// False, with no file left and *error the system's reason, on a failure.
bool writeBeside(const QByteArray &target, const QByteArray &contents, bool flush, QByteArray *temporary,
                 QString *error)
{
    *temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary->data(), O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    for (qint64 done = 0; ok && done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            ok = false;
    }
    ok = ok && (!flush || ::fsync(fd) == 0);
    const int reason = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        *error = systemError(errno != 0 ? errno : reason);
        ::unlink(temporary->constData());
    }
    return ok;
}

} // namespace

bool replaceFileContents(const QString &file, const QByteArray &contents, QString *error)
{
    const QByteArray target = QFile::encodeName(file);
    QByteArray temporary;
    if (!writeBeside(target, contents, true, &temporary, error))
        return false;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        *error = systemError(errno);
        ::unlink(temporary.constData());
        return false;
    }
    // The rename is the folder's change: flushed too, so that after a power
    // cut the file is the new one or the old one, never an empty one.
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool canReplaceFile(const QString &file, const QByteArray &contents, QString *error)
{
    QByteArray temporary;
    if (!writeBeside(QFile::encodeName(file), contents, false, &temporary, error))
        return false;
    ::unlink(temporary.constData());
    return true;
}

namespace {

FileRead readWhole(const QString &file, bool onlyRegular, QByteArray *contents, QString *error)
{
    contents->clear();
    int fd = -1;
    // Opening a FIFO waits for a writer; without it, only the read would.
    const int flags = O_RDONLY | O_CLOEXEC | (onlyRegular ? O_NONBLOCK : 0);
    do {
        fd = ::open(QFile::encodeName(file).constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // As before: a folder on the way that is a file means no file.
        if (errno == ENOENT || errno == ENOTDIR)
            return FileRead::Missing;
        *error = systemError(errno);
        return FileRead::Failed;
    }
    // Read straight into the array, sized by the file's size (8 MiB for
    // 10,000 plug-ins: no second copy).
    struct stat status = {};
    const bool known = ::fstat(fd, &status) == 0;
    if (onlyRegular && (!known || !S_ISREG(status.st_mode))) {
        *error = known ? QStringLiteral("not a file") : systemError(errno);
        ::close(fd);
        return FileRead::Failed;
    }
    const qint64 expected = known ? qint64(status.st_size) : 0;
    constexpr int kLargest = std::numeric_limits<int>::max() / 2;
    contents->resize(int(qBound(qint64(4096), expected + 1, qint64(kLargest))));
    int used = 0;
    for (;;) {
        if (used == contents->size()) {
            if (used >= kLargest) {
                *error = QStringLiteral("it is larger than %1 bytes").arg(kLargest);
                ::close(fd);
                contents->clear();
                return FileRead::Failed;
            }
            contents->resize(qMin(used * 2, kLargest));
        }
        const ssize_t n = ::read(fd, contents->data() + used, size_t(contents->size() - used));
        if (n > 0) {
            used += int(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            *error = systemError(errno);
            ::close(fd);
            contents->clear();
            return FileRead::Failed;
        }
    }
    contents->resize(used);
    ::close(fd);
    return FileRead::Read;
}

} // namespace

FileRead readWholeFile(const QString &file, QByteArray *contents, QString *error)
{
    return readWhole(file, false, contents, error);
}

FileRead readRegularFile(const QString &file, QByteArray *contents, QString *error)
{
    return readWhole(file, true, contents, error);
}

} // namespace ombrel
