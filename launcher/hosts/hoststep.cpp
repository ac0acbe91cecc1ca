/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/hoststep.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/hosts/hostfolder.h"
#include "launcher/hosts/hostlist.h"
#include "launcher/hosts/hostrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// What room a write needs beyond its bytes: a block for the file, and the
// same again for its temporary twin.
constexpr qint64 kBytesPerFile = 8192;

// A regular file's bytes; nothing for anything else (a FIFO put there
// would block the read for good).
QByteArray contentsOf(const QString &file)
{
    QByteArray contents;
    QString error;
    return readRegularFile(file, &contents, &error) == FileRead::Read ? contents : QByteArray();
}

bool exists(const QString &file)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(file).constData(), &status) == 0;
}

qint64 modifiedSeconds(const QString &file)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? qint64(status.st_mtime) : -1;
}

QString count(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The subfolder of the place an entry is in ("vst"); empty: the place itself.
QString subfolderOf(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}

// One pass over every folder of a host: the record read once, each folder
// brought in step, the record written, one line told.
class HostStep
{
public:
    HostStep(const HostSpelling &spelling, QString recordFile, qint64 now, ServeReport *report)
        : m_spelling(spelling)
        , m_host(QLatin1String(spelling.hostName))
        , m_recordFile(std::move(recordFile))
        , m_now(now)
        , m_report(report)
    {
    }

    bool loadRecord()
    {
        QString error;
        if (readHostRecord(m_recordFile, m_host, &m_record, &error))
            return true;
        m_report->problems << error + QStringLiteral(": %1's folders are left as they are").arg(m_host);
        return false;
    }

    QStringList recordedFolders() const { return m_record.folders.keys(); }

    void bringInStep(const QString &folder, bool served, const HostWanted &wanted);
    // Writes the record where it changed, and tells what was done.
    void finish(bool served);

private:
    struct Planned
    {
        QString name;
        HostFile file;
        QStringList earlier; // the digests recorded before, while the file still held ours
    };
    struct PlannedList
    {
        QString name;
        QByteArray contents; // the list to write
        QStringList ours;    // our lines once it is written
        QStringList earlier; // our lines recorded before
        int added = 0;
        int taken = 0;
    };

    bool saveRecord()
    {
        QString error;
        if (writeHostRecord(m_recordFile, m_host, m_record, &error))
            return true;
        m_report->problems << error;
        return false;
    }
    void problem(const QString &message) { m_report->problems << message; }
    HostFileState judge(const QString &file, const QString &name, const HostFile &wanted, QString *why) const;
    // Whether each folder can be written to; where one cannot, why is told.
    bool writable(const QStringList &folders);
    // What each entry's name needs: written, left, or taken out.
    void planEntries(const QString &folder, const HostWanted &wanted, HostRecord::Folder *mine, QList<Planned> *writes,
                     QStringList *removals);
    // Whether the entries fit in the folder's file system; where not, told.
    bool roomFor(const QString &folder, const QList<Planned> &writes);
    bool makeFolders(const QString &folder, const QList<Planned> &writes, bool lists, HostRecord::Folder *mine);
    QList<PlannedList> planLists(const QString &folder, const HostWanted &wanted, HostRecord::Folder *mine);
    // Each written or taken out, recorded as it went; whether any file changed.
    bool writeEntries(const QString &folder, const QList<Planned> &writes, const QStringList &removals,
                      HostRecord::Folder *mine);
    bool writeLists(const QString &folder, const QList<PlannedList> &lists, HostRecord::Folder *mine);

    const HostSpelling &m_spelling;
    QString m_host;
    QString m_recordFile;
    qint64 m_now;
    ServeReport *m_report;
    HostRecord m_record;
    QStringList m_servedFolders;
    QStringList m_touchedFolders;
    int m_written = 0;
    int m_unchanged = 0;
    int m_removed = 0;
    int m_hostsOwn = 0;
    int m_listed = 0;
    int m_unlisted = 0;
    int m_onTheirList = 0;
    int m_leftToHost = 0;
    bool m_dirty = false; // the record changed since it was read
};

HostFileState HostStep::judge(const QString &file, const QString &name, const HostFile &wanted, QString *why) const
{
    if (m_spelling.judge)
        return m_spelling.judge(file, name, wanted, why);
    if (contentsOf(file) == wanted.contents)
        return HostFileState::Accepted;
    *why = QStringLiteral("not the entry we would write");
    return HostFileState::NotTheHosts;
}

void HostStep::bringInStep(const QString &folder, bool served, const HostWanted &wanted)
{
    HostRecord::Folder &mine = m_record.folders[folder];
    // Whatever way this ends, a record that changed is written once, at
    // the end of the step.
    const HostRecord::Folder before = mine;
    struct Compare
    {
        const HostRecord::Folder &before;
        const HostRecord::Folder &now;
        bool *dirty;
        ~Compare() { *dirty = *dirty || !(before == now); }
    } compare{before, mine, &m_dirty};
    // Told as served once nothing kept it from being so.
    const auto servedHere = [&] {
        if (served) {
            m_servedFolders << folder;
            m_leftToHost += wanted.leftToHost;
        }
    };
    const bool anyListed = std::any_of(wanted.lists.cbegin(), wanted.lists.cend(),
                                       [](const QStringList &paths) { return !paths.isEmpty(); });
    if (mine.isEmpty() && wanted.files.isEmpty() && !anyListed) {
        servedHere();
        return; // nothing to write, nothing of ours to take out: not even a folder made
    }
    QStringList folders{folder};
    for (const QString &name : wanted.files.keys() + mine.entries.keys()) {
        const QString sub = subfolderOf(name);
        if (!sub.isEmpty() && !folders.contains(folder + QLatin1Char('/') + sub))
            folders << folder + QLatin1Char('/') + sub;
    }
    if (!writable(folders))
        return;
    QList<Planned> writes;
    QStringList removals;
    planEntries(folder, wanted, &mine, &writes, &removals);
    if (!roomFor(folder, writes))
        return;
    const QList<PlannedList> lists = planLists(folder, wanted, &mine);
    if (!makeFolders(folder, writes, !lists.isEmpty(), &mine))
        return;
    // Recorded before anything is written: a file of ours is never left
    // unrecorded, even by a run killed halfway.
    for (const Planned &write : writes)
        mine.entries[write.name] = {write.file.subject, write.earlier + QStringList{hostDigest(write.file.contents)}};
    if ((!writes.isEmpty() || !lists.isEmpty()) && !saveRecord()) {
        problem(QStringLiteral("nothing is written in %1 unrecorded: its files are left as they were").arg(folder));
        mine = before;
        return;
    }
    servedHere();
    bool touched = writeEntries(folder, writes, removals, &mine);
    touched = writeLists(folder, lists, &mine) || touched;
    if (!served && mine.entries.isEmpty()
        && std::all_of(mine.listed.cbegin(), mine.listed.cend(),
                       [](const QStringList &lines) { return lines.isEmpty(); })) {
        // Deepest first; one that holds anything (the host's files) stays.
        for (auto made = mine.made.crbegin(); made != mine.made.crend(); ++made)
            ::rmdir(QFile::encodeName(*made).constData());
        mine.made.clear();
    }
    if (touched)
        m_touchedFolders << folder;
}

bool HostStep::writable(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString why = whyNotWritable(folder);
        if (!why.isEmpty()) {
            problem(QStringLiteral("%1's folder %2 %3: nothing is written there, and its files are left as they were")
                        .arg(m_host, folder, why));
            return false;
        }
    }
    return true;
}

