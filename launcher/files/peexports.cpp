/* SPDX-License-Identifier: ISC */
#include "launcher/files/peexports.h"

#include <QFile>

namespace ombrel {

namespace {

// Far beyond real plug-ins' tables (a few hundred names at most); a file
// claiming more is not read further.
constexpr quint32 kMaxSections = 96;
constexpr quint32 kMaxNames = 65536;
constexpr qint64 kMaxNameBytes = 4096;

quint32 le(const QByteArray &bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

struct Section
{
    quint32 address = 0; // VirtualAddress
    quint32 size = 0;    // SizeOfRawData
    quint32 offset = 0;  // PointerToRawData
};

class PeReader
{
public:
    explicit PeReader(QIODevice *file)
        : m_file(file)
    {
    }

    PeExports exports()
    {
        PeExports result;
        const QByteArray dos = read(0, 0x40);
        if (dos.size() < 0x40 || !dos.startsWith("MZ"))
            return result;
        const quint32 peAt = le(dos, 0x3c, 4);
        const QByteArray coff = read(peAt, 24);
        if (coff.size() < 24 || !coff.startsWith(QByteArray("PE\0\0", 4)))
            return result;
        const quint32 sectionCount = le(coff, 6, 2);
        const quint32 optionalSize = le(coff, 20, 2);
        const QByteArray optional = read(qint64(peAt) + 24, optionalSize);
        if (optional.size() < 2 || sectionCount > kMaxSections)
            return result;
        const quint32 magic = le(optional, 0, 2);
        if (magic != 0x10b && magic != 0x20b)
            return result;
        result.bits = magic == 0x20b ? 64 : 32;
        // The data directories: their count, then (RVA, size) pairs; the
        // export table is the first.
        const int directories = magic == 0x20b ? 112 : 96;
        const QByteArray sectionTable = read(qint64(peAt) + 24 + optionalSize, qint64(sectionCount) * 40);
        if (quint32(sectionTable.size()) != sectionCount * 40)
            return result;
        for (quint32 i = 0; i < sectionCount; ++i)
            m_sections.append({le(sectionTable, int(i * 40 + 12), 4), le(sectionTable, int(i * 40 + 16), 4),
                               le(sectionTable, int(i * 40 + 20), 4)});
        if (optional.size() < directories + 8 || le(optional, directories - 4, 4) == 0) {
            result.read = true; // no export table: a file that exports nothing
            return result;
        }
        const quint32 exportRva = le(optional, directories, 4);
        if (exportRva == 0) {
            result.read = true;
            return result;
        }
        const QByteArray directory = readAt(exportRva, 40);
        if (directory.size() < 40)
            return result;
        const quint32 nameCount = le(directory, 24, 4);
        if (nameCount > kMaxNames)
            return result;
        const QByteArray nameRvas = readAt(le(directory, 32, 4), nameCount * 4);
        if (quint32(nameRvas.size()) != nameCount * 4)
            return result;
        for (quint32 i = 0; i < nameCount; ++i) {
            const QByteArray name = readAt(le(nameRvas, int(i * 4), 4), kMaxNameBytes);
            const int end = name.indexOf('\0');
            if (end < 0)
                return result;
            result.names << name.left(end);
        }
        result.read = true;
        return result;
    }

private:
    QByteArray read(qint64 offset, qint64 size)
    {
        if (offset < 0 || size < 0 || offset > m_file->size() || !m_file->seek(offset))
            return QByteArray();
        return m_file->read(size);
    }

    // Bytes at a virtual address, as far as the section holding it has them in the file.
    QByteArray readAt(quint32 rva, qint64 size)
    {
        for (const Section &section : m_sections) {
            if (rva >= section.address && rva - section.address < section.size) {
                const quint32 into = rva - section.address;
                return read(qint64(section.offset) + into, qMin<qint64>(size, section.size - into));
            }
        }
        return QByteArray();
    }

    QIODevice *m_file;
    QList<Section> m_sections;
};

} // namespace

PeExports readPeExports(QIODevice *file)
{
    return PeReader(file).exports();
}

PeExports readPeExports(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readPeExports(&file);
}

QList<QByteArray> plainExportNames(const QList<QByteArray> &names)
{
    QList<QByteArray> plain;
    for (const QByteArray &name : names)
        plain << (name.contains('@') ? name.left(name.indexOf('@')) : name);
    return plain;
}

} // namespace ombrel
