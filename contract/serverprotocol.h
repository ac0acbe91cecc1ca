/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ombrel::scanserver {

// What the launcher and a scan server say to each other over the server's
// standard input and output. Frames both ways: one type byte, the
// payload's length in four bytes (least significant first), the payload.
// Each frame is a struct below, written with encode() and read with
// decode() by both ends; in the payload its fields are separated by NUL
// bytes, paths as the file system's bytes, as a program's argument would be.
enum class Frame : char {
    // launcher -> server
    Scan = 'S',  // ScanFrame
    Abort = 'A', // kill the scan in flight (no payload)
    // Before any scan: boot what the route of the one scan this server
    // will run starts its scanner in (a ScanFrame whose route, command and
    // memory limit it will have); answered Booted, or NotRun with why not.
    Boot = 'B',
    // server -> launcher
    Ready = 'R',  // the server runs and waits for a scan (no payload)
    Output = 'O', // OutputFrame
    Ended = 'E',  // EndedFrame
    NotRun = 'F', // NotRunFrame
    Booted = 'W', // what Boot asked for is up (no payload)
};

constexpr int kHeaderSize = 5;
// A frame larger than this is a broken stream, not a message.
constexpr quint32 kMaxPayload = 16 * 1024 * 1024;

// One scan to run.
struct ScanFrame
{
    // How the scan starts: the program first, then its arguments; the
    // plug-in's path is added last. One scanner alone, or a launcher
    // program that runs one ("loader scanner" for another system's files).
    QStringList command;
    QString path;           // as the scanner is handed it
    qint64 memoryLimit = 0; // bytes of data for the scan; 0: none
    QString format;         // what to describe the file as (PluginDescription::format)
    // The way the command starts its scanner (the launch row's route, by
    // name): the server prepares what that way needs first. Empty: the
    // scanner is started directly. A field of its own, since no word of the
    // command says it.
    QString route = QString();
    // With a route that boots what runs its scans: what was booted for one
    // scan may be kept for the next ones of the server; else it ends with
    // the scan.
    bool keepSession = false;
    // Set: a processing check of this plug-in of the file, not a
    // description (filedescription.h's checkPluginVariable()).
    QString check = QString();
};

// What the scan printed, on stdout or stderr, as it came.
struct OutputFrame
{
    QByteArray bytes;
};

// How the scan ended, and what it left.
struct EndedFrame
{
    bool signalled = false;      // killed by a signal, else exited
    int number = 0;              // the signal or the exit code
    bool memoryLimitHit = false; // it ended abnormally at the memory limit
    // The file's description as the scan left it (contract/filedescription.h),
    // for the launcher to read as it reads a description file; empty when
    // it left none, or more than a frame can carry.
    QByteArray description;
};

// The scan could not be started: why.
struct NotRunFrame
{
    QString why;
};

// The whole frame, header included.
QByteArray encode(const ScanFrame &scan);
QByteArray encodeBoot(const ScanFrame &boot); // a Boot frame; decode() reads it as a ScanFrame
QByteArray encode(const OutputFrame &output);
QByteArray encode(const EndedFrame &ended);
QByteArray encode(const NotRunFrame &notRun);

// A frame's payload (FrameReader::next) read back; false when it is not
// such a frame's (fields missing, a number that is none).
bool decode(const QByteArray &payload, ScanFrame *scan);
bool decode(const QByteArray &payload, OutputFrame *output);
bool decode(const QByteArray &payload, EndedFrame *ended);
bool decode(const QByteArray &payload, NotRunFrame *notRun);

// A frame of the given type: header and payload. For the frames without
// a payload, and below encode().
inline QByteArray frame(Frame type, const QByteArray &payload = QByteArray())
{
    QByteArray bytes(kHeaderSize, '\0');
    bytes[0] = char(type);
    const quint32 size = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = char((size >> (8 * i)) & 0xff);
    return bytes + payload;
}

// Cuts a byte stream into frames as it arrives.
class FrameReader
{
public:
    void append(const QByteArray &bytes) { m_buffer += bytes; }

    // The next whole frame, if one has arrived. False with *broken set
    // when the stream cannot be a stream of frames.
    bool next(Frame *type, QByteArray *payload, bool *broken)
    {
        *broken = false;
        if (m_buffer.size() < kHeaderSize)
            return false;
        quint32 size = 0;
        for (int i = 0; i < 4; ++i)
            size |= quint32(quint8(m_buffer.at(1 + i))) << (8 * i);
        if (size > kMaxPayload) {
            *broken = true;
            return false;
        }
        if (quint32(m_buffer.size() - kHeaderSize) < size)
            return false;
        *type = Frame(m_buffer.at(0));
        *payload = m_buffer.mid(kHeaderSize, int(size));
        m_buffer.remove(0, kHeaderSize + int(size));
        return true;
    }

private:
    QByteArray m_buffer;
};

// Writes the bytes of frames whole to `fd` (EINTR retried); false when
// they could not be (the other end went away).
bool writeFrames(int fd, const QByteArray &bytes);

// Reads from `fd` (blocking, EINTR retried) until `reader` holds a whole
// frame. False at the end of the stream, on a read error, or when the
// stream is no stream of frames.
bool readFrame(int fd, FrameReader *reader, Frame *type, QByteArray *payload);

} // namespace ombrel::scanserver
