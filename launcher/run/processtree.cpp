/* SPDX-License-Identifier: ISC */
#include "launcher/run/processtree.h"

#include "launcher/run/childprocess.h"

#include "contract/processstat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace ombrel {

namespace {

// `pid` and its descendants, as /proc shows them now.
QList<qint64> tree(qint64 pid)
{
    QList<qint64> pids{pid};
    for (int i = 0; i < pids.size() && pids.size() < 4096; ++i) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pids.at(i));
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                const qint64 id = child.trimmed().toLongLong();
                if (id > 0 && !pids.contains(id))
                    pids << id;
            }
        }
    }
    return pids;
}

} // namespace

void killProcessTree(ChildProcess &process)
{
    const QList<qint64> pids = process.state() == QProcess::NotRunning ? QList<qint64>() : tree(process.processId());
    process.killGroup();
    process.waitForFinished(-1);
    QElapsedTimer waited;
    waited.start();
    for (const qint64 pid : pids) {
        while (!readProcessStat(pid_t(pid)).ended() && waited.elapsed() < 3000)
            QThread::msleep(2);
    }
}

} // namespace ombrel
