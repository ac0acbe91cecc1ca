/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ombrel {

class ScanCache;

// The plug-in list as a served host is told it: only results that still
// stand for their files, so that a host never lists a plug-in as it was
// before a change we have not scanned yet.
class ServedList
{
public:
    explicit ServedList(const QString &file);
    ~ServedList();
    ServedList(const ServedList &) = delete;
    ServedList &operator=(const ServedList &) = delete;

    // Reads the list (its journal too). False, with *error naming it and
    // why, when it cannot be read: no host is then told anything.
    bool load(QString *error);

    // The stamps of the files a run just took, by resultKey()
    // (LibraryScanSummary's, a watch's list): standing() compares with
    // them instead of taking each file's again. Files the run did not look
    // at are stamped as before.
    void takeStamps(QHash<QString, QString> stamps);

    // The results of these formats whose file (and a Windows plug-in's
    // registry) is unchanged since its scan, whatever scanner made them.
    QList<ScanResult> standing(const QStringList &formats) const;

private:
    std::unique_ptr<ScanCache> m_cache;
    QHash<QString, QString> m_stamps;
};

// Whether the scan ended by the plug-in's own doing, so that a host's own
// helper would fare no better: crashed, hung, out of memory, ended the
// process itself, or refused by the ban list. A failure on our side (the
// scanner could not start) says nothing of the plug-in.
bool failedByItself(const ScanResult &result);

// Whether a path can be a line of a host's list: one with a line end in it
// would be read as two paths, the second any plug-in its name chose.
bool fitsOnALine(const QString &path);

// The results of the format by the real path of their file (links
// resolved), so that a path a host spells its own way finds its result.
QHash<QString, const ScanResult *> standingByRealPath(const QList<ScanResult> &results, const QString &format);

// What keeping the hosts in step did, for the user.
struct ServeReport
{
    QStringList lines;    // one per host served, or whose files changed: the folders and counts
    QStringList problems; // each names what failed and why, and what was left as it was
    bool changed = false; // some host's files changed
};

} // namespace ombrel
