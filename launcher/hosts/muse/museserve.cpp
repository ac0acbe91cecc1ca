/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/muse/museserve.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/hosts/hostrecord.h"
#include "launcher/hosts/hoststep.h"
#include "launcher/hosts/muse/museownhelper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>

namespace ombrel {

namespace {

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

// A regular file's bytes; false for anything else (a FIFO put there would
// block the read for good) and for one that cannot be read.
bool regularContents(const QString &file, QByteArray *contents)
{
    struct stat status = {};
    QString error;
    return ::lstat(QFile::encodeName(file).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && readWholeFile(file, contents, &error) == FileRead::Read;
}

// The entries of MusE's current files, whoever wrote them; a file it could
// not read either holds nothing that stands.
QList<MuseEntry> cachedEntries(const QString &folder)
{
    QList<MuseEntry> entries;
    for (int index = 0; index < kMuseCacheCount; ++index) {
        QByteArray contents;
        QList<MuseEntry> found;
        QString error;
        if (regularContents(folder + QLatin1Char('/') + museCacheFileName(MuseCache(index)), &contents)
            && readMuseCache(contents, MuseCache(index), &found, &error))
            entries += found;
    }
    return entries;
}

// What a file at a cache's name is to MusE: ours as wanted, a cache of its
// own (its entries that still hold are in ours, so it is replaced), or
// something else, left alone.
HostFileState judgeMuseCache(const QString &file, const HostFile &wanted, QString *why)
{
    QByteArray contents;
    if (!regularContents(file, &contents)) {
        *why = QStringLiteral("not a regular file that can be read");
        return HostFileState::NotTheHosts;
    }
    if (contents == wanted.contents)
        return HostFileState::Accepted;
    QList<MuseEntry> entries;
    QString error;
    if (readMuseCache(contents, MuseCache::Unknown, &entries, &error))
        return HostFileState::Stale;
    *why = error;
    return HostFileState::NotTheHosts;
}

MuseWanted wantedNow(const MusePlaces &places, const QList<ScanResult> &results)
{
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
    return museWanted(museWalk(places), cachedEntries(places.folder), results, own);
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

void keepMuseInStep(const MusePlaces &places, const QList<ScanResult> &results, bool served, const QString &recordFile,
                    qint64 now, ServeReport *report)
{
    HostPlace place;
    place.folder = places.folder;
    QString summary; // told only once the step has served the folder
    if (served) {
        const MuseWanted wanted = wantedNow(places, results);
        if (wanted.uncovered.isEmpty()) {
            for (int index = 0; index < kMuseCacheCount; ++index) {
                const QString name = museCacheFileName(MuseCache(index));
                // What MusE does without it, as the step's messages say:
                // "... and MusE scans every plug-in file itself".
                place.wanted.files.insert(
                    name, HostFile{QStringLiteral("every plug-in file"), museCacheXml(wanted.caches[index]), {}, {}});
            }
            int plugins = 0;
            for (int index = 0; index < kMuseCacheCount; ++index) {
                if (MuseCache(index) != MuseCache::Unknown)
                    plugins += int(wanted.caches[index].size());
            }
            summary = QStringLiteral("its caches list %1: %2 from our list (%3 without a plug-in it can load), "
                                     "%4 as its caches had them, %5 of MusE's own by its helper")
                          .arg(counted(plugins, "plug-in", "plug-ins"), counted(wanted.described, "file", "files"))
                          .arg(wanted.withoutPlugin)
                          .arg(wanted.kept)
                          .arg(wanted.byItsHelper);
        } else {
            // MusE would scan every file again all the same: nothing of
            // ours is wanted there.
            place.wanted.leftToHost = int(wanted.uncovered.size());
            report->lines << QStringLiteral("muse: MusE scans every plug-in file again at its next start: %1 of its "
                                            "folders in neither our list nor its caches (first: %2)")
                                 .arg(counted(int(wanted.uncovered.size()), "file", "files"),
                                      wanted.uncovered.constFirst());
        }
    }
    HostSpelling spelling;
    spelling.host = "muse";
    spelling.hostName = "MusE";
    spelling.folderMode = 0755;
    spelling.judge = [](const QString &file, const QString &, const HostFile &wanted, QString *why) {
        return judgeMuseCache(file, wanted, why);
    };
    const int told = int(report->lines.size());
    keepHostInStep(spelling, {place}, served, recordFile, now, report);
    if (!summary.isEmpty() && report->lines.size() > told
        && report->lines.constLast().startsWith(QLatin1String("muse: served ")))
        report->lines.last() += QStringLiteral("; ") + summary;
}

void keepMuseInStep(const ServedList *list, ServeReport *report)
{
    const QList<ScanResult> results = list
        ? list->standing({QStringLiteral("ladspa"), QStringLiteral("dssi"), QStringLiteral("vst2")})
        : QList<ScanResult>();
    keepMuseInStep(musePlaces(QProcessEnvironment::systemEnvironment()), results, list != nullptr,
                   hostRecordFile("muse"), QDateTime::currentSecsSinceEpoch(), report);
}

} // namespace ombrel
