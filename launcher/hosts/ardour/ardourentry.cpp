/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/ardour/ardourentry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace ombrel {

namespace {

// An attribute's value as Ardour's own files escape it: the XML specials
// and the white space a reader would turn into spaces by number. A
// character XML 1.0 cannot hold at all (a control character: Ardour's
// helper writes it as it is, and then cannot read its own file) becomes
// U+FFFD, so that the entry stays readable.
QString attribute(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            out += c;
            out += value.at(++i);
        } else if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u == '"')
            out += QLatin1String("&quot;");
        else if (u == '\t')
            out += QLatin1String("&#9;");
        else if (u == '\n')
            out += QLatin1String("&#10;");
        else if (u == '\r')
            out += QLatin1String("&#13;");
        else if (u < 0x20 || u == 0xfffe || u == 0xffff || c.isSurrogate())
            out += QChar(0xfffd);
        else
            out += c;
    }
    return out;
}

QString number(const std::optional<qint64> &value)
{
    return QString::number(value.value_or(0));
}

QString flag(const std::optional<bool> &value)
{
    return value.value_or(false) ? QStringLiteral("1") : QStringLiteral("0");
}

// name="value" pairs, in the order given.
QString attributes(const QList<QPair<const char *, QString>> &pairs)
{
    QString out;
    for (const auto &pair : pairs)
        out += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(pair.first), attribute(pair.second));
    return out;
}

QString sha1(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex());
}

qint64 modifiedSeconds(const QString &file)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? qint64(status.st_mtime) : -1;
}

} // namespace

QString ardourVst2Category(const QString &category)
{
    // effGetPlugCategory's numbers by our names (probe/vst2) and by the
    // words Ardour's helper writes for them; a number beyond is Unknown.
    static const QList<QPair<QString, QString>> words{
        {QStringLiteral("effect"), QStringLiteral("Effect")},
        {QStringLiteral("synth"), QStringLiteral("Instrument")},
        {QStringLiteral("analysis"), QStringLiteral("Analyser")},
        {QStringLiteral("mastering"), QStringLiteral("Mastering")},
        {QStringLiteral("spacializer"), QStringLiteral("Spatial")},
        {QStringLiteral("room effect"), QStringLiteral("RoomFx")},
        {QStringLiteral("surround effect"), QStringLiteral("SurroundFx")},
        {QStringLiteral("restoration"), QStringLiteral("Restoration")},
        {QStringLiteral("offline process"), QStringLiteral("Offline")},
        {QStringLiteral("generator"), QStringLiteral("Generator")},
    };
    for (const auto &word : words) {
        if (word.first == category)
            return word.second;
    }
    return QStringLiteral("Unknown");
}

bool ardourVst2Entry(const QString &path, const QList<PluginDescription> &plugins, const ArdourPlaces &ardour,
                     ArdourEntry *entry, QString *why)
{
    QString infos;
    for (const PluginDescription &plugin : plugins) {
        if (plugin.category == QLatin1String("shell")) {
            *why = QStringLiteral("a shell: Ardour lists its plug-ins itself");
            return false;
        }
        infos += QStringLiteral("  <VST2Info")
            + attributes({{"id", plugin.id.isEmpty() ? QStringLiteral("0") : plugin.id},
                          {"name", plugin.name},
                          {"creator", plugin.vendor},
                          {"category", ardourVst2Category(plugin.category)},
                          {"version", QString()},
                          {"n_inputs", number(plugin.audioInputs)},
                          {"n_outputs", number(plugin.audioOutputs)},
                          {"n_midi_inputs", number(plugin.midiInputs)},
                          {"n_midi_outputs", number(plugin.midiOutputs)},
                          {"is_instrument", flag(plugin.kind == PluginKind::instrument())},
                          {"can_process_replace", flag(plugin.replacing)},
                          {"has_editor", flag(plugin.editor)}})
            + QStringLiteral("/>\n");
    }
    entry->format = QStringLiteral("vst2");
    entry->name = sha1(path) + ardour.vst2CacheSuffix();
    entry->binary = path;
    entry->stamped = path;
    entry->xml = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VST2Cache")
                  + attributes({{"version", QStringLiteral("1")}, {"binary", path}, {"arch", ardour.archName()}})
                  + QStringLiteral(">\n") + infos + QStringLiteral("</VST2Cache>\n"))
                     .toUtf8();
    return true;
}

