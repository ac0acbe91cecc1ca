/* SPDX-License-Identifier: ISC */
#include "descriptionwriter.h"

bool DescriptionWriter::write(const FileDescription &description)
{
    const QByteArray bytes = fileDescriptionToBytes(description);
    if (bytes == m_written)
        return true;
    if (!writeFileDescriptionBytes(m_file, bytes))
        return false;
    m_written = bytes;
    return true;
}
