#include "launcher/hosts/ardour/ardourserve.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/files/binaryformat.h"
#include "launcher/files/candidates.h"
#include "launcher/hosts/ardour/ardourblacklist.h"
#include "launcher/hosts/ardour/ardourrecord.h"
#include "launcher/hosts/ardour/ardourwalk.h"
#include "launcher/hosts/hostfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

const QString kVst2 = QStringLiteral("vst2");
const QString kVst3 = QStringLiteral("vst3");

// What room a write needs beyond its bytes: a block for the file, and the
// same again for its temporary twin.
constexpr qint64 kBytesPerFile = 8192;

// Whether the scan ended by the plug-in's own doing, so that Ardour's own
// helper would fare no better: crashed, hung, out of memory, ended the
// process itself, or refused by the ban list. A failure on our side (the
// scanner could not start) says nothing of the plug-in.
bool failedByItself(const ScanResult &result)
{
    switch (result.outcome) {
    case ScanOutcome::Crashed:
    case ScanOutcome::TimedOut:
    case ScanOutcome::MemoryLimit:
    case ScanOutcome::Banned:
        return true;
    case ScanOutcome::Failed:
        return result.failure.isEmpty() && !result.notStarted;
    default:
        return false;
    }
}

// Whether a path can be a line of a blacklist: one with a line end in it
// would be read as two paths, the second any plug-in its name chose.
bool fitsOnALine(const QString &path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

// Whether this Ardour can load the binary: a Linux x86 library of its word size.
bool loadableBy(const ArdourPlaces &ardour, const QString &binary)
{
    const BinaryFormat format = readBinaryFormat(binary);
    return format.container == Container::Elf && format.architectures.size() == 1
        && format.architectures.constFirst().cpu == Cpu::X86
        && format.architectures.constFirst().bits == (ardour.bits == ArdourBits::X64 ? 64 : 32);
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The folder a user adds to Ardour's search path for a VST 2 file it does
// not search: the one of `ours` (the VST 2 folders searched by default:
// VST_PATH's, else ~/.vst, ...) it was found in, else its own.
QString folderToName(const QString &file, const QStringList &ours)
{
    for (const QString &folder : ours) {
        if (file.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
            return QDir::cleanPath(folder);
    }
    return QFileInfo(file).absolutePath();
}

QHash<QString, const ScanResult *> byRealPath(const QList<ScanResult> &results, const QString &format)
{
    QHash<QString, const ScanResult *> index;
    for (const ScanResult &result : results) {
        if (result.format != format)
            continue;
        const QString real = canonical(result.path);
        if (!real.isEmpty())
            index.insert(real, &result);
    }
    return index;
}

// A regular file's bytes; nothing for anything else (a FIFO put there
// would block the read for good).
QByteArray contentsOf(const QString &file)
{
    struct stat status = {};
    QByteArray contents;
    QString error;
    if (::lstat(QFile::encodeName(file).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || readWholeFile(file, &contents, &error) != FileRead::Read)
        return QByteArray();
    return contents;
}

bool exists(const QString &file)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(file).constData(), &status) == 0;
}

// "a, b and c"
QString listed(const QStringList &items)
{
    if (items.size() < 2)
        return items.join(QString());
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + items.constLast();
}

QString count(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One pass over every Ardour folder: the record read once, each folder
// brought in step, the record written, one line told.
class ArdourStep
{
public:
    ArdourStep(QString recordFile, qint64 now, ServeReport *report)
        : m_recordFile(std::move(recordFile))
        , m_now(now)
        , m_report(report)
    {
    }

    bool loadRecord()
    {
        QString error;
        if (readArdourRecord(m_recordFile, &m_record, &error))
            return true;
        m_report->problems << error + QStringLiteral(": Ardour's folders are left as they are");
        return false;
    }

    QStringList recordedFolders() const { return m_record.folders.keys(); }

    void bringInStep(const ArdourPlaces &ardour, bool served, const ArdourWanted &wanted);
    // Writes the record where it changed, and tells what was done.
    void finish(bool served);

private:
    struct Planned
    {
        QString name;
        ArdourEntry entry;
        QStringList earlier; // the digests recorded before, while the file still held ours
    };
    struct PlannedList
    {
        QString name;
        QByteArray contents; // the blacklist to write
        QStringList ours;    // our lines once it is written
        QStringList earlier; // our lines recorded before
        int added = 0;
        int taken = 0;
    };

    bool saveRecord()
    {
        QString error;
        if (writeArdourRecord(m_recordFile, m_record, &error))
            return true;
        m_report->problems << error;
        return false;
    }
    void problem(const QString &message) { m_report->problems << message; }
    // Whether each folder can be written to; where one cannot, why is told.
    bool writable(const QStringList &folders);
    // What each entry's name needs: written, left, or taken out.
    void planEntries(const ArdourPlaces &ardour, const ArdourWanted &wanted, ArdourRecord::Folder *mine,
                     QList<Planned> *writes, QStringList *removals);
    // Whether the entries fit in the folder's file system; where not, told.
    bool roomFor(const QString &vst, const QList<Planned> &writes);
    bool makeFolders(const QString &folder, bool entries, bool lists, ArdourRecord::Folder *mine);
    QList<PlannedList> planBlacklists(const ArdourPlaces &ardour, const ArdourWanted &wanted,
                                      ArdourRecord::Folder *mine);
    // Each written or taken out, recorded as it went; whether any file changed.
    bool writeEntries(const QString &vst, const QList<Planned> &writes, const QStringList &removals,
                      ArdourRecord::Folder *mine);
    bool writeBlacklists(const QString &folder, const QList<PlannedList> &lists, ArdourRecord::Folder *mine);

    QString m_recordFile;
    qint64 m_now;
    ServeReport *m_report;
    ArdourRecord m_record;
    QStringList m_servedFolders;
    QStringList m_touchedFolders;
    int m_written = 0;
    int m_unchanged = 0;
    int m_removed = 0;
    int m_ardoursOwn = 0;
    int m_listed = 0;
    int m_unlisted = 0;
    int m_onTheirList = 0;
    int m_leftToArdour = 0;
    QMap<QString, int> m_unsearched; // ArdourWanted::unsearched, of every Ardour served
    bool m_dirty = false;            // the record changed since it was read
};

void ArdourStep::bringInStep(const ArdourPlaces &ardour, bool served, const ArdourWanted &wanted)
{
    const QString vst = ardour.folder + QStringLiteral("/vst");
    ArdourRecord::Folder &mine = m_record.folders[ardour.folder];
    // Whatever way this ends, a record that changed is written once, at
    // the end of the step.
    const ArdourRecord::Folder before = mine;
    struct Compare
    {
        const ArdourRecord::Folder &before;
        const ArdourRecord::Folder &now;
        bool *dirty;
        ~Compare() { *dirty = *dirty || !(before == now); }
    } compare{before, mine, &m_dirty};
    // Told as served once nothing kept it from being so.
    const auto servedHere = [&] {
        if (served) {
            m_servedFolders << ardour.folder;
            m_leftToArdour += wanted.leftToArdour;
            for (auto it = wanted.unsearched.cbegin(); it != wanted.unsearched.cend(); ++it)
                m_unsearched[it.key()] = qMax(m_unsearched.value(it.key()), it.value());
        }
    };
    const bool anyListed = std::any_of(wanted.blacklists.cbegin(), wanted.blacklists.cend(),
                                       [](const QStringList &paths) { return !paths.isEmpty(); });
    if (mine.isEmpty() && wanted.entries.isEmpty() && !anyListed) {
        servedHere();
        return; // nothing to write, nothing of ours to take out: not even a folder made
    }
    if (!writable({ardour.folder, vst}))
        return;
    QList<Planned> writes;
    QStringList removals;
    planEntries(ardour, wanted, &mine, &writes, &removals);
    if (!roomFor(vst, writes))
        return;
    const QList<PlannedList> lists = planBlacklists(ardour, wanted, &mine);
    if (!makeFolders(ardour.folder, !writes.isEmpty(), !lists.isEmpty(), &mine))
        return;
    // Recorded before anything is written: a file of ours is never left
    // unrecorded, even by a run killed halfway.
    for (const Planned &write : writes)
        mine.entries[write.name] = {write.entry.binary, write.earlier + QStringList{ardourDigest(write.entry.xml)}};
    if ((!writes.isEmpty() || !lists.isEmpty()) && !saveRecord()) {
        problem(
            QStringLiteral("nothing is written in %1 unrecorded: its files are left as they were").arg(ardour.folder));
        mine = before;
        return;
    }
    servedHere();
    bool touched = writeEntries(vst, writes, removals, &mine);
    touched = writeBlacklists(ardour.folder, lists, &mine) || touched;
    if (!served && mine.entries.isEmpty()
        && std::all_of(mine.blacklisted.cbegin(), mine.blacklisted.cend(),
                       [](const QStringList &lines) { return lines.isEmpty(); })) {
        // Deepest first; one that holds anything (Ardour's files) stays.
        for (auto folder = mine.made.crbegin(); folder != mine.made.crend(); ++folder)
            ::rmdir(QFile::encodeName(*folder).constData());
        mine.made.clear();
    }
    if (touched)
        m_touchedFolders << ardour.folder;
}

bool ArdourStep::writable(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString why = whyNotWritable(folder);
        if (!why.isEmpty()) {
            problem(QStringLiteral("Ardour's folder %1 %2: nothing is written there, and its files are left as "
                                   "they were")
                        .arg(folder, why));
            return false;
        }
    }
    return true;
}

void ArdourStep::planEntries(const ArdourPlaces &ardour, const ArdourWanted &wanted, ArdourRecord::Folder *mine,
                             QList<Planned> *writes, QStringList *removals)
{
    const QString vst = ardour.folder + QStringLiteral("/vst");
    for (auto it = wanted.entries.constBegin(); it != wanted.entries.constEnd(); ++it) {
        const QString file = vst + QLatin1Char('/') + it.key();
        const QString digest = ardourDigest(it.value().xml);
        if (!exists(file)) {
            *writes << Planned{it.key(), it.value(), {}};
            continue;
        }
        const QByteArray now = contentsOf(file);
        const auto recorded = mine->entries.constFind(it.key());
        const bool ours = recorded != mine->entries.constEnd() && recorded->digests.contains(ardourDigest(now));
        QString why;
        const ArdourEntryState state = ardourEntryState(file, it.value(), ardour, &why);
        if (ours) {
            if (ardourDigest(now) == digest && state == ArdourEntryState::Accepted)
                ++m_unchanged;
            else
                *writes << Planned{it.key(), it.value(), recorded->digests};
            continue;
        }
        // Not ours (any more): Ardour's, or the user's.
        mine->entries.remove(it.key());
        switch (state) {
        case ArdourEntryState::Accepted:
            ++m_ardoursOwn;
            break;
        case ArdourEntryState::Stale:
            *writes << Planned{it.key(), it.value(), {}};
            break;
        case ArdourEntryState::NotArdours:
            problem(QStringLiteral("%1 is %2: no entry we wrote, so it is left as it is, and Ardour scans %3 itself")
                        .arg(file, why, it.value().binary));
            break;
        }
    }
    for (auto it = mine->entries.begin(); it != mine->entries.end();) {
        if (wanted.entries.contains(it.key())) {
            ++it;
            continue;
        }
        const QString file = vst + QLatin1Char('/') + it.key();
        if (exists(file) && it.value().digests.contains(ardourDigest(contentsOf(file)))) {
            *removals << it.key();
            ++it;
        } else {
            it = mine->entries.erase(it); // gone, or Ardour's own since
        }
    }
}

bool ArdourStep::roomFor(const QString &vst, const QList<Planned> &writes)
{
    qint64 needed = 0;
    for (const Planned &write : writes)
        needed += write.entry.xml.size() + kBytesPerFile;
    const qint64 free = writes.isEmpty() ? -1 : freeBytes(vst);
    if (free < 0 || free >= needed)
        return true;
    problem(QStringLiteral("Ardour's folder %1 is full (%2 bytes free, %3 needed): nothing is written there, "
                           "and its files are left as they were")
                .arg(vst)
                .arg(free)
                .arg(needed));
    return false;
}

bool ArdourStep::makeFolders(const QString &folder, bool entries, bool lists, ArdourRecord::Folder *mine)
{
    // Folders Ardour has not made yet are made as it makes them, and
    // recorded: taken out again once they hold nothing.
    const QString vst = folder + QStringLiteral("/vst");
    QString error;
    for (const QString &each : {folder, vst}) {
        const bool needed = each == vst ? entries : entries || lists;
        if (!needed || QFileInfo(each).isDir())
            continue;
        if (!makeHostFolder(each, each == vst ? 0700 : 0755, &error)) {
            problem(QStringLiteral("cannot make Ardour's folder %1 (%2): nothing is written there").arg(each, error));
            return false;
        }
        mine->made << each;
    }
    return true;
}

bool ArdourStep::writeEntries(const QString &vst, const QList<Planned> &writes, const QStringList &removals,
                              ArdourRecord::Folder *mine)
{
    bool touched = false;
    QString error;
    for (const Planned &write : writes) {
        const QString file = vst + QLatin1Char('/') + write.name;
        if (writeHostFile(file, write.entry.xml, ardourEntryTime(write.entry, m_now), &error)) {
            mine->entries[write.name].digests = QStringList{ardourDigest(write.entry.xml)};
            ++m_written;
            touched = true;
        } else {
            problem(QStringLiteral("cannot write %1 (%2): it is left as it was, and Ardour scans %3 itself")
                        .arg(file, error, write.entry.binary));
            if (write.earlier.isEmpty())
                mine->entries.remove(write.name);
            else
                mine->entries[write.name].digests = write.earlier;
        }
    }
    for (const QString &name : removals) {
        const QString file = vst + QLatin1Char('/') + name;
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

bool ArdourStep::writeBlacklists(const QString &folder, const QList<PlannedList> &lists, ArdourRecord::Folder *mine)
{
    bool touched = false;
    QString error;
    for (const PlannedList &list : lists) {
        const QString file = folder + QLatin1Char('/') + list.name;
        // One that holds nothing any more goes: we made it, or it had only ours.
        if (list.contents.isEmpty() ? removeHostFile(file, &error)
                                    : writeHostFile(file, list.contents, m_now, &error)) {
            mine->blacklisted[list.name] = list.ours;
            m_listed += list.added;
            m_unlisted += list.taken;
            touched = true;
        } else {
            problem(QStringLiteral("cannot write %1 (%2): it is left as it was").arg(file, error));
            mine->blacklisted[list.name] = list.earlier;
        }
    }
    return touched;
}

QList<ArdourStep::PlannedList> ArdourStep::planBlacklists(const ArdourPlaces &ardour, const ArdourWanted &wanted,
                                                          ArdourRecord::Folder *mine)
{
    QList<PlannedList> plans;
    QStringList names{ardour.blacklist(kVst2), ardour.blacklist(kVst3)};
    for (const QString &name : mine->blacklisted.keys()) {
        if (!names.contains(name))
            names << name;
    }
    for (const QString &name : names) {
        const QString file = ardour.folder + QLatin1Char('/') + name;
        const QStringList want = wanted.blacklists.value(name);
        const QStringList ours = mine->blacklisted.value(name);
        ArdourBlacklist list;
        QString error;
        if (!readArdourBlacklist(file, &list, &error)) {
            if (!want.isEmpty() || !ours.isEmpty())
                problem(QStringLiteral("cannot read %1 (%2): it is left as it is").arg(file, error));
            continue;
        }
        // Entries of ours Ardour skips all the same: told, never undone.
        const bool vst2 = name.startsWith(kVst2);
        for (const ArdourEntry &entry : wanted.entries) {
            if (entry.name.endsWith(QLatin1String(".v2i")) == vst2 && list.contains(entry.binary)
                && !ours.contains(entry.binary))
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
                continue; // taken out by Ardour or the user already
            if (want.contains(path))
                kept << path;
            else
                taken.insert(path);
        }
        if (add.isEmpty() && taken.isEmpty()) {
            if (kept.isEmpty())
                mine->blacklisted.remove(name);
            else
                mine->blacklisted[name] = kept;
            continue;
        }
        if (list.badLine > 0) {
            problem(
                QStringLiteral("%1: line %2 is not a path Ardour skips (%3): the file is left as it is, and "
                               "%4 not added to it")
                    .arg(file)
                    .arg(list.badLine)
                    .arg(list.badReason, count(int(add.size()), "plug-in that failed is", "plug-ins that failed are")));
            continue;
        }
        PlannedList plan;
        plan.name = name;
        plan.contents = ardourBlacklistWith(list, add, taken);
        plan.ours = kept + add;
        plan.earlier = ours;
        plan.added = int(add.size());
        plan.taken = int(taken.size());
        plans << plan;
        // Recorded as ours before it is written, as entries are.
        mine->blacklisted[name] = ours + add;
    }
    return plans;
}

void ArdourStep::finish(bool served)
{
    if (m_dirty)
        saveRecord();
    if (served && m_servedFolders.isEmpty())
        return; // each folder's problem said why
    if (!served && m_touchedFolders.isEmpty())
        return;
    QStringList parts;
    if (served) {
        parts << QStringLiteral("%1 written").arg(count(m_written, "entry", "entries"));
        if (m_unchanged > 0)
            parts << QStringLiteral("%1 unchanged").arg(m_unchanged);
    }
    if (m_removed > 0 || !served)
        parts << QStringLiteral("%1 removed").arg(count(m_removed, "entry", "entries"));
    if (m_ardoursOwn > 0)
        parts << QStringLiteral("%1 of Ardour's own kept").arg(m_ardoursOwn);
    QStringList lists;
    if (m_listed > 0)
        lists << QStringLiteral("%1 added to its blacklists")
                     .arg(count(m_listed, "plug-in that crashed, hung or was refused",
                                "plug-ins that crashed, hung or were refused"));
    if (m_unlisted > 0)
        lists << QStringLiteral("%1 taken off its blacklists").arg(count(m_unlisted, "path", "paths"));
    if (m_onTheirList > 0)
        lists << QStringLiteral("%1 of ours stay on them (Ardour or you put them there)")
                     .arg(count(m_onTheirList, "entry", "entries"));
    if (served && m_leftToArdour > 0)
        lists << QStringLiteral("%1 of its folders left for it to scan").arg(count(m_leftToArdour, "file", "files"));
    QString line = served
        ? QStringLiteral("ardour: served %1: %2").arg(listed(m_servedFolders), parts.join(QStringLiteral(", ")))
        : QStringLiteral("ardour: no longer served: %1: %2")
              .arg(listed(m_touchedFolders), parts.join(QStringLiteral(", ")));
    if (!lists.isEmpty())
        line += QStringLiteral("; ") + lists.join(QStringLiteral("; "));
    // What only the user can mend: Ardour's own search path.
    if (served && !m_unsearched.isEmpty()) {
        QStringList folders;
        int files = 0;
        for (auto it = m_unsearched.cbegin(); it != m_unsearched.cend(); ++it) {
            folders << it.key();
            files += it.value();
        }
        line += QStringLiteral("; Ardour does not search %1 (%2 of the list): add %3 to its Linux VST2 Path "
                               "(Edit > Preferences > Plugins > VST), then run ombrel-scan again")
                    .arg(listed(folders), count(files, "VST 2 plug-in file", "VST 2 plug-in files"),
                         QLatin1String(folders.size() == 1 ? "it" : "them"));
    }
    m_report->lines << line;
    m_report->changed = m_report->changed || !m_touchedFolders.isEmpty();
}

} // namespace

ArdourWanted ardourWanted(const ArdourPlaces &ardour, const QList<ScanResult> &results)
{
    ArdourWanted wanted;
    const QHash<QString, const ScanResult *> vst2 = byRealPath(results, kVst2);
    QSet<QString> searched; // by real path
    for (const QString &path : ardourVst2Paths(ardour.vst2Folders)) {
        searched.insert(canonical(path));
        const ScanResult *result = vst2.value(canonical(path));
        ArdourEntry entry;
        QString why;
        if (!result || !loadableBy(ardour, path))
            ++wanted.leftToArdour;
        else if (result->outcome == ScanOutcome::Ok && !cannotLoadHere(*result) && !result->descriptions.isEmpty()
                 && ardourVst2Entry(path, result->descriptions, ardour, &entry, &why))
            wanted.entries.insert(entry.name, entry);
        else if (failedByItself(*result) && fitsOnALine(path))
            wanted.blacklists[ardour.blacklist(kVst2)] << path;
        else
            ++wanted.leftToArdour;
    }
    const QStringList ours = defaultPluginFolders({kVst2});
    for (auto it = vst2.cbegin(); it != vst2.cend(); ++it) {
        const ScanResult &result = *it.value();
        if (!searched.contains(it.key()) && result.outcome == ScanOutcome::Ok && !cannotLoadHere(result)
            && !result.descriptions.isEmpty() && loadableBy(ardour, it.key()))
            ++wanted.unsearched[folderToName(result.path, ours)];
    }
    const QHash<QString, const ScanResult *> vst3 = byRealPath(results, kVst3);
    for (const QString &bundle : ardourVst3Paths(ardour.vst3Folders)) {
        const ScanResult *result = vst3.value(canonical(bundle));
        const QString module = ardourVst3Module(bundle, ardour);
        if (!QFileInfo::exists(module))
            continue; // no binary this Ardour would load: nothing of it to serve or leave
        if (!result || !loadableBy(ardour, module)) {
            ++wanted.leftToArdour;
        } else if (result->outcome == ScanOutcome::Ok && !cannotLoadHere(*result) && !result->descriptions.isEmpty()) {
            const ArdourEntry entry = ardourVst3Entry(bundle, result->descriptions, ardour);
            wanted.entries.insert(entry.name, entry);
        } else if (failedByItself(*result) && fitsOnALine(module)) {
            wanted.blacklists[ardour.blacklist(kVst3)] << module;
        } else {
            ++wanted.leftToArdour;
        }
    }
    return wanted;
}

void keepArdourInStep(const QList<ArdourPlaces> &ardours, const QList<ScanResult> &results, bool served,
                      const QString &recordFile, qint64 now, ServeReport *report)
{
    ArdourStep step(recordFile, now, report);
    if (!step.loadRecord())
        return;
    QStringList visited;
    for (const ArdourPlaces &ardour : ardours) {
        step.bringInStep(ardour, served, served ? ardourWanted(ardour, results) : ArdourWanted());
        visited << ardour.folder;
    }
    // Folders written before and not served now (a major removed, or
    // serving turned off): what we wrote there goes.
    for (const QString &folder : step.recordedFolders()) {
        if (visited.contains(folder))
            continue;
        ArdourPlaces gone;
        gone.folder = folder;
        step.bringInStep(gone, false, ArdourWanted());
    }
    step.finish(served);
}

void keepArdourInStep(const ServedList *list, ServeReport *report)
{
    const QList<ArdourPlaces> ardours = list ? ardourPlaces() : QList<ArdourPlaces>();
    const QList<ScanResult> results = list ? list->standing({kVst2, kVst3}) : QList<ScanResult>();
    keepArdourInStep(ardours, results, list != nullptr, ardourRecordFile(), QDateTime::currentSecsSinceEpoch(), report);
}

} // namespace ombrel
