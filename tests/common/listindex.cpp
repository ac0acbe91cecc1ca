/* SPDX-License-Identifier: ISC */
#include "common/listindex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

namespace {

unsigned long long inodeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

QString listIndexFile(const QString &list)
{
    return list + (sizeof(long) >= 8 ? ".index" : ".index32");
}

unsigned long long awaitListIndex(const QString &list, unsigned long long before, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const unsigned long long now = inodeOf(listIndexFile(list));
        if (now != 0 && now != before)
            return now;
        if (clock.elapsed() > ms)
            return 0;
        QThread::msleep(20);
    }
}

bool indexTakenAsItIs(const QString &list)
{
    const unsigned long long before = inodeOf(listIndexFile(list));
    QProcess host;
    host.start(QStringLiteral(LIST_INDEXER_PATH), {list});
    return before != 0 && host.waitForFinished(60000) && host.exitStatus() == QProcess::NormalExit
        && host.exitCode() == 0 && inodeOf(listIndexFile(list)) == before;
}
