#include "launcher/hosts/muse/museserve.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/cache/scancache.h"
#include "launcher/hosts/hostfolder.h"
#include "launcher/hosts/muse/museownhelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sys/stat.h>

namespace ombrel {

namespace {

// What we wrote in MusE's folders: by cache folder, by file name, the
// digests of the contents we wrote (two while a write is under way). Kept
// in our own cache folder, so that a file MusE rewrote since is its own.
using MuseRecord = QMap<QString, QMap<QString, QStringList>>;

QString digest(const QByteArray &contents)
{
    return QString::fromLatin1(QCryptographicHash::hash(contents, QCryptographicHash::Sha1).toHex());
}

bool readRecord(const QString &file, MuseRecord *record, QString *error)
{
    QByteArray contents;
    QString reason;
    switch (readWholeFile(file, &contents, &reason)) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        *error = QStringLiteral("%1: cannot read what we wrote for MusE (%2)").arg(file, reason);
        return false;
    case FileRead::Read:
        break;
    }
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (!document.isObject()) {
        *error = QStringLiteral("%1: not our record of what we wrote for MusE").arg(file);
        return false;
    }
    const QJsonObject folders = document.object();
    for (auto folder = folders.begin(); folder != folders.end(); ++folder) {
        const QJsonObject files = folder.value().toObject();
        for (auto entry = files.begin(); entry != files.end(); ++entry) {
            QStringList digests;
            for (const QJsonValue &value : entry.value().toArray())
                digests << value.toString();
            (*record)[folder.key()].insert(entry.key(), digests);
        }
    }
    return true;
}

bool writeRecord(const QString &file, const MuseRecord &record, QString *error)
{
    QString reason;
    if (record.isEmpty()) {
        if (removeHostFile(file, &reason))
            return true;
        *error = QStringLiteral("%1: cannot take out our record of what we wrote for MusE (%2)").arg(file, reason);
        return false;
    }
    QJsonObject folders;
    for (auto folder = record.begin(); folder != record.end(); ++folder) {
        QJsonObject files;
        for (auto entry = folder->begin(); entry != folder->end(); ++entry)
            files.insert(entry.key(), QJsonArray::fromStringList(entry.value()));
        folders.insert(folder.key(), files);
    }
    if (QDir().mkpath(QFileInfo(file).absolutePath())
        && replaceFileContents(file, QJsonDocument(folders).toJson(), &reason))
        return true;
    *error = QStringLiteral("%1: cannot record what we write for MusE (%2); MusE's files are left as they are")
                 .arg(file, reason.isEmpty() ? QStringLiteral("its folder cannot be made") : reason);
    return false;
}

// The results of each file, by the path the list has and by its real path,
// so that MusE's spelling of it through a link finds them.
QHash<QString, QList<const ScanResult *>> byPath(const QList<ScanResult> &results)
{
    QHash<QString, QList<const ScanResult *>> index;
    for (const ScanResult &result : results) {
        index[result.path] << &result;
        const QString real = QFileInfo(result.path).canonicalFilePath();
        if (!real.isEmpty() && real != result.path)
            index[real] << &result;
    }
    return index;
}

QString counted(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

class MuseStep
{
public:
    MuseStep(const MusePlaces &places, QString recordFile, ServeReport *report)
        : m_places(places)
        , m_recordFile(std::move(recordFile))
        , m_report(report)
    {
    }
    void serve(const QList<ScanResult> &results);
    void takeOut();

private:
    QString fileOf(MuseCache cache) const { return m_places.folder + QLatin1Char('/') + museCacheFileName(cache); }
    // MusE's current files, read; false (told) where one cannot be read.
    bool readCurrent(QByteArray (&contents)[kMuseCacheCount], QList<MuseEntry> *entries);
    bool save()
    {
        QString error;
        if (writeRecord(m_recordFile, m_record, &error))
            return true;
        m_report->problems << error;
        return false;
    }

    MusePlaces m_places;
    QString m_recordFile;
    ServeReport *m_report;
    MuseRecord m_record;
};

bool MuseStep::readCurrent(QByteArray (&contents)[kMuseCacheCount], QList<MuseEntry> *entries)
{
    for (int index = 0; index < kMuseCacheCount; ++index) {
        const MuseCache cache = MuseCache(index);
        QString reason;
        struct stat status = {};
        const QByteArray name = QFile::encodeName(fileOf(cache));
        // Only a regular file is read: a FIFO put there would block the read.
        if (::lstat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
            m_report->problems
                << QStringLiteral("%1: not a regular file; MusE's caches are left as they are").arg(fileOf(cache));
            return false;
        }
        if (readWholeFile(fileOf(cache), &contents[index], &reason) == FileRead::Failed) {
            m_report->problems << QStringLiteral("%1: cannot be read (%2); MusE's caches are left as they are")
                                      .arg(fileOf(cache), reason);
            return false;
        }
        QList<MuseEntry> found;
        // A file MusE could not read either holds nothing that stands.
        if (readMuseCache(contents[index], cache, &found, &reason))
            *entries += found;
    }
    return true;
}

void MuseStep::serve(const QList<ScanResult> &results)
{
    QString error;
    if (!readRecord(m_recordFile, &m_record, &error)) {
        m_report->problems << error + QStringLiteral("; MusE's caches are left as they are");
        return;
    }
    const QString why = whyNotWritable(m_places.folder);
    if (!why.isEmpty()) {
        m_report->problems << QStringLiteral("%1 %2: MusE's caches are left as they are").arg(m_places.folder, why);
        return;
    }
    QByteArray current[kMuseCacheCount];
    QList<MuseEntry> cached;
    if (!readCurrent(current, &cached))
        return;
    const QString helper = museHelper();
    // Long enough for a synth that loads its sounds; MusE itself waits 6 s
    // before it asks the user.
    constexpr int kHelperTimeoutMs = 10000;
    const MuseOwnDescriber own = [&helper](const QString &file, QList<MuseEntry> *entries, QString *why) {
        if (helper.isEmpty()) {
            *why = QStringLiteral("MusE's helper muse_plugin_scan is not installed");
            return false;
        }
        return describeWithMuseHelper(helper, file, kHelperTimeoutMs, entries, why);
    };
    const MuseWanted wanted = museWanted(museWalk(m_places), cached, results, own);
    if (!wanted.uncovered.isEmpty()) {
        // MusE would scan every file again all the same: nothing is written.
        m_report->lines << QStringLiteral("muse: %1 left to MusE, which scans every plug-in file again at its next "
                                          "start: %2 of its folders in neither our list nor its caches (first: %3)")
                               .arg(m_places.folder, counted(wanted.uncovered.size(), "file", "files"),
                                    wanted.uncovered.constFirst());
        return;
    }
    QByteArray contents[kMuseCacheCount];
    QStringList changed;
    for (int index = 0; index < kMuseCacheCount; ++index) {
        contents[index] = museCacheXml(wanted.caches[index]);
        if (contents[index] != current[index] || !QFileInfo::exists(fileOf(MuseCache(index))))
            changed << museCacheFileName(MuseCache(index));
    }
    int plugins = 0;
    for (int index = 0; index < kMuseCacheCount; ++index) {
        if (MuseCache(index) != MuseCache::Unknown)
            plugins += int(wanted.caches[index].size());
    }
    const QString summary
        = QStringLiteral("%1; %2 from our list (%3 without a plug-in it can load), %4 as MusE has them, %5 of "
                         "MusE's own by its helper")
              .arg(counted(plugins, "plug-in", "plug-ins"), counted(wanted.described, "file", "files"))
              .arg(wanted.withoutPlugin)
              .arg(wanted.kept)
              .arg(wanted.byItsHelper);
    if (changed.isEmpty()) {
        m_report->lines << QStringLiteral("muse: served %1: unchanged (%2)").arg(m_places.folder, summary);
        return;
    }
    if (!makeHostFolder(m_places.folder, 0755, &error)) {
        m_report->problems << QStringLiteral("%1: cannot be made (%2): MusE's caches are left as they are")
                                  .arg(m_places.folder, error);
        return;
    }
    // Recorded before it is written: a step cut short leaves files we
    // still know as ours.
    QMap<QString, QStringList> &mine = m_record[m_places.folder];
    for (int index = 0; index < kMuseCacheCount; ++index) {
        // The file there now stays ours until the new one is in place.
        QStringList &digests = mine[museCacheFileName(MuseCache(index))];
        const QString there = digest(current[index]);
        digests = (digests.contains(there) ? QStringList{there} : QStringList()) << digest(contents[index]);
        digests.removeDuplicates();
    }
    if (!save())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int index = 0; index < kMuseCacheCount; ++index) {
        const QString name = museCacheFileName(MuseCache(index));
        if (changed.contains(name) && !writeHostFile(fileOf(MuseCache(index)), contents[index], now, &error)) {
            // MusE scans every file again when one of its six is stale;
            // the others, written or not, change nothing of that.
            m_report->problems << QStringLiteral("%1: cannot be written (%2); MusE scans its plug-ins itself")
                                      .arg(fileOf(MuseCache(index)), error);
            m_report->changed = true;
            return;
        }
        mine[name] = QStringList{digest(contents[index])};
    }
    save();
    m_report->changed = true;
    m_report->lines << QStringLiteral("muse: served %1: wrote %2 (%3)")
                           .arg(m_places.folder, changed.join(QStringLiteral(", ")), summary);
}

void MuseStep::takeOut()
{
    QString error;
    if (!readRecord(m_recordFile, &m_record, &error)) {
        m_report->problems << error + QStringLiteral("; MusE's caches are left as they are");
        return;
    }
    for (const QString &folder : m_record.keys()) {
        int removed = 0;
        const QMap<QString, QStringList> files = m_record.value(folder);
        for (auto entry = files.begin(); entry != files.end(); ++entry) {
            const QString file = folder + QLatin1Char('/') + entry.key();
            QByteArray contents;
            // A file MusE rewrote since is its own, and stays.
            if (readWholeFile(file, &contents, &error) != FileRead::Read || !entry.value().contains(digest(contents)))
                continue;
            if (!removeHostFile(file, &error)) {
                m_report->problems << QStringLiteral("%1: cannot be taken out (%2)").arg(file, error);
                return;
            }
            ++removed;
        }
        m_record.remove(folder);
        if (!save())
            return;
        if (removed > 0) {
            m_report->changed = true;
            m_report->lines << QStringLiteral(
                                   "muse: took out %1 of ours from %2: MusE scans its plug-ins itself at its "
                                   "next start")
                                   .arg(counted(removed, "cache file", "cache files"), folder);
        }
    }
}

} // namespace

