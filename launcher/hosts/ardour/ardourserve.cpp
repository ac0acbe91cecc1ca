/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/ardour/ardourserve.h"

#include "launcher/files/binaryformat.h"
#include "launcher/files/candidates.h"
#include "launcher/hosts/ardour/ardourwalk.h"
#include "launcher/hosts/hostrecord.h"
#include "launcher/hosts/hoststep.h"
#include "launcher/hosts/servedhosts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace ombrel {

namespace {

const QString kVst2 = QStringLiteral("vst2");
const QString kVst3 = QStringLiteral("vst3");
const QString kEntries = QStringLiteral("vst/"); // the subfolder of its cache folder its entries are in

// Whether one of the file's plug-ins crashed or hung while its processing
// was checked: Ardour would fare no better running it.
bool failedItsCheck(const ScanResult &result)
{
    return std::any_of(result.descriptions.begin(), result.descriptions.end(), [](const PluginDescription &d) {
        return d.check == QLatin1String("crashed") || d.check == QLatin1String("hung");
    });
}

// Whether this Ardour can load the binary: a Linux x86 library of its word size.
bool loadableBy(const ArdourPlaces &ardour, const QString &binary)
{
    const BinaryFormat format = readBinaryFormat(binary);
    return format.container == Container::Elf && format.architectures.size() == 1
        && format.architectures.constFirst().cpu == Cpu::X86
        && format.architectures.constFirst().bits == (ardour.bits == ArdourBits::X64 ? 64 : 32);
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

// What only the user can mend, told on the served line: the folders of
// VST 2 plug-ins of the list that no Ardour served searches.
QString unsearchedNote(const QMap<QString, int> &unsearched)
{
    if (unsearched.isEmpty())
        return QString();
    QStringList folders;
    int files = 0;
    for (auto it = unsearched.cbegin(); it != unsearched.cend(); ++it) {
        folders << it.key();
        files += it.value();
    }
    return QStringLiteral("Ardour does not search %1 (%2 %3 of the list): add %4 to its Linux VST2 Path "
                          "(Edit > Preferences > Plugins > VST), then run ombrel-scan again")
        .arg(inWords(folders))
        .arg(files)
        .arg(QLatin1String(files == 1 ? "VST 2 plug-in file" : "VST 2 plug-in files"),
             QLatin1String(folders.size() == 1 ? "it" : "them"));
}

} // namespace

ArdourWanted ardourWanted(const ArdourPlaces &ardour, const QList<ScanResult> &results, bool checkBlacklist)
{
    ArdourWanted wanted;
    const QHash<QString, const ScanResult *> vst2 = standingByRealPath(results, kVst2);
    QSet<QString> searched; // by real path
    for (const QString &path : ardourVst2Paths(ardour.vst2Folders)) {
        searched.insert(QFileInfo(path).canonicalFilePath());
        const ScanResult *result = vst2.value(QFileInfo(path).canonicalFilePath());
        ArdourEntry entry;
        QString why;
        if (!result || !loadableBy(ardour, path))
            ++wanted.leftToArdour;
        else if (checkBlacklist && failedItsCheck(*result) && fitsOnALine(path))
            wanted.blacklists[ardour.blacklist(kVst2)] << path;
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
    const QHash<QString, const ScanResult *> vst3 = standingByRealPath(results, kVst3);
    for (const QString &bundle : ardourVst3Paths(ardour.vst3Folders)) {
        const ScanResult *result = vst3.value(QFileInfo(bundle).canonicalFilePath());
        const QString module = ardourVst3Module(bundle, ardour);
        if (!QFileInfo::exists(module))
            continue; // no binary this Ardour would load: nothing of it to serve or leave
        if (!result || !loadableBy(ardour, module)) {
            ++wanted.leftToArdour;
        } else if (checkBlacklist && failedItsCheck(*result) && fitsOnALine(module)) {
            wanted.blacklists[ardour.blacklist(kVst3)] << module;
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
                      const QString &recordFile, qint64 now, ServeReport *report, bool checkBlacklist)
{
    // Each Ardour's entries by their name in its vst folder, which its
    // judge looks up.
    QHash<QString, ArdourWanted> wantedIn;
    QHash<QString, ArdourPlaces> ardourOf;
    QList<HostPlace> places;
    QMap<QString, int> unsearched; // of every Ardour served
    for (const ArdourPlaces &ardour : ardours) {
        const ArdourWanted wanted = served ? ardourWanted(ardour, results, checkBlacklist) : ArdourWanted();
        for (auto it = wanted.unsearched.cbegin(); it != wanted.unsearched.cend(); ++it)
            unsearched[it.key()] = qMax(unsearched.value(it.key()), it.value());
        HostPlace place;
        place.folder = ardour.folder;
        for (const ArdourEntry &entry : wanted.entries)
            place.wanted.files.insert(kEntries + entry.name,
                                      HostFile{entry.binary, entry.xml, entry.stamped, ardour.blacklist(entry.format)});
        place.wanted.lists = wanted.blacklists;
        place.wanted.leftToHost = wanted.leftToArdour;
        places << place;
        wantedIn.insert(ardour.folder, wanted);
        ardourOf.insert(ardour.folder, ardour);
    }
    HostSpelling spelling;
    spelling.host = "ardour";
    spelling.hostName = "Ardour";
    spelling.listsName = "blacklists";
    spelling.folderMode = 0755;
    spelling.entryFolderMode = 0700;
    spelling.servedNote = unsearchedNote(unsearched);
    spelling.judge = [&](const QString &file, const QString &name, const HostFile &, QString *why) {
        const QString folder = file.left(file.size() - name.size() - 1);
        const ArdourEntry entry = wantedIn.value(folder).entries.value(name.mid(kEntries.size()));
        return ardourEntryState(file, entry, ardourOf.value(folder), why);
    };
    keepHostInStep(spelling, places, served, recordFile, now, report);
}

void keepArdourInStep(const ServedList *list, ServeReport *report)
{
    const QList<ArdourPlaces> ardours = list ? ardourPlaces(&report->problems) : QList<ArdourPlaces>();
    const QList<ScanResult> results = list ? list->standing({kVst2, kVst3}) : QList<ScanResult>();
    keepArdourInStep(ardours, results, list != nullptr, hostRecordFile("ardour"), QDateTime::currentSecsSinceEpoch(),
                     report, list && readCheckBlacklist());
}

} // namespace ombrel
