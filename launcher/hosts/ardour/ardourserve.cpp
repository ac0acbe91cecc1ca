#include "launcher/hosts/ardour/ardourserve.h"

#include "launcher/files/binaryformat.h"
#include "launcher/hosts/ardour/ardourwalk.h"
#include "launcher/hosts/hostrecord.h"
#include "launcher/hosts/hoststep.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace ombrel {

namespace {

const QString kVst2 = QStringLiteral("vst2");
const QString kVst3 = QStringLiteral("vst3");
const QString kEntries = QStringLiteral("vst/"); // the subfolder of its cache folder its entries are in

// Whether this Ardour can load the binary: a Linux x86 library of its word size.
bool loadableBy(const ArdourPlaces &ardour, const QString &binary)
{
    const BinaryFormat format = readBinaryFormat(binary);
    return format.container == Container::Elf && format.architectures.size() == 1
        && format.architectures.constFirst().cpu == Cpu::X86
        && format.architectures.constFirst().bits == (ardour.bits == ArdourBits::X64 ? 64 : 32);
}

} // namespace

ArdourWanted ardourWanted(const ArdourPlaces &ardour, const QList<ScanResult> &results)
{
    ArdourWanted wanted;
    const QHash<QString, const ScanResult *> vst2 = standingByRealPath(results, kVst2);
    for (const QString &path : ardourVst2Paths(ardour.vst2Folders)) {
        const ScanResult *result = vst2.value(QFileInfo(path).canonicalFilePath());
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
    const QHash<QString, const ScanResult *> vst3 = standingByRealPath(results, kVst3);
    for (const QString &bundle : ardourVst3Paths(ardour.vst3Folders)) {
        const ScanResult *result = vst3.value(QFileInfo(bundle).canonicalFilePath());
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
    // Each Ardour's entries by their name in its vst folder, which its
    // judge looks up.
    QHash<QString, ArdourWanted> wantedIn;
    QHash<QString, ArdourPlaces> ardourOf;
    QList<HostPlace> places;
    for (const ArdourPlaces &ardour : ardours) {
        const ArdourWanted wanted = served ? ardourWanted(ardour, results) : ArdourWanted();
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
                     report);
}

} // namespace ombrel
