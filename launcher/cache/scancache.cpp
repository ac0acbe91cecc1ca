/* SPDX-License-Identifier: ISC */
#include "launcher/cache/scancache.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/cache/listreader.h"
#include "launcher/core/systemerror.h"
#include "launcher/files/bridges.h"
#include "launcher/files/scannerset.h"

#include "contract/formatnames.h"
#include "contract/identity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ombrel {

namespace {

// 3: stamps hold status-change times and inodes. A list of 2 is read as
// it is: its stamps match no file's, so each plug-in is scanned once more.
const int kFormatVersion = kListFormatVersion;
const int kStampFormatVersion = 2;
// Read still: its results stand, but for the ok ones, which lack the
// plug-ins' descriptions and are scanned again (ScanResult's fromJson).
const int kEarlierFormatVersion = 1;

// flock() for as long as it lives; does nothing on a file that is not open.
class JournalLock
{
public:
    JournalLock(int fd, int operation)
        : m_fd(fd)
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, operation) != 0 && errno == EINTR) { }
        }
    }
    ~JournalLock()
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
    }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

private:
    int m_fd;
};

QByteArray readAll(int fd)
{
    QByteArray data;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, int(n));
        else if (n == 0 || errno != EINTR)
            return data;
    }
}

// Where an entry starts in a journal line of ours: after '{"entry":'.
constexpr int kEntryStart = 9;

// A JSON string as it appears in a document, quotes included.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Whether a result stands on what its route stands on (a Wine registry).
bool standsOnRoute(const QJsonObject &result)
{
    const LaunchRoute *route = routeOfBinary(result.value(QStringLiteral("binary")).toString());
    return route && route->standsOn;
}

// The stamp an entry was recorded under: the file's and the route's apart
// ("stamp", "registry"), or, in an entry of a list before they were, in
// one text for a result that stands on its route.
Stamp storedStamp(const QJsonObject &entry)
{
    const QString file = entry.value(QStringLiteral("stamp")).toString(QStringLiteral(""));
    if (entry.contains(QStringLiteral("registry")))
        return Stamp{file, entry.value(QStringLiteral("registry")).toString()};
    return standsOnRoute(entry.value(QStringLiteral("result")).toObject()) ? Stamp::fromCombined(file)
                                                                           : Stamp{file, QString()};
}
} // namespace

QString defaultCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + storeOrganizationName() + QStringLiteral("/ombrel-scan-cache.json");
}

ScanCache::ScanCache(QString file, QString scannerIdentity, QString linuxIdentity)
    : m_file(std::move(file))
    , m_identity(std::move(scannerIdentity))
    , m_linuxIdentity(linuxIdentity.isNull() ? m_identity : std::move(linuxIdentity))
{
}

const QString &ScanCache::identityOf(const QJsonObject &result) const
{
    return routeOfBinary(result.value(QStringLiteral("binary")).toString()) ? m_identity : m_linuxIdentity;
}

ScanCache::~ScanCache()
{
    if (m_journal >= 0)
        ::close(m_journal);
}

bool ScanCache::openJournal(QString *error)
{
    if (m_journal >= 0)
        return true;
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(m_file);
        return false;
    }
    const QString journal = m_file + QStringLiteral(".journal");
    m_journal = ::open(QFile::encodeName(journal).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_journal < 0) {
        *error = QStringLiteral("cannot write %1 (%2)").arg(journal, systemError(errno));
        return false;
    }
    return true;
}

