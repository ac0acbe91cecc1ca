/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ombrel {

// What we wrote in a served host's folders, kept in our own cache folder
// (never as marks in the host's files): so that only that is ever replaced
// or removed, and a file the host wrote, or rewrote since, is left to it.
// One record per host; each of its folders apart.
struct HostRecord
{
    struct Entry
    {
        QString subject;     // what the file describes (a plug-in's path, as the host spells it)
        QStringList digests; // of the contents we wrote (two while a rewrite is under way)
        bool operator==(const Entry &other) const { return subject == other.subject && digests == other.digests; }
    };
    struct Folder
    {
        QMap<QString, Entry> entries;      // by file name, relative to the folder ("vst/<name>")
        QMap<QString, QStringList> listed; // by list file name (one path a line): the lines we added
        QStringList made;                  // the folders we made, to take out once they hold nothing of anyone's
        bool isEmpty() const;
        bool operator==(const Folder &other) const
        {
            return entries == other.entries && listed == other.listed && made == other.made;
        }
    };
    QMap<QString, Folder> folders; // by the host's folder
};

// The record's file for the host named `host` (as --serve names it):
// beside the plug-in list in the user's cache folder, served-<host>.json.
QString hostRecordFile(const char *host);

// Reads the record; a missing one is empty. False, with *error naming the
// file, `hostName` (as messages name the host: "Ardour") and why, for one
// that cannot be read or is not ours: nothing in the host's folders may
// then be taken for ours.
bool readHostRecord(const QString &file, const QString &hostName, HostRecord *record, QString *error);

// Replaces the record whole (the file removed when it holds nothing);
// false with *error naming the file and why.
bool writeHostRecord(const QString &file, const QString &hostName, const HostRecord &record, QString *error);

// The digest a record keeps of contents written.
QString hostDigest(const QByteArray &contents);

} // namespace ombrel
