/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/hostlist.h"

#include "launcher/cache/atomicfile.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace ombrel {

bool HostList::contains(const QString &path) const
{
    return lines.contains(QFile::encodeName(path));
}

bool readHostList(const QString &file, HostList *list, QString *error)
{
    *list = HostList();
    // Anything but a file (a FIFO would block the read for good) is no
    // list to change.
    struct stat status = {};
    if (::lstat(QFile::encodeName(file).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        *error = QStringLiteral("not a file");
        return false;
    }
    switch (readWholeFile(file, &list->contents, error)) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        return false;
    case FileRead::Read:
        break;
    }
    list->lines = list->contents.split('\n');
    if (list->contents.endsWith('\n'))
        list->lines.removeLast();
    for (int i = 0; i < list->lines.size() && list->badLine == 0; ++i) {
        const QByteArray &line = list->lines.at(i);
        if (line.isEmpty())
            continue; // harmless: no path is empty
        if (line.contains('\0'))
            list->badReason = QStringLiteral("it holds a zero byte");
        else if (line.endsWith('\r'))
            list->badReason = QStringLiteral("it ends with a carriage return, which no path the host compares has");
        else if (!line.startsWith('/'))
            list->badReason = QStringLiteral("it is not an absolute path");
        if (!list->badReason.isEmpty())
            list->badLine = i + 1;
    }
    return true;
}

QByteArray hostListWith(const HostList &list, const QStringList &add, const QSet<QString> &remove)
{
    QSet<QByteArray> removed;
    for (const QString &path : remove)
        removed.insert(QFile::encodeName(path));
    QByteArray out;
    out.reserve(list.contents.size() + 256 * add.size());
    // Line by line from the bytes read, so that each kept line keeps its
    // own end (the last one may have none).
    qsizetype start = 0;
    while (start < list.contents.size()) {
        qsizetype end = list.contents.indexOf('\n', start);
        const qsizetype next = end < 0 ? list.contents.size() : end + 1;
        if (end < 0)
            end = list.contents.size();
        if (!removed.contains(list.contents.mid(start, end - start)))
            out += list.contents.mid(start, next - start);
        start = next;
    }
    if (!out.isEmpty() && !out.endsWith('\n') && !add.isEmpty())
        out += '\n';
    for (const QString &path : add)
        out += QFile::encodeName(path) + '\n';
    return out;
}

} // namespace ombrel
