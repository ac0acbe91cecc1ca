/* SPDX-License-Identifier: ISC */
#include "serverprotocol.h"

#include <QFile>
#include <QList>

#include <algorithm>

#include <cerrno>
#include <unistd.h>

namespace ombrel::scanserver {

namespace {

QByteArray joinFields(const QList<QByteArray> &fields)
{
    QByteArray joined;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            joined += '\0';
        joined += fields.at(i);
    }
    return joined;
}

bool toNumber(const QByteArray &field, qint64 *number)
{
    bool ok = false;
    *number = field.toLongLong(&ok);
    return ok;
}

bool toFlag(const QByteArray &field, bool *flag)
{
    *flag = field == "1";
    return field == "1" || field == "0";
}

// A route's name is a word of lower-case letters, or empty.
bool isRouteName(const QByteArray &field)
{
    return std::all_of(field.begin(), field.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

// Fields: path, memory limit (decimal), format, the route's name (empty for
// none), "1" to keep what the route booted else "0", the plug-in to check
// (empty: a description), then the command's words.
QByteArray encode(const ScanFrame &scan)
{
    QList<QByteArray> fields{
        QFile::encodeName(scan.path), QByteArray::number(scan.memoryLimit),     scan.format.toUtf8(),
        scan.route.toUtf8(),          QByteArray(scan.keepSession ? "1" : "0"), scan.check.toUtf8()};
    for (const QString &word : scan.command)
        fields << QFile::encodeName(word);
    return frame(Frame::Scan, joinFields(fields));
}

QByteArray encodeBoot(const ScanFrame &boot)
{
    QByteArray bytes = encode(boot);
    bytes[0] = char(Frame::Boot);
    return bytes;
}

bool decode(const QByteArray &payload, ScanFrame *scan)
{
    const QList<QByteArray> fields = payload.split('\0');
    if (fields.size() < 7 || !toNumber(fields.at(1), &scan->memoryLimit) || !isRouteName(fields.at(3))
        || !toFlag(fields.at(4), &scan->keepSession))
        return false;
    scan->path = QFile::decodeName(fields.at(0));
    scan->route = QString::fromLatin1(fields.at(3));
    scan->format = QString::fromUtf8(fields.at(2));
    scan->check = QString::fromUtf8(fields.at(5));
    scan->command.clear();
    for (int i = 6; i < fields.size(); ++i)
        scan->command << QFile::decodeName(fields.at(i));
    return !scan->command.first().isEmpty();
}

QByteArray encode(const OutputFrame &output)
{
    return frame(Frame::Output, output.bytes);
}

bool decode(const QByteArray &payload, OutputFrame *output)
{
    output->bytes = payload;
    return true;
}

// Fields: "exit" or "signal", the number, "1" at the memory limit else "0",
// the description (last: JSON never holds a NUL byte).
QByteArray encode(const EndedFrame &ended)
{
    return frame(Frame::Ended,
                 joinFields({ended.signalled ? "signal" : "exit", QByteArray::number(ended.number),
                             ended.memoryLimitHit ? "1" : "0", ended.description}));
}

bool decode(const QByteArray &payload, EndedFrame *ended)
{
    const QList<QByteArray> fields = payload.split('\0');
    qint64 number = 0;
    if (fields.size() != 4 || (fields.at(0) != "exit" && fields.at(0) != "signal") || !toNumber(fields.at(1), &number)
        || !toFlag(fields.at(2), &ended->memoryLimitHit))
        return false;
    ended->signalled = fields.at(0) == "signal";
    ended->number = int(number);
    ended->description = fields.at(3);
    return true;
}

QByteArray encode(const NotRunFrame &notRun)
{
    return frame(Frame::NotRun, notRun.why.toLocal8Bit());
}

bool decode(const QByteArray &payload, NotRunFrame *notRun)
{
    notRun->why = QString::fromLocal8Bit(payload);
    return true;
}

bool writeFrames(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readFrame(int fd, FrameReader *reader, Frame *type, QByteArray *payload)
{
    char buffer[65536];
    for (;;) {
        bool broken = false;
        if (reader->next(type, payload, &broken))
            return true;
        if (broken)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        reader->append(QByteArray(buffer, int(n)));
    }
}

} // namespace ombrel::scanserver