bool ScanCache::readCache(QHash<QString, QJsonObject> *entries, QString *problem, int *version, QByteArray *bytes) const
{
    entries->clear();
    *version = 0;
    // Missing only when opening it says so: a file asked about first may
    // seem gone while another run renames its list over it, and saving
    // what was read then would empty the list.
    QByteArray contents;
    ListDocument document;
    document.read = readWholeFile(m_file, &contents, &document.reason);
    if (document.read == FileRead::Read) {
        document = parseListDocument(contents);
        if (bytes)
            *bytes = std::move(contents);
    }
    switch (document.read) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        *problem = QStringLiteral("cannot read %1 (%2)").arg(m_file, document.reason);
        return false;
    case FileRead::Read:
        break;
    }
    *version = document.version;
    if (*version > kFormatVersion) {
        // Rewriting it would lose what the newer version keeps; refused.
        *problem = QStringLiteral("%1 is a list of format %2, written by a newer version; this one reads up to %3")
                       .arg(m_file)
                       .arg(*version)
                       .arg(kFormatVersion);
        return false;
    }
    if (!document.parseError.isEmpty()
        || (*version != kFormatVersion && *version != kStampFormatVersion && *version != kEarlierFormatVersion)
        || !document.hasEntries()) {
        *problem
            = QStringLiteral("%1 is not a cache file of this version%2")
                  .arg(m_file,
                       !document.parseError.isEmpty() ? QStringLiteral(" (") + document.parseError + QLatin1Char(')')
                                                      : QString());
        return false;
    }
    const QJsonObject stored = document.root.value(QStringLiteral("entries")).toObject();
    entries->reserve(int(stored.size()));
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        entries->insert(it.key(), it.value().toObject());
    return true;
}

void ScanCache::replayJournal(const QByteArray &journal, QHash<QString, QJsonObject> *entries,
                              QHash<QString, QByteArray> *json) const
{
    // Each record starts on a line of its own, so one cut short by a kill
    // spoils no other; it does not parse and is skipped.
    for (const QByteArray &line : journal.split('\n')) {
        if (line.isEmpty())
            continue;
        const auto appended = m_appended.constFind(line);
        if (appended != m_appended.constEnd()) {
            if (appended->entry.isEmpty()) {
                entries->remove(appended->key);
                if (json)
                    json->remove(appended->key);
            } else {
                entries->insert(appended->key, appended->entry);
                if (json)
                    json->insert(appended->key, line.mid(kEntryStart, appended->jsonSize));
            }
            continue;
        }
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QString path = record.value(QStringLiteral("path")).toString();
        if (path.isEmpty())
            continue;
        const QJsonValue entry = record.value(QStringLiteral("entry"));
        if (entry.isObject())
            entries->insert(path, entry.toObject());
        else
            entries->remove(path);
        if (json)
            json->remove(path);
    }
}

void ScanCache::load(QString *warning)
{
    QString problem;
    openJournal(&problem); // a cache that cannot be written is still read
    QByteArray journal;
    {
        JournalLock lock(m_journal, LOCK_SH);
        int version = 0;
        if (!readCache(&m_entries, &problem, &version)) {
            if (version <= kFormatVersion) // a newer one: save() refuses it
                *warning = problem + QStringLiteral("; rebuilding it");
        } else if (version == kEarlierFormatVersion)
            *warning = QStringLiteral("%1 was written by an earlier version, which recorded no plug-in IDs: "
                                      "the plug-ins it names are scanned again once")
                           .arg(m_file);
        journal = m_journal >= 0 ? readAll(m_journal) : QByteArray();
    }
    replayJournal(journal, &m_entries);
    m_existed = !m_entries.isEmpty();
}

