/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/launchroute.h"
#include "launcher/core/scanresult.h"
#include "launcher/core/stamp.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace ombrel {

// What earlier runs found, keyed by plug-in path, so that a run scans only
// new or changed files. An entry holds the file's stamp (files/filestamp.h)
// as it was before it was scanned and the scanners' identity; it stands for
// the file while both are unchanged. A Windows result's identity is that
// of every scanner and of Wine's loaders, any other's that of the Linux
// scanners alone, so that a change of Wine scans only Windows files again. It is also the per-user plug-in list
// hosts read without scanning (the C library's ombrel_list_open()), so its
// file carries a format version.
//
// Two files: the cache itself, replaced atomically, so a reader never sees
// half of it; and beside it a journal ("<file>.journal") where each result
// is appended the moment it is recorded, so a run killed outright loses
// nothing recorded. save() folds the journal into the cache. Appends take
// a shared lock on the journal and save() an exclusive one, so runs that
// share a cache keep each other's results.
class ScanCache
{
public:
    // `linuxIdentity`: what a result of no Windows file stands on (empty:
    // the same as `scannerIdentity`, what every other result stands on).
    ScanCache(QString file, QString scannerIdentity, QString linuxIdentity = QString());
    ~ScanCache();
    ScanCache(const ScanCache &) = delete;
    ScanCache &operator=(const ScanCache &) = delete;

    // Reads the file and the journal. A missing file is an empty cache;
    // one that cannot be parsed also starts empty, with a warning saying
    // why. One written by the earlier version is read, with a warning that
    // its ok results are scanned again; one of the version before stamps
    // held status-change times is read silently (no stamp of it matches, so
    // each plug-in is scanned once more). One of a newer version is not
    // read, and save() refuses to overwrite it. Journal lines cut short by
    // a kill are skipped.
    void load(QString *warning);

    // Whether load() found a list of earlier runs that named any file:
    // against an empty one, every plug-in would be new.
    bool existed() const { return m_existed; }

    // Under the exclusive lock: reads what is saved now (other runs' results
    // included), adds this run's results that the journal lacks, writes the
    // whole cache to a temporary file, flushes it and renames it into place,
    // then empties the journal. A cache whose bytes would stay the same is
    // not written at all, so that hosts following the file see a change
    // only when there is one; with `checkWritable`, whether it could be
    // written is found out all the same. On any failure the previous file
    // stays as it was, the journal keeps its results, and *error names the
    // file and the reason.
    bool save(QString *error, bool checkWritable = false);

    // The cached result for the file as that format if it still stands for
    // it: the file's stamp and the scanners are those it was scanned under.
    // What a run uses. `stamp`: the file's stamp as the caller took it
    // (files/filestamp.h) for the candidate it knows; null: taken now.
    bool lookupCurrent(const QString &path, const QString &format, ScanResult *result,
                       const QString *stamp = nullptr) const;

    // The same whatever scanners made it: the recorded result while the
    // file (and a Windows plug-in's registry) is unchanged since its scan.
    // What a host served from the list is told. `stamp` as lookupCurrent()'s.
    bool lookupStanding(const QString &path, const QString &format, ScanResult *result,
                        const QString *stamp = nullptr) const;

    // The results last recorded for the file, one per format it was
    // scanned as (VST 2 first), even if the file or the scanners changed
    // since; the path may be spelled otherwise than the key (relative,
    // through a link). What --log shows; empty when there is none.
    QList<ScanResult> lookupRecorded(const QString &path) const;

    // Records a finished scan under the file's stamp taken before the scan
    // (fileStamp(), files/filestamp.h), and appends it to the journal at once. Missing files
    // have nothing to be keyed by; failures on the launcher's side are not
    // the plug-in's and are not recorded. False, with *error, when the
    // append failed: the result is still kept for save(). *made, if given:
    // the result's JSON (toJson()), where it was made.
    bool insert(const ScanResult &result, const Stamp &stamp, QString *error, QJsonObject *made = nullptr);

    // Drops every result recorded for the file (each format it was scanned
    // as; only `format`'s when one is named), at once in the journal, as
    // insert() records: for a plug-in that is gone. The path is spelled as
    // recorded. False, with *error, when the append failed: the removal
    // still reaches the file at save().
    bool forget(const QString &path, QString *error, const QString &format = QString());

    // The stamp the file's result as that format was recorded under, even
    // if it no longer stands; false when none was recorded.
    bool recordedStamp(const QString &path, const QString &format, Stamp *stamp) const;

    // The paths and formats of every recorded result.
    QList<QPair<QString, QString>> recorded() const;
    // The result recorded for the file as that format, standing or not.
    bool recordedResult(const QString &path, const QString &format, ScanResult *result) const;

    QString fileName() const { return m_file; }

    // What a route's results stand on besides their files
    // (LaunchRoute::standsOn; the Wine registry's digests), read when
    // first asked: once per run, which makes a cache of its own. A watch or
    // a host of the C library runs many in one process, and each sees a
    // licence installed since the last. Empty for no route.
    QString routeStanding(const LaunchRoute *route) const;

private:
    // What this run appended to the journal, by the line's bytes: a line
    // save() finds there again is applied without parsing, and its entry's
    // JSON is reused, not made again. Whoever wrote a line, the same bytes
    // mean the same entry.
    struct Appended
    {
        QString key;
        QJsonObject entry;
        int jsonSize = 0; // the entry's compact JSON, after {"entry": in the line
    };

    bool record(const QString &key, const QJsonObject &entry, QString *error);
    bool lookup(const QString &path, const QString &format, bool anyScanner, ScanResult *result,
                const QString *stamp) const;
    bool openJournal(QString *error);
    // Applies the journal's records to *entries in order; *json keeps the
    // compact JSON of the entries it knows from m_appended, and loses it for
    // any entry a later record replaces.
    void replayJournal(const QByteArray &journal, QHash<QString, QJsonObject> *entries,
                       QHash<QString, QByteArray> *json = nullptr) const;
    // *bytes, if given: the file as read (empty when there is none).
    bool readCache(QHash<QString, QJsonObject> *entries, QString *problem, int *version,
                   QByteArray *bytes = nullptr) const;

    // The identity an entry of this result is recorded under.
    const QString &identityOf(const QJsonObject &result) const;

    QString m_file;
    QString m_identity;
    QString m_linuxIdentity;
    QHash<QString, QJsonObject> m_entries;
    // Entries (an empty object: removed) that could not be appended.
    QHash<QString, QJsonObject> m_unjournaled;
    QHash<QByteArray, Appended> m_appended;
    int m_journal = -1;
    bool m_existed = false;
    mutable QHash<QString, QString> m_routeStandings; // by route name
};

// Where the cache lives by default: the user's cache folder.
QString defaultCacheFile();

} // namespace ombrel