qint64 museFileTime(const QString &file)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
}

MuseWanted museWanted(const QStringList &walk, const QList<MuseEntry> &cached, const QList<ScanResult> &results,
                      const MuseOwnDescriber &own)
{
    QHash<QString, QList<const MuseEntry *>> cachedByFile;
    for (const MuseEntry &entry : cached)
        cachedByFile[entry.file] << &entry;
    const QHash<QString, QList<const ScanResult *>> resultsByFile = byPath(results);
    MuseWanted wanted;
    for (const QString &file : walk) {
        const qint64 time = museFileTime(file);
        const QList<const MuseEntry *> there = cachedByFile.value(file);
        const bool holds = !there.isEmpty() && std::all_of(there.begin(), there.end(), [time](const MuseEntry *entry) {
            return entry->fileTime() == time;
        });
        if (holds) {
            for (const MuseEntry *entry : there)
                wanted.caches[int(entry->cache)] << *entry;
            ++wanted.kept;
            continue;
        }
        QList<const ScanResult *> found = resultsByFile.value(file);
        if (found.isEmpty())
            found = resultsByFile.value(QFileInfo(file).canonicalFilePath());
        const ScanResult *result = museResult(found);
        const QList<MuseEntry> entries = result ? museEntries(*result, file, time) : QList<MuseEntry>();
        if (entries.isEmpty() && own && isMuseOwnFile(file)) {
            QList<MuseEntry> described;
            QString why;
            if (own(file, &described, &why)) {
                for (const MuseEntry &entry : described)
                    wanted.caches[int(entry.cache)] << entry;
                ++wanted.byItsHelper;
            } else {
                wanted.uncovered << QStringLiteral("%1: %2").arg(file, why);
            }
            continue;
        }
        if (entries.isEmpty() || time < 0) {
            wanted.uncovered << file + QStringLiteral(": not in the list");
            continue;
        }
        for (const MuseEntry &entry : entries)
            wanted.caches[int(entry.cache)] << entry;
        ++wanted.described;
        if (entries.constFirst().cache == MuseCache::Unknown)
            ++wanted.withoutPlugin;
    }
    return wanted;
}

QString museRecordFile()
{
    return QFileInfo(defaultCacheFile()).absolutePath() + QStringLiteral("/served-muse.json");
}

void keepMuseInStep(const MusePlaces &places, const QList<ScanResult> &results, bool served, const QString &recordFile,
                    ServeReport *report)
{
    MuseStep step(places, recordFile, report);
    if (served)
        step.serve(results);
    else
        step.takeOut();
}

void keepMuseInStep(const ServedList *list, ServeReport *report)
{
    const QList<ScanResult> results = list
        ? list->standing({QStringLiteral("ladspa"), QStringLiteral("dssi"), QStringLiteral("vst2")})
        : QList<ScanResult>();
    keepMuseInStep(musePlaces(QProcessEnvironment::systemEnvironment()), results, list != nullptr, museRecordFile(),
                   report);
}

} // namespace ombrel