bool ScanCache::save(QString *error, bool checkWritable)
{
    if (!openJournal(error))
        return false;
    JournalLock lock(m_journal, LOCK_EX);

    // What other runs saved meanwhile, then this run's results the journal
    // could not take. A cache file that became unreadable is rebuilt from
    // what this run has.
    QHash<QString, QJsonObject> merged;
    QString problem;
    int version = 0;
    QByteArray saved;
    if (!readCache(&merged, &problem, &version, &saved)) {
        if (version > kFormatVersion) {
            *error = problem + QStringLiteral(": it is left as it is (name another list file, or remove it)");
            return false;
        }
        merged = std::move(m_entries);
    }
    m_entries.clear(); // merged has it all now; one copy is enough
    // The JSON of the entries this run appended, made when they were.
    QHash<QString, QByteArray> json;
    replayJournal(readAll(m_journal), &merged, &json);
    for (auto it = m_unjournaled.constBegin(); it != m_unjournaled.constEnd(); ++it) {
        if (it.value().isEmpty())
            merged.remove(it.key());
        else
            merged.insert(it.key(), it.value());
        json.remove(it.key());
    }

    m_entries = std::move(merged);
    QStringList paths = m_entries.keys();
    std::sort(paths.begin(), paths.end());
    QByteArray contents = "{\"version\":" + QByteArray::number(kFormatVersion) + ",\"entries\":{";
    for (int i = 0; i < paths.size(); ++i) {
        if (i > 0)
            contents += ',';
        const auto known = json.constFind(paths.at(i));
        contents += jsonString(paths.at(i)) + ':'
            + (known != json.constEnd() ? *known
                                        : QJsonDocument(m_entries.value(paths.at(i))).toJson(QJsonDocument::Compact));
    }
    contents += "}}\n";
    QString reason;
    const bool unchanged = contents == saved;
    if (unchanged ? checkWritable && !canReplaceFile(m_file, contents, &reason)
                  : !replaceFileContents(m_file, contents, &reason)) {
        *error = QStringLiteral("cannot write %1 (%2); it is left as it was").arg(m_file, reason);
        return false;
    }
    // Everything in the journal is in the file now. Left in it, it would
    // only be read again.
    [[maybe_unused]] const int truncated = ::ftruncate(m_journal, 0);
    m_unjournaled.clear();
    m_appended.clear();
    return true;
}

bool ScanCache::lookupCurrent(const QString &path, const QString &format, ScanResult *result,
                              const QString *stamp) const
{
    return lookup(path, format, false, result, stamp);
}

bool ScanCache::lookupStanding(const QString &path, const QString &format, ScanResult *result,
                               const QString *stamp) const
{
    return lookup(path, format, true, result, stamp);
}

QString ScanCache::routeStanding(const LaunchRoute *route) const
{
    if (!route || !route->standsOn)
        return QString();
    auto it = m_routeStandings.constFind(route->name);
    if (it == m_routeStandings.constEnd())
        it = m_routeStandings.insert(route->name, route->standsOn());
    return it.value();
}

bool ScanCache::lookup(const QString &path, const QString &format, bool anyScanner, ScanResult *result,
                       const QString *stamp) const
{
    const auto it = m_entries.constFind(resultKey(path, format));
    if (it == m_entries.constEnd())
        return false;
    const QJsonObject &entry = it.value();
    // A route's result stands on what the route stands on too.
    const QJsonObject stored = entry.value(QStringLiteral("result")).toObject();
    const Stamp recorded = storedStamp(entry);
    const Stamp now{stamp ? *stamp : listedStamp(path),
                    recorded.registry.isEmpty()
                        ? QString()
                        : routeStanding(routeOfBinary(stored.value(QStringLiteral("binary")).toString()))};
    if (now.file.isEmpty() || recorded != now)
        return false;
    // A Linux result recorded under every scanner's identity (before the
    // Linux scanners' had one of their own) stands while that is unchanged.
    const QString scanners = entry.value(QStringLiteral("scanner")).toString();
    if (!anyScanner && scanners != identityOf(stored) && scanners != m_identity)
        return false;
    ScanResult cached;
    if (!fromJson(stored, &cached) || cached.path != path || cached.format != format)
        return false;
    cached.cached = true;
    *result = cached;
    return true;
}

bool ScanCache::recordedStamp(const QString &path, const QString &format, Stamp *stamp) const
{
    const auto it = m_entries.constFind(resultKey(path, format));
    if (it == m_entries.constEnd())
        return false;
    *stamp = storedStamp(it.value());
    return true;
}

QList<QPair<QString, QString>> ScanCache::recorded() const
{
    QList<QPair<QString, QString>> found;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const QJsonObject result = it.value().value(QStringLiteral("result")).toObject();
        found.append({result.value(QStringLiteral("path")).toString(),
                      result.value(QStringLiteral("format")).toString(QLatin1String(formats::kUnnamed))});
    }
    return found;
}

bool ScanCache::recordedResult(const QString &path, const QString &format, ScanResult *result) const
{
    const auto it = m_entries.constFind(resultKey(path, format));
    return it != m_entries.constEnd() && fromJson(it.value().value(QStringLiteral("result")).toObject(), result);
}

