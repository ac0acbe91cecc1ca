/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/files/bridges.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ombrel {

// What a walk over the given folders could not turn into plug-in paths.
struct CandidateProblems
{
    struct Folder
    {
        QString path;       // shown with escapeFileName()
        QString reason;     // the system's reason
        bool given = false; // named on the command line, not found in a walk
    };
    QList<Folder> unreadableFolders;
    // Files whose names are not valid UTF-8: the scanner cannot be handed
    // them. Listed among the candidates under escapeFileName()'s form.
    QSet<QString> badNames;
};

// The plug-in files to scan, in a stable order: files named on the command
// line as given (even without the library suffix, and even when missing, so
// that they are reported), folders walked recursively for files with a
// format's suffix and for bundles (folders that are one plug-in, such as
// *.vst3 or a folder with an LV2 manifest, listed and not walked into). Links to folders are followed, every real
// folder is walked once (which cuts loops), and a folder reachable without
// a link, from any of the inputs, is walked under that path. A file reached twice, by a link or by
// two inputs, is listed once, under its first path that is not a link.
// `bridges`, where given, gets the bridges among them (withoutBridgedFiles()).
QStringList findCandidates(const QStringList &inputs, CandidateProblems *problems = nullptr,
                           QHash<QString, Bridge> *bridges = nullptr);

// What findCandidates() over the inputs would list at or under each of
// `paths`, without walking the rest: a plug-in file or bundle itself (a
// path in `given` whatever its name), a folder's walked; nothing for a
// path that is gone or no plug-in's. For looking again only where
// something changed. Exact only for paths the whole walk reaches as they
// are spelled: with no link on the way, and no link below a folder.
QStringList findCandidatesAt(const QStringList &paths, const QStringList &given, CandidateProblems *problems = nullptr,
                             QHash<QString, Bridge> *bridges = nullptr);

// A file name's bytes as text: valid UTF-8 decoded, any other byte shown
// as \xHH.
QString escapeFileName(const QByteArray &name);

// One file or bundle to scan as one format.
struct Candidate
{
    QString path;
    QString format;
    // Where `path` is a bridge (files/bridges.h): the Windows file scanned
    // for it. Empty: the path itself is scanned.
    QString bridgeTarget = QString();
    bool bridgeTargetMissing = false; // Bridge::missing: nothing is scanned
};

// The candidates of the paths findCandidates() found, for the formats
// wanted: a library may be one of several, and one found in a format's
// folders is judged by those (formats.h's formatsOf); a bridge is its
// Windows file's, whatever its own library exports. Paths in `given`
// were named by the user and are scanned whatever their name. `bridges`:
// the bridges among the paths as the search found them; null: read now.
QList<Candidate> candidatesOf(const QStringList &paths, const QStringList &formats, const QStringList &given,
                              const QHash<QString, Bridge> *bridges = nullptr);

// The folders of the formats, each once: for each, those in its variable
// (VST_PATH, ...), or else its usual ones; only those that exist.
QStringList defaultPluginFolders(const QStringList &formats);

} // namespace ombrel
