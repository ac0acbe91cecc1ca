/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/audacity/audacityserve.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/hosts/audacity/audacityentry.h"
#include "launcher/hosts/audacity/audacityregistry.h"
#include "launcher/hosts/hostfolder.h"
#include "launcher/hosts/hostrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace ombrel {

namespace {

const char kHost[] = "audacity";
const QString kHostName = QStringLiteral("Audacity");
// What Audacity 3.2 writes first in a registry of its own: the version of
// the registry's layout, whose entries we spell.
const QString kVersionKey = QStringLiteral("pluginregistryversion");
const QString kVersion = QStringLiteral("1.2");

// The record's folders are registry files, its entries their groups by
// name, each with the plug-in it stands for.
using Mine = QMap<QString, HostRecord::Entry>;

// What we want in the registry: the groups by name, and for each the
// plug-in it stands for as Audacity's own entries name it (a file, an LV2 URI).
struct Wanted
{
    QMap<QString, AudacityGroup> groups;
    QMap<QString, QString> subjects;
    int stubs = 0;
};

// Whether the file fails Audacity's validation as it failed our scan (a
// bundle of LV2 specifications is none of Audacity's business).
bool failsValidation(const ScanResult &result)
{
    return failedByItself(result) || (result.outcome == ScanOutcome::NotAPlugin && !result.specifications);
}

Wanted wantedGroups(const AudacityPlaces &places, const QList<ScanResult> &results)
{
    Wanted wanted;
    for (const ScanResult &result : results) {
        const AudacityFormat *format = audacityFormatFor(places, result.format, result.path);
        if (!format)
            continue;
        bool listed = false;
        if (result.outcome == ScanOutcome::Ok && !cannotLoadHere(result)) {
            for (const PluginDescription &plugin : result.descriptions) {
                if (plugin.kind == PluginKind::instrument() || !audacityLists(*format, plugin))
                    continue;
                const AudacityGroup group = audacityEffect(*format, plugin, result.path);
                wanted.groups.insert(group.name, group);
                wanted.subjects.insert(group.name, format->pathIsId ? plugin.id : result.path);
                listed = true;
            }
        }
        // Audacity validates a file by its path: one of nothing but
        // instruments it refuses, as it refuses one that fails.
        const bool refused = result.outcome == ScanOutcome::Ok && !listed && !cannotLoadHere(result)
            && format->instruments == AudacityFormat::Instruments::FailValidation;
        if (!format->pathIsId && (refused || failsValidation(result))) {
            const AudacityGroup group = audacityStub(*format, result.path);
            wanted.groups.insert(group.name, group);
            wanted.subjects.insert(group.name, result.path);
            ++wanted.stubs;
        }
    }
    return wanted;
}

// The digest of a group as we wrote it, the user's choice left out.
QString digest(const AudacityGroup &group)
{
    QByteArray text = group.name.toUtf8() + '\n';
    for (const auto &pair : group.keys) {
        if (pair.first != audacityEnabledKey())
            text += pair.first.toUtf8() + '=' + pair.second.toUtf8() + '\n';
    }
    return hostDigest(text);
}

// The plug-ins Audacity's own entries stand for: each Path, and a file's
// without its ";<index>".
QSet<QString> theirSubjects(const AudacityRegistry &registry, const Mine &mine)
{
    QSet<QString> subjects;
    for (const QString &name : registry.groupNames()) {
        AudacityGroup group;
        if (mine.contains(name) || !registry.group(name, &group))
            continue;
        const QString path = group.value(QStringLiteral("Path"));
        if (path.isEmpty())
            continue;
        subjects.insert(path);
        if (path.contains(QLatin1Char(';')))
            subjects.insert(path.left(path.lastIndexOf(QLatin1Char(';'))));
    }
    return subjects;
}

struct Counts
{
    int written = 0;
    int unchanged = 0;
    int removed = 0;
    int theirs = 0;
};

// Brings one registry in step with `wanted`; *mine, the groups recorded
// as ours there, follows. False when it was left as it was.
bool bringInStep(const QString &file, const Wanted &wanted, Mine *mine, HostRecord *record, const QString &recordFile,
                 qint64 now, Counts *counts, ServeReport *report)
{
    const QString folder = QFileInfo(file).absolutePath();
    const QString leftAsIs = QStringLiteral("; Audacity's registry is left as it is");
    struct stat status = {};
    const bool exists = ::lstat(QFile::encodeName(file).constData(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        report->problems << QStringLiteral("%1: not a regular file%2").arg(file, leftAsIs);
        return false;
    }
    QByteArray contents;
    QString reason;
    if (exists && readWholeFile(file, &contents, &reason) == FileRead::Failed) {
        report->problems << QStringLiteral("%1: cannot be read (%2)%3").arg(file, reason, leftAsIs);
        return false;
    }
    if (!exists) {
        if (wanted.groups.isEmpty()) {
            mine->clear();
            return true;
        }
        contents = (kVersionKey + QLatin1Char('=') + kVersion + QLatin1Char('\n')).toUtf8();
    }
    AudacityRegistry registry;
    if (!registry.parse(contents, &reason)) {
        report->problems << QStringLiteral("%1: not a registry Audacity wrote (%2)%3").arg(file, reason, leftAsIs);
        return false;
    }
    // Another Audacity may spell its entries otherwise.
    if (registry.topValue(kVersionKey) != kVersion) {
        report->problems << QStringLiteral("%1: a registry of version '%2', whose entries are not known here (%3 is)%4")
                                .arg(file, registry.topValue(kVersionKey), kVersion, leftAsIs);
        return false;
    }

    const QSet<QString> theirs = theirSubjects(registry, *mine);
    Mine next; // ours once written
    for (auto want = wanted.groups.begin(); want != wanted.groups.end(); ++want) {
        AudacityGroup current;
        const bool present = registry.group(want.key(), &current);
        if (present && !(mine->contains(want.key()) && mine->value(want.key()).digests.contains(digest(current)))) {
            ++counts->theirs; // Audacity's own, or rewritten by it since
            continue;
        }
        if (!present && theirs.contains(wanted.subjects.value(want.key()))) {
            ++counts->theirs;
            continue;
        }
        AudacityGroup group = want.value();
        if (present) {
            // The user's choice stays.
            for (auto &pair : group.keys) {
                if (pair.first == audacityEnabledKey())
                    pair.second = current.value(audacityEnabledKey());
            }
        }
        // Compared and recorded as a reader gets it back.
        const AudacityGroup read = audacityGroupAsRead(group);
        if (present && current == read)
            ++counts->unchanged;
        else {
            registry.setGroup(group);
            ++counts->written;
        }
        next.insert(want.key(), {wanted.subjects.value(want.key()), {digest(read)}});
    }
    for (auto old = mine->begin(); old != mine->end(); ++old) {
        AudacityGroup current;
        if (wanted.groups.contains(old.key()) || !registry.group(old.key(), &current))
            continue;
        // One Audacity rewrote since is its own now.
        if (old.value().digests.contains(digest(current))) {
            registry.removeGroup(old.key());
            ++counts->removed;
        }
    }
    const QByteArray after = registry.contents();
    if (exists && after == contents) {
        *mine = next;
        return true;
    }

    // Recorded before it is written: a run that stops between the two
    // still knows every group that may be ours.
    Mine during = *mine;
    for (auto group = next.begin(); group != next.end(); ++group) {
        HostRecord::Entry &entry = during[group.key()];
        entry.subject = group.value().subject;
        for (const QString &one : group.value().digests) {
            if (!entry.digests.contains(one))
                entry.digests << one;
        }
    }
    record->folders[file].entries = during;
    QString error;
    if (!writeHostRecord(recordFile, kHostName, *record, &error)) {
        report->problems << error + leftAsIs;
        return false;
    }
    const QString why = whyNotWritable(folder);
    if (!why.isEmpty()) {
        report->problems << QStringLiteral("%1 %2%3").arg(folder, why, leftAsIs);
        return false;
    }
    if (!makeHostFolder(folder, 0755, &error) || !writeHostFile(file, after, now, &error)) {
        report->problems << QStringLiteral("%1: cannot be written (%2)%3").arg(file, error, leftAsIs);
        return false;
    }
    report->changed = true;
    *mine = next;
    return true;
}

} // namespace

QString audacityRecordFile()
{
    return hostRecordFile(kHost);
}

void keepAudacityInStep(const AudacityPlaces &places, const QList<ScanResult> &results, bool served,
                        const QString &recordFile, qint64 now, ServeReport *report)
{
    HostRecord record;
    QString error;
    if (!readHostRecord(recordFile, kHostName, &record, &error)) {
        report->problems << error + QStringLiteral(": Audacity's registry is left as it is");
        return;
    }
    const Wanted wanted = served ? wantedGroups(places, results) : Wanted();
    QStringList registries = record.folders.keys();
    if (served && !registries.contains(places.registry))
        registries << places.registry;
    Counts counts;
    for (const QString &file : registries) {
        Mine mine = record.folders.value(file).entries;
        const bool current = file == places.registry;
        if (bringInStep(file, current ? wanted : Wanted(), &mine, &record, recordFile, now, &counts, report))
            record.folders[file].entries = mine;
    }
    if (!writeHostRecord(recordFile, kHostName, record, &error))
        report->problems << error;
    if (!served) {
        if (counts.removed > 0)
            report->lines << QStringLiteral("audacity: not served: %1 entries we wrote taken out").arg(counts.removed);
        return;
    }
    report->lines << QStringLiteral("audacity: %1: %2 entries (%3 of them for files it would fail to validate): %4 "
                                    "written, %5 unchanged, %6 taken out, %7 left to Audacity's own entries")
                         .arg(places.registry)
                         .arg(wanted.groups.size())
                         .arg(wanted.stubs)
                         .arg(counts.written)
                         .arg(counts.unchanged)
                         .arg(counts.removed)
                         .arg(counts.theirs);
}

void keepAudacityInStep(const ServedList *list, ServeReport *report)
{
    int count = 0;
    const AudacityFormat *rows = audacityFormats(&count);
    QStringList formats;
    for (int i = 0; i < count; ++i)
        formats << QLatin1String(rows[i].format);
    keepAudacityInStep(audacityPlaces(QProcessEnvironment::systemEnvironment()),
                       list ? list->standing(formats) : QList<ScanResult>(), list != nullptr, audacityRecordFile(),
                       QDateTime::currentSecsSinceEpoch(), report);
}

} // namespace ombrel
