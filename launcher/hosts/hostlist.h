/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace ombrel {

// A host's skip list (Ardour's blacklists, Qtractor's): one absolute path
// per line, which the host skips before it reads or scans that plug-in.
// The host adds and takes out paths, and so may the user: every line
// that is not ours is kept byte for byte.
struct HostList
{
    QByteArray contents;     // as read, kept byte for byte
    QList<QByteArray> lines; // its lines, without their line ends
    // The first line the host could not take for a path (1-based; 0: none)
    // and what is wrong with it: a file we would change then is left
    // as it is.
    int badLine = 0;
    QString badReason;

    bool contains(const QString &path) const;
};

// Reads the file; a missing one is empty. False, with *error the system's
// reason, when it cannot be read or is not a file.
bool readHostList(const QString &file, HostList *list, QString *error);

// Its contents with `add` appended (each on a line of its own, in the
// order given) and every line equal to one of `remove` taken out; every
// other line, line end and byte stays as it was.
QByteArray hostListWith(const HostList &list, const QStringList &add, const QSet<QString> &remove);

} // namespace ombrel
