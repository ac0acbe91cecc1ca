#pragma once

#include "launcher/core/scanresult.h"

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

    // The results of these formats whose file (and a Windows plug-in's
    // registry) is unchanged since its scan, whatever scanner made them.
    QList<ScanResult> standing(const QStringList &formats) const;

private:
    std::unique_ptr<ScanCache> m_cache;
};

// What keeping the hosts in step did, for the user.
struct ServeReport
{
    QStringList lines;    // one per host served, or whose files changed: the folders and counts
    QStringList problems; // each names what failed and why, and what was left as it was
    bool changed = false; // some host's files changed
};

} // namespace ombrel
