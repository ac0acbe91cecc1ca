#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ombrel {

// What we wrote in Ardour's folders, kept in our own cache folder (never
// as marks in Ardour's files): so that only that is ever replaced or
// removed, and a file Ardour wrote, or rewrote since, is left to it.
struct ArdourRecord
{
    struct Entry
    {
        QString binary;      // the plug-in it describes, as Ardour spells it
        QStringList digests; // of the contents we wrote (two while a rewrite is under way)
        bool operator==(const Entry &other) const { return binary == other.binary && digests == other.digests; }
    };
    struct Folder
    {
        QMap<QString, Entry> entries;           // by file name in <folder>/vst
        QMap<QString, QStringList> blacklisted; // by blacklist file name: the lines we added
        QStringList made;                       // the folders we made (the cache folder, its vst), to take out
                                                // once they hold nothing of anyone's
        bool isEmpty() const;
        bool operator==(const Folder &other) const
        {
            return entries == other.entries && blacklisted == other.blacklisted && made == other.made;
        }
    };
    QMap<QString, Folder> folders; // by Ardour cache folder
};

// The record's file: beside the plug-in list in the user's cache folder.
QString ardourRecordFile();

// Reads the record; a missing one is empty. False, with *error naming the
// file and why, for one that cannot be read or is not ours: nothing in
// Ardour's folders may then be taken for ours.
bool readArdourRecord(const QString &file, ArdourRecord *record, QString *error);

// Replaces the record whole (files removed when it holds nothing); false
// with *error naming the file and why.
bool writeArdourRecord(const QString &file, const ArdourRecord &record, QString *error);

// The digest a record keeps of contents written.
QString ardourDigest(const QByteArray &contents);

} // namespace ombrel
