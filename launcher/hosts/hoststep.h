/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/servedlist.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// Keeping a served host's folders in step with our list, whatever the
// host: a host gives, for each of its folders, the files it should read
// (whole, each replaced atomically) and the paths its skip lists should
// hold (one path a line), and how it judges a file found at an entry's
// name; the step plans, records first (hostrecord.h), writes, takes out
// exactly what we wrote and no longer want, refuses a folder that is a
// link, not writable or full before anything is written there, leaves
// every file and line of the host's or the user's as it is, and tells one
// line per host.

// One file a host reads instead of scanning a plug-in itself.
struct HostFile
{
    QString subject;     // the plug-in it describes, as the host spells it (told, and recorded)
    QByteArray contents; // the whole file
    // A file whose modification time, in whole seconds, ours must be later
    // than for the host to take it (the plug-in's binary); empty: none.
    // Ours gets the step's time, or that file's + 1 s where that is later.
    QString newerThan;
    // The skip list (by file name in the folder) whose lines name this
    // plug-in's path for the host: an entry the host skips all the same
    // because it is listed there is told. Empty: none.
    QString skipList;
};

// What a file found at an entry's name is to the host.
enum class HostFileState {
    Accepted,    // the host's entry for that plug-in, which it reads instead of scanning it
    Stale,       // its entry, which it no longer accepts: its next scan would replace it
    NotTheHosts, // anything else (not such a file, another plug-in's): left alone, and told
};

// What a host should read in one of its folders.
struct HostWanted
{
    QMap<QString, HostFile> files;    // by name relative to the folder ("vst/<name>")
    QMap<QString, QStringList> lists; // by skip list file name: the paths to skip, as the host spells them
    int leftToHost = 0;               // files of its folders it scans itself
};

// One of a host's folders with what it should read there.
struct HostPlace
{
    QString folder;
    HostWanted wanted;
};

// What the step asks of the host and how it names it.
struct HostSpelling
{
    const char *host = nullptr;           // as --serve names it: the report line's first word
    const char *hostName = nullptr;       // as messages name it: "Ardour"
    const char *listsName = "skip lists"; // its word for the skip lists: "blacklists"
    unsigned folderMode = 0755;           // a folder made as the host makes it
    unsigned entryFolderMode = 0755;      // a subfolder of it that entries are in ("vst": 0700)
    // How the host judges the file at `file` (the place's folder and
    // `name`) for the entry `wanted`; *why says what makes it NotTheHosts.
    // Null: Accepted when it is byte for byte the entry, else NotTheHosts.
    std::function<HostFileState(const QString &file, const QString &name, const HostFile &wanted, QString *why)> judge;
    // What only the user can mend, told at the end of the served line
    // ("Ardour does not search ~/.vst ..."); empty: nothing.
    QString servedNote;
};

// Brings every place in step: served, with what it wants; not served,
// every place of the record loses what we wrote there and nothing else
// (as do folders recorded before and not among `places`: a version of the
// host gone, serving turned off). `now`: seconds since the epoch.
void keepHostInStep(const HostSpelling &spelling, const QList<HostPlace> &places, bool served,
                    const QString &recordFile, qint64 now, ServeReport *report);

// Folders as a host's line names them: "a, b and c".
QString inWords(const QStringList &items);

} // namespace ombrel