void HostStep::planEntries(const QString &folder, const HostWanted &wanted, HostRecord::Folder *mine,
                           QList<Planned> *writes, QStringList *removals)
{
    for (auto it = wanted.files.constBegin(); it != wanted.files.constEnd(); ++it) {
        const QString file = folder + QLatin1Char('/') + it.key();
        const QString digest = hostDigest(it.value().contents);
        if (!exists(file)) {
            *writes << Planned{it.key(), it.value(), {}};
            continue;
        }
        const QString now = hostDigest(contentsOf(file));
        const auto recorded = mine->entries.constFind(it.key());
        const bool ours = recorded != mine->entries.constEnd() && recorded->digests.contains(now);
        QString why;
        const HostFileState state = judge(file, it.key(), it.value(), &why);
        if (ours) {
            if (now == digest && state == HostFileState::Accepted)
                ++m_unchanged;
            else
                *writes << Planned{it.key(), it.value(), recorded->digests};
            continue;
        }
        // Not ours (any more): the host's, or the user's.
        mine->entries.remove(it.key());
        switch (state) {
        case HostFileState::Accepted:
            ++m_hostsOwn;
            break;
        case HostFileState::Stale:
            *writes << Planned{it.key(), it.value(), {}};
            break;
        case HostFileState::NotTheHosts:
            problem(QStringLiteral("%1 is %2: no entry we wrote, so it is left as it is, and %3 scans %4 itself")
                        .arg(file, why, m_host, it.value().subject));
            break;
        }
    }
    for (auto it = mine->entries.begin(); it != mine->entries.end();) {
        if (wanted.files.contains(it.key())) {
            ++it;
            continue;
        }
        const QString file = folder + QLatin1Char('/') + it.key();
        if (exists(file) && it.value().digests.contains(hostDigest(contentsOf(file)))) {
            *removals << it.key();
            ++it;
        } else {
            it = mine->entries.erase(it); // gone, or the host's own since
        }
    }
}