bool ScanCache::insert(const ScanResult &result, const Stamp &stamp, QString *error, QJsonObject *made)
{
    if (!result.failure.isEmpty())
        return true;
    QJsonObject entry;
    // A bridge whose Windows file is gone is there all the same: its stamp
    // (the bridge's, with its Windows file's) shows when the file is back.
    const bool recordable = result.outcome != ScanOutcome::Missing || !result.bridgeTarget.isEmpty();
    if (recordable && !stamp.file.isEmpty()) {
        const QJsonObject json = toJson(result);
        if (made)
            *made = json;
        entry = QJsonObject{{QStringLiteral("stamp"), stamp.file},
                            {QStringLiteral("scanner"), identityOf(json)},
                            {QStringLiteral("result"), json}};
        if (standsOnRoute(json))
            entry.insert(QStringLiteral("registry"), stamp.registry);
    }
    return record(resultKey(result), entry, error);
}

bool ScanCache::forget(const QString &path, QString *error, const QString &format)
{
    QStringList keys;
    if (!format.isEmpty()) {
        if (m_entries.contains(resultKey(path, format)))
            keys << resultKey(path, format);
    } else {
        for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
            if (it.value().value(QStringLiteral("result")).toObject().value(QStringLiteral("path")).toString() == path)
                keys << it.key();
        }
    }
    bool ok = true;
    for (const QString &key : keys)
        ok = record(key, QJsonObject(), error) && ok;
    return ok;
}

bool ScanCache::record(const QString &key, const QJsonObject &entry, QString *error)
{
    if (entry.isEmpty())
        m_entries.remove(key);
    else
        m_entries.insert(key, entry);

    // {"entry":...,"path":key} as a JSON document of the two writes it (its
    // keys in order), the entry made once: "path" holds the key, as the
    // journal always called it.
    QByteArray line = "\n{";
    int jsonSize = 0;
    if (!entry.isEmpty()) {
        const QByteArray json = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        jsonSize = json.size();
        line += "\"entry\":" + json + ',';
    }
    line += "\"path\":" + jsonString(key) + '}';
    QString problem;
    if (openJournal(&problem)) {
        JournalLock lock(m_journal, LOCK_SH);
        ssize_t written = -1;
        do {
            written = ::write(m_journal, line.constData(), size_t(line.size()));
        } while (written < 0 && errno == EINTR);
        if (written == ssize_t(line.size())) {
            m_appended.insert(line.mid(1), Appended{key, entry, jsonSize});
            return true;
        }
        problem = QStringLiteral("cannot write %1.journal (%2)")
                      .arg(m_file, written < 0 ? systemError(errno) : QStringLiteral("the disk is full"));
    }
    m_unjournaled.insert(key, entry);
    *error = problem;
    return false;
}

QList<ScanResult> ScanCache::lookupRecorded(const QString &path) const
{
    // Spelled as recorded first; only then by what the spelling reaches,
    // which costs a look at every entry's file.
    const auto matching = [this](const auto &matches) {
        QList<ScanResult> found;
        for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
            const QJsonObject stored = it.value().value(QStringLiteral("result")).toObject();
            ScanResult result;
            if (matches(stored.value(QStringLiteral("path")).toString()) && fromJson(stored, &result))
                found << result;
        }
        std::sort(found.begin(), found.end(), [](const ScanResult &a, const ScanResult &b) {
            // The format stored under the bare path first, as it was the only one.
            const QLatin1String unnamed(formats::kUnnamed);
            return (a.format == unnamed) != (b.format == unnamed) ? a.format == unnamed : a.format < b.format;
        });
        return found;
    };
    const QList<ScanResult> exact = matching([&path](const QString &recorded) { return recorded == path; });
    if (!exact.isEmpty())
        return exact;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return matching([&](const QString &recorded) {
        const QFileInfo entry(recorded);
        return entry.absoluteFilePath() == absolute || (!canonical.isEmpty() && entry.canonicalFilePath() == canonical);
    });
}

} // namespace ombrel