QString ardourVst3Module(const QString &bundle, const ArdourPlaces &ardour)
{
    QString name = QFileInfo(bundle).fileName();
    name.chop(int(qstrlen(".vst3")));
    return bundle + QStringLiteral("/Contents/%1/%2.so").arg(ardour.vst3Binaries(), name);
}

ArdourEntry ardourVst3Entry(const QString &bundle, const QList<PluginDescription> &plugins, const ArdourPlaces &ardour)
{
    QString infos;
    for (const PluginDescription &plugin : plugins) {
        const qint64 inputs = plugin.audioInputs.value_or(0);
        const qint64 outputs = plugin.audioOutputs.value_or(0);
        // Our list keeps neither the SDK version a class was built with
        // nor the factory's web address and e-mail: Ardour shows them as
        // text, and reads the entry without them.
        infos += QStringLiteral("  <VST3Info")
            + attributes({{"uid", plugin.id},
                          {"name", plugin.name},
                          {"vendor", plugin.vendor},
                          {"category", plugin.category},
                          {"version", plugin.version},
                          {"sdk-version", QString()},
                          {"url", QString()},
                          {"email", QString()},
                          {"n_inputs", QString::number(inputs)},
                          {"n_outputs", QString::number(outputs)},
                          {"n_aux_inputs",
                           QString::number(qMax<qint64>(0, plugin.audioInputsAll.value_or(inputs) - inputs))},
                          {"n_aux_outputs",
                           QString::number(qMax<qint64>(0, plugin.audioOutputsAll.value_or(outputs) - outputs))},
                          {"n_midi_inputs", number(plugin.midiInputs)},
                          {"n_midi_outputs", number(plugin.midiOutputs)}})
            + QStringLiteral("/>\n");
    }
    ArdourEntry entry;
    const QString module = ardourVst3Module(bundle, ardour);
    entry.format = QStringLiteral("vst3");
    entry.name = sha1(module) + QStringLiteral(".v3i");
    entry.binary = module;
    entry.stamped = module;
    // Version 3: what Ardour 9 requires, and Ardour 7 and 8 read as well.
    entry.xml = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VST3Cache")
                 + attributes({{"version", QStringLiteral("3")}, {"bundle", bundle}, {"module", module}})
                 + QStringLiteral(">\n") + infos + QStringLiteral("</VST3Cache>\n"))
                    .toUtf8();
    return entry;
}

HostFileState ardourEntryState(const QString &file, const ArdourEntry &expected, const ArdourPlaces &ardour,
                               QString *why)
{
    const bool vst2 = expected.format == QLatin1String("vst2");
    struct stat status = {};
    if (::lstat(QFile::encodeName(file).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = QStringLiteral("not a file");
        return HostFileState::NotTheHosts;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("not readable (%1)").arg(in.errorString());
        return HostFileState::NotTheHosts;
    }
    QXmlStreamReader xml(&in);
    const QLatin1String root = vst2 ? QLatin1String("VST2Cache") : QLatin1String("VST3Cache");
    if (!xml.readNextStartElement() || xml.name() != root) {
        *why = xml.hasError() ? QStringLiteral("not XML (%1)").arg(xml.errorString())
                              : QStringLiteral("not a %1 entry").arg(root);
        return HostFileState::NotTheHosts;
    }
    const QXmlStreamAttributes attributes = xml.attributes();
    const QString binary = attributes.value(vst2 ? QLatin1String("binary") : QLatin1String("module")).toString();
    if (binary != expected.binary) {
        *why = QStringLiteral("an entry for %1").arg(binary.isEmpty() ? QStringLiteral("no plug-in") : binary);
        return HostFileState::NotTheHosts;
    }
    // Whether the rest is whole: a cut file is none of Ardour's to judge.
    int infos = 0;
    while (xml.readNextStartElement()) {
        ++infos;
        xml.skipCurrentElement();
    }
    if (xml.hasError() || infos == 0) {
        *why = xml.hasError() ? QStringLiteral("not whole (%1)").arg(xml.errorString()) : QStringLiteral("empty");
        return HostFileState::NotTheHosts;
    }
    const int version = attributes.value(QLatin1String("version")).toString().toInt();
    const int least = vst2 ? 1 : (ardour.major >= 9 ? 3 : 2);
    const bool current = version >= least && (!vst2 || attributes.value(QLatin1String("arch")) == ardour.archName())
        && qint64(status.st_mtime) > modifiedSeconds(expected.stamped);
    return current ? HostFileState::Accepted : HostFileState::Stale;
}

} // namespace ombrel