bool HostStep::roomFor(const QString &folder, const QList<Planned> &writes)
{
    if (writes.isEmpty())
        return true;
    qint64 needed = 0;
    for (const Planned &write : writes)
        needed += write.file.contents.size() + kBytesPerFile;
    const QString sub = subfolderOf(writes.constFirst().name);
    const QString where = sub.isEmpty() ? folder : folder + QLatin1Char('/') + sub;
    const qint64 free = freeBytes(where);
    if (free < 0 || free >= needed)
        return true;
    problem(QStringLiteral("%1's folder %2 is full (%3 bytes free, %4 needed): nothing is written there, "
                           "and its files are left as they were")
                .arg(m_host, where)
                .arg(free)
                .arg(needed));
    return false;
}

bool HostStep::makeFolders(const QString &folder, const QList<Planned> &writes, bool lists, HostRecord::Folder *mine)
{
    // Folders the host has not made yet are made as it makes them, and
    // recorded: taken out again once they hold nothing.
    QStringList needed;
    if (!writes.isEmpty() || lists)
        needed << folder;
    for (const Planned &write : writes) {
        const QString sub = subfolderOf(write.name);
        if (!sub.isEmpty() && !needed.contains(folder + QLatin1Char('/') + sub))
            needed << folder + QLatin1Char('/') + sub;
    }
    QString error;
    for (const QString &each : needed) {
        if (QFileInfo(each).isDir())
            continue;
        if (!makeHostFolder(each, each == folder ? m_spelling.folderMode : m_spelling.entryFolderMode, &error)) {
            problem(
                QStringLiteral("cannot make %1's folder %2 (%3): nothing is written there").arg(m_host, each, error));
            return false;
        }
        mine->made << each;
    }
    return true;
}

bool HostStep::writeEntries(const QString &folder, const QList<Planned> &writes, const QStringList &removals,
                            HostRecord::Folder *mine)
{
    bool touched = false;
    QString error;
    for (const Planned &write : writes) {
        const QString file = folder + QLatin1Char('/') + write.name;
        const qint64 modified
            = write.file.newerThan.isEmpty() ? m_now : qMax(m_now, modifiedSeconds(write.file.newerThan) + 1);
        if (writeHostFile(file, write.file.contents, modified, &error)) {
            mine->entries[write.name].digests = QStringList{hostDigest(write.file.contents)};
            ++m_written;
            touched = true;
        } else {
            problem(QStringLiteral("cannot write %1 (%2): it is left as it was, and %3 scans %4 itself")
                        .arg(file, error, m_host, write.file.subject));
            if (write.earlier.isEmpty())
                mine->entries.remove(write.name);
            else
                mine->entries[write.name].digests = write.earlier;
        }
    }
    for (const QString &name : removals) {
        const QString file = folder + QLatin1Char('/') + name;
        if (removeHostFile(file, &error)) {
            mine->entries.remove(name);
            ++m_removed;
            touched = true;
        } else {
            problem(QStringLiteral("cannot remove %1, which was written from the list (%2)").arg(file, error));
        }
    }
    return touched;
}

bool HostStep::writeLists(const QString &folder, const QList<PlannedList> &lists, HostRecord::Folder *mine)
{
    bool touched = false;
    QString error;
    for (const PlannedList &list : lists) {
        const QString file = folder + QLatin1Char('/') + list.name;
        // One that holds nothing any more goes: we made it, or it had only ours.
        if (list.contents.isEmpty() ? removeHostFile(file, &error)
                                    : writeHostFile(file, list.contents, m_now, &error)) {
            mine->listed[list.name] = list.ours;
            m_listed += list.added;
            m_unlisted += list.taken;
            touched = true;
        } else {
            problem(QStringLiteral("cannot write %1 (%2): it is left as it was").arg(file, error));
            mine->listed[list.name] = list.earlier;
        }
    }
    return touched;
}

