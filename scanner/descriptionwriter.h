/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/filedescription.h"

#include <QByteArray>
#include <QString>

// Writes what a describing scan found to the file the launching side
// named. A scan writes it as soon as the plug-ins are read, before the
// plug-in's code is wound down, and again at its end; the second write is
// skipped when nothing changed, as it is for most scans.
class DescriptionWriter
{
public:
    explicit DescriptionWriter(QString file)
        : m_file(std::move(file))
    {
    }

    // False when it could not be written whole.
    bool write(const FileDescription &description);

private:
    QString m_file;
    QByteArray m_written; // what the file holds now; empty before the first write
};
