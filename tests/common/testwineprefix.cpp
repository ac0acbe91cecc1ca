/* SPDX-License-Identifier: ISC */
#include "common/testwineprefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString lockedTestWinePrefix(QString *error)
{
    // Per user: Wine makes no prefix in a folder of another user's.
    const QString prefix = QStringLiteral(WINE_TEST_PREFIXES "/prefix-%1").arg(::getuid());
    if (!QDir().mkpath(prefix)) {
        *error = QStringLiteral("cannot make %1").arg(prefix);
        return QString();
    }
    // Held, never closed: the lock ends with the process, however it ends.
    static int lock = -1;
    if (lock < 0) {
        const QByteArray file = QFile::encodeName(prefix + QStringLiteral(".lock"));
        lock = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        int locked = -1;
        while (lock >= 0 && (locked = ::flock(lock, LOCK_EX)) != 0 && errno == EINTR) { }
        if (lock < 0 || locked != 0) {
            *error = QStringLiteral("cannot lock %1 (%2)")
                         .arg(QFile::decodeName(file), QString::fromLocal8Bit(std::strerror(errno)));
            return QString();
        }
    }
    return prefix;
}

bool runUserWine(const QString &prefix)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    QProcess boot;
    boot.setProcessEnvironment(environment);
    boot.start(QStringLiteral("/usr/lib/wine/wine64"), {QStringLiteral("wineboot"), QStringLiteral("-i")});
    if (!boot.waitForFinished(180000))
        return false;
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral("/usr/lib/wine/wineserver"), {QStringLiteral("-w")});
    return server.waitForFinished(60000);
}