QList<HostStep::PlannedList> HostStep::planLists(const QString &folder, const HostWanted &wanted,
                                                 HostRecord::Folder *mine)
{
    QList<PlannedList> plans;
    QStringList names = wanted.lists.keys();
    for (const HostFile &file : wanted.files) {
        if (!file.skipList.isEmpty() && !names.contains(file.skipList))
            names << file.skipList;
    }
    for (const QString &name : mine->listed.keys()) {
        if (!names.contains(name))
            names << name;
    }
    for (const QString &name : names) {
        const QString file = folder + QLatin1Char('/') + name;
        const QStringList want = wanted.lists.value(name);
        const QStringList ours = mine->listed.value(name);
        HostList list;
        QString error;
        if (!readHostList(file, &list, &error)) {
            if (!want.isEmpty() || !ours.isEmpty())
                problem(QStringLiteral("cannot read %1 (%2): it is left as it is").arg(file, error));
            continue;
        }
        // Entries of ours the host skips all the same: told, never undone.
        for (const HostFile &entry : wanted.files) {
            if (entry.skipList == name && list.contains(entry.subject) && !ours.contains(entry.subject))
                ++m_onTheirList;
        }
        QStringList add;
        for (const QString &path : want) {
            if (!list.contains(path) && !add.contains(path))
                add << path;
        }
        QSet<QString> taken;
        QStringList kept;
        for (const QString &path : ours) {
            if (!list.contains(path))
                continue; // taken out by the host or the user already
            if (want.contains(path))
                kept << path;
            else
                taken.insert(path);
        }
        if (add.isEmpty() && taken.isEmpty()) {
            if (kept.isEmpty())
                mine->listed.remove(name);
            else
                mine->listed[name] = kept;
            continue;
        }
        if (list.badLine > 0) {
            problem(QStringLiteral("%1: line %2 is not a path %3 skips (%4): the file is left as it is, and "
                                   "%5 not added to it")
                        .arg(file)
                        .arg(list.badLine)
                        .arg(m_host, list.badReason,
                             count(int(add.size()), "plug-in that failed is", "plug-ins that failed are")));
            continue;
        }
        PlannedList plan;
        plan.name = name;
        plan.contents = hostListWith(list, add, taken);
        plan.ours = kept + add;
        plan.earlier = ours;
        plan.added = int(add.size());
        plan.taken = int(taken.size());
        plans << plan;
        // Recorded as ours before it is written, as entries are.
        mine->listed[name] = ours + add;
    }
    return plans;
}

void HostStep::finish(bool served)
{
    if (m_dirty)
        saveRecord();
    if (served && m_servedFolders.isEmpty())
        return; // each folder's problem said why
    if (!served && m_touchedFolders.isEmpty())
        return;
    const QString lists = QLatin1String(m_spelling.listsName);
    QStringList parts;
    if (served) {
        parts << QStringLiteral("%1 written").arg(count(m_written, "entry", "entries"));
        if (m_unchanged > 0)
            parts << QStringLiteral("%1 unchanged").arg(m_unchanged);
    }
    if (m_removed > 0 || !served)
        parts << QStringLiteral("%1 removed").arg(count(m_removed, "entry", "entries"));
    if (m_hostsOwn > 0)
        parts << QStringLiteral("%1 of %2's own kept").arg(m_hostsOwn).arg(m_host);
    QStringList told;
    if (m_listed > 0)
        told << QStringLiteral("%1 added to its %2")
                    .arg(count(m_listed, "plug-in that crashed, hung or was refused",
                               "plug-ins that crashed, hung or were refused"),
                         lists);
    if (m_unlisted > 0)
        told << QStringLiteral("%1 taken off its %2").arg(count(m_unlisted, "path", "paths"), lists);
    if (m_onTheirList > 0)
        told << QStringLiteral("%1 of ours stay on them (%2 or you put them there)")
                    .arg(count(m_onTheirList, "entry", "entries"), m_host);
    if (served && m_leftToHost > 0)
        told << QStringLiteral("%1 of its folders left for it to scan").arg(count(m_leftToHost, "file", "files"));
    const QString host = QLatin1String(m_spelling.host);
    QString line = served
        ? QStringLiteral("%1: served %2: %3").arg(host, inWords(m_servedFolders), parts.join(QStringLiteral(", ")))
        : QStringLiteral("%1: no longer served: %2: %3")
              .arg(host, inWords(m_touchedFolders), parts.join(QStringLiteral(", ")));
    if (served && !m_spelling.servedNote.isEmpty())
        told << m_spelling.servedNote;
    if (!told.isEmpty())
        line += QStringLiteral("; ") + told.join(QStringLiteral("; "));
    m_report->lines << line;
    m_report->changed = m_report->changed || !m_touchedFolders.isEmpty();
}

} // namespace

QString inWords(const QStringList &items)
{
    if (items.size() < 2)
        return items.join(QString());
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + items.constLast();
}

void keepHostInStep(const HostSpelling &spelling, const QList<HostPlace> &places, bool served,
                    const QString &recordFile, qint64 now, ServeReport *report)
{
    HostStep step(spelling, recordFile, now, report);
    if (!step.loadRecord())
        return;
    QStringList visited;
    for (const HostPlace &place : places) {
        step.bringInStep(place.folder, served, served ? place.wanted : HostWanted());
        visited << place.folder;
    }
    // Folders written before and not served now (a version of the host
    // gone, or serving turned off): what we wrote there goes.
    for (const QString &folder : step.recordedFolders()) {
        if (!visited.contains(folder))
            step.bringInStep(folder, false, HostWanted());
    }
    step.finish(served);
}

} // namespace ombrel
