/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/muse/museentry.h"

#include "launcher/hosts/servedlist.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <array>

namespace ombrel {

namespace {

// Each cache's file name and the type number MusE gives its entries.
struct MuseCacheRow
{
    MuseCache cache;
    const char *fileName;
    int type;
};
constexpr std::array<MuseCacheRow, kMuseCacheCount> kCaches{{
    {MuseCache::Ladspa, "ladspa_plugins.scan", 1},
    {MuseCache::Dssi, "dssi_plugins.scan", 2},
    {MuseCache::LinuxVst, "linux_vst_plugins.scan", 16},
    {MuseCache::Vst, "vst_plugins.scan", 4},
    {MuseCache::Mess, "mess_plugins.scan", 64},
    {MuseCache::Unknown, "unknown_plugins.scan", 32768},
}};

const MuseCacheRow &row(MuseCache cache)
{
    return kCaches[size_t(cache)];
}

// MusE's class bits.
constexpr int kEffect = 1;
constexpr int kInstrument = 2;
// MusE's plug-in flags: a GUI of its own, a state of its own (VST 2
// program chunks), hard real-time capable.
constexpr qint64 kHasGui = 1;
constexpr qint64 kSavesState = 2;
constexpr qint64 kHardRealtime = 8;
// MusE's required feature: the plug-in cannot process in place.
constexpr qint64 kNoInPlace = 4;
// MusE's VST event flags: sends VST events and MIDI events, receives both.
constexpr qint64 kSendsEvents = 1 | 2;
constexpr qint64 kReceivesEvents = 8 | 16;

qint64 count(const std::optional<qint64> &value)
{
    return value.value_or(0);
}

class Builder
{
public:
    explicit Builder(MuseEntry *entry)
        : m_entry(entry)
    {
    }
    void text(const char *element, const QString &value) { m_entry->elements.append({QLatin1String(element), value}); }
    void number(const char *element, qint64 value) { text(element, QString::number(value)); }
    // As MusE's helper writes counts and flags: not at all when 0.
    void nonZero(const char *element, qint64 value)
    {
        if (value != 0)
            number(element, value);
    }
    void nonEmpty(const char *element, const QString &value)
    {
        if (!value.isEmpty())
            text(element, value);
    }

private:
    MuseEntry *m_entry;
};

// The GUI program of a DSSI plug-in, where DSSI hosts look for it: in the
// folder named after the library, a program named "<label>_...".
QString dssiGui(const QString &file, const QString &label)
{
    const QFileInfo library(file);
    const QDir guis(library.absolutePath() + QLatin1Char('/') + library.completeBaseName());
    const QStringList found
        = guis.entryList({label + QStringLiteral("_*")}, QDir::Files | QDir::Executable, QDir::Name);
    return found.isEmpty() ? QString() : guis.filePath(found.constFirst());
}

MuseEntry start(MuseCache cache, const QString &file, const QString &label, qint64 fileTime, int type, int kind)
{
    MuseEntry entry;
    entry.cache = cache;
    entry.file = file;
    entry.label = label;
    Builder add(&entry);
    add.number("filetime", fileTime);
    add.number("type", type);
    add.number("class", kind);
    return entry;
}

int museClass(const PluginDescription &plugin)
{
    return kEffect | (plugin.kind == PluginKind::instrument() ? kInstrument : 0);
}

MuseEntry ladspaEntry(MuseCache cache, const PluginDescription &plugin, const QString &file, qint64 fileTime)
{
    const bool dssi = cache == MuseCache::Dssi;
    const QString gui = dssi ? dssiGui(file, plugin.label) : QString();
    MuseEntry entry = start(cache, file, plugin.label, fileTime, row(cache).type, dssi ? museClass(plugin) : kEffect);
    Builder add(&entry);
    add.nonZero("uniqueID", plugin.id.toLongLong());
    add.text("name", plugin.name);
    add.text("maker", plugin.vendor);
    add.text("copyright", plugin.copyright);
    if (dssi)
        add.number("apiVersionMajor", 1); // DSSI 1, the only version there is
    add.nonZero("pluginFlags",
                (gui.isEmpty() ? 0 : kHasGui) | (plugin.hardRealtime.value_or(false) ? kHardRealtime : 0));
    const qint64 ports = count(plugin.audioInputs) + count(plugin.audioOutputs) + count(plugin.parameters)
        + count(plugin.controlOutputs);
    add.number("portCount", ports);
    add.nonZero("inports", count(plugin.audioInputs));
    add.nonZero("outports", count(plugin.audioOutputs));
    add.nonZero("ctlInports", count(plugin.parameters));
    add.nonZero("ctlOutports", count(plugin.controlOutputs));
    add.nonEmpty("uiFilename", gui);
    return entry;
}

MuseEntry vstEntry(const PluginDescription &plugin, const QString &file, qint64 fileTime)
{
    MuseEntry entry
        = start(MuseCache::LinuxVst, file, plugin.name, fileTime, row(MuseCache::LinuxVst).type, museClass(plugin));
    Builder add(&entry);
    add.nonZero("uniqueID", plugin.id.toLongLong());
    add.text("name", plugin.name);
    // The vendor's version of the plug-in, as MusE spells it: the high 16
    // bits, the bits above the lowest 8, the lowest 8.
    const qint64 version = plugin.vendorVersion.value_or(0);
    add.text("version", QStringLiteral("%1.%2.%3").arg(version >> 16).arg(version >> 8).arg(version & 0xff));
    add.text("maker", plugin.vendor);
    add.nonZero("pluginVersionMajor", version >> 16);
    add.nonZero("pluginVersionMinor", version & 0xffff);
    add.nonZero("pluginFlags",
                (plugin.editor.value_or(false) ? kHasGui : 0) | (plugin.savesState.value_or(false) ? kSavesState : 0));
    const qint64 inputs = count(plugin.audioInputs);
    const qint64 outputs = count(plugin.audioOutputs);
    add.number("portCount", inputs + outputs + count(plugin.parameters));
    add.nonZero("inports", inputs);
    add.nonZero("outports", outputs);
    add.nonZero("ctlInports", count(plugin.parameters));
    // Buffers of two sizes cannot be shared.
    add.nonZero("requiredFeatures", inputs != outputs ? kNoInPlace : 0);
    add.nonZero("vstPluginFlags",
                (count(plugin.midiOutputs) > 0 ? kSendsEvents : 0)
                    | (count(plugin.midiInputs) > 0 ? kReceivesEvents : 0));
    return entry;
}

// Whether the library crashed or hung in a scan of ours, or was refused:
// MusE's helper going through it would fare no better. One read before
// it crashed counts.
bool failedInOurScan(const ScanResult &result)
{
    return failedByItself(result) || (result.outcome == ScanOutcome::Ok && result.signal != 0);
}

// Whether the result says the file holds no plug-in MusE can load.
bool saysNoPlugin(const ScanResult &result)
{
    return failedInOurScan(result) || result.outcome == ScanOutcome::NotAPlugin
        || result.outcome == ScanOutcome::Foreign || cannotLoadHere(result);
}

bool usable(const ScanResult &result, const char *format)
{
    return result.outcome == ScanOutcome::Ok && !cannotLoadHere(result) && result.signal == 0
        && result.format == QLatin1String(format) && !result.descriptions.isEmpty();
}

QString escaped(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    return out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
}

} // namespace

QString museCacheFileName(MuseCache cache)
{
    return QLatin1String(row(cache).fileName);
}

qint64 MuseEntry::fileTime() const
{
    for (const auto &element : elements) {
        bool ok = false;
        const qint64 time = element.second.toLongLong(&ok);
        if (element.first == QLatin1String("filetime"))
            return ok ? time : -1;
    }
    return -1;
}

const ScanResult *museResult(const QList<const ScanResult *> &results)
{
    // MusE's helper asks one library for every format at once: where one
    // of our scans of it crashed or hung, so would the helper, and MusE
    // must leave the file alone whatever another format's scan read.
    for (const ScanResult *result : results) {
        if (failedInOurScan(*result))
            return result;
    }
    // It takes a library by the first entry point it finds, in this order,
    // and looks no further: a LADSPA library that answers no plug-in is
    // none for MusE, whatever VST 2 entry point it has too. (We scan a
    // library as a format only where it has that format's entry point.)
    for (const char *format : {"dssi", "ladspa", "vst2"}) {
        const ScanResult *found = nullptr;
        for (const ScanResult *result : results) {
            if (usable(*result, format))
                return result;
            if (!found && result->format == QLatin1String(format))
                found = result;
        }
        if (found)
            return saysNoPlugin(*found) ? found : nullptr;
    }
    return nullptr;
}

QList<MuseEntry> museEntries(const ScanResult &result, const QString &file, qint64 fileTime)
{
    QList<MuseEntry> entries;
    if (usable(result, "ladspa") || usable(result, "dssi")) {
        const MuseCache cache = result.format == QLatin1String("dssi") ? MuseCache::Dssi : MuseCache::Ladspa;
        for (const PluginDescription &plugin : result.descriptions)
            entries << ladspaEntry(cache, plugin, file, fileTime);
    } else if (usable(result, "vst2")) {
        for (const PluginDescription &plugin : result.descriptions)
            entries << vstEntry(plugin, file, fileTime);
    } else if (saysNoPlugin(result)) {
        entries << start(MuseCache::Unknown, file, QString(), fileTime, row(MuseCache::Unknown).type, 0);
    }
    return entries;
}

QByteArray museCacheXml(const QList<MuseEntry> &entries)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<muse version=\"3.3\">\n");
    for (const MuseEntry &entry : entries) {
        xml += QStringLiteral("  <plugin file=\"%1\" label=\"%2\">\n").arg(escaped(entry.file), escaped(entry.label));
        for (const auto &element : entry.elements)
            xml += QStringLiteral("    <%1>%2</%1>\n").arg(element.first, escaped(element.second));
        xml += QStringLiteral("    </plugin>\n");
    }
    xml += QStringLiteral("  </muse>\n");
    return xml.toUtf8();
}

bool readMuseCache(const QByteArray &xml, MuseCache cache, QList<MuseEntry> *entries, QString *error)
{
    entries->clear();
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("muse")) {
        *error = QStringLiteral("not MusE's cache (no <muse> element)");
        return false;
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("plugin")) {
            reader.skipCurrentElement();
            continue;
        }
        MuseEntry entry;
        entry.cache = cache;
        entry.file = reader.attributes().value(QLatin1String("file")).toString();
        entry.label = reader.attributes().value(QLatin1String("label")).toString();
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString();
            // Only plain values are kept; a port list (its helper's -p) is not.
            const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements);
            entry.elements.append({name, value});
        }
        *entries << entry;
    }
    if (reader.hasError()) {
        *error = QStringLiteral("not MusE's cache (%1 at line %2)").arg(reader.errorString()).arg(reader.lineNumber());
        return false;
    }
    return true;
}

} // namespace ombrel
