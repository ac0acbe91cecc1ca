#include "qtractorlines.h"

#include "launcher/hosts/qtractor/qtractorid.h"

#include <QStringList>

namespace ombrel {

namespace {

bool is(const QtractorFormat &format, const char *name)
{
    return qstrcmp(format.format, name) == 0;
}

qint64 number(const std::optional<qint64> &value)
{
    return value.value_or(0);
}

QString pair(qint64 in, qint64 out)
{
    return QString::number(in) + QLatin1Char(':') + QString::number(out);
}

QString field(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('|') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// LADSPA and DSSI: the unique ID; VST 2: the unique ID as 32 bits; VST 3
// and CLAP: a hash of the class ID or id (qtractorid.h).
quint64 pluginId(const QtractorFormat &format, const PluginDescription &plugin)
{
    if (is(format, "vst3"))
        return qtractorStableId(QByteArray::fromHex(plugin.id.toLatin1()));
    if (is(format, "clap"))
        return qtractorStableId(plugin.id.toUtf8());
    if (is(format, "vst2"))
        return quint32(plugin.id.toLongLong());
    return plugin.id.toULongLong();
}

} // namespace

QString qtractorPluginLine(const QtractorFormat &format, const QString &path, const PluginDescription &plugin,
                           qsizetype position)
{
    const bool ladspa = is(format, "ladspa");
    const bool dssi = is(format, "dssi");
    const bool clap = is(format, "clap");
    // DSSI takes MIDI whether or not it synthesises; LADSPA takes none.
    const QString midi = ladspa ? pair(0, 0)
        : dssi                  ? pair(1, 0)
                                : pair(number(plugin.midiInputs), number(plugin.midiOutputs));
    // CLAP counts its read-only parameters among all of them.
    const qint64 outputs = number(plugin.controlOutputs);
    const qint64 inputs = number(plugin.parameters) - (clap ? outputs : 0);
    QStringList flags;
    if (!ladspa && plugin.editor.value_or(false))
        flags << QStringLiteral("GUI");
    // Every VST 3 component keeps a state of its own.
    if (!ladspa && (plugin.savesState.value_or(false) || is(format, "vst3")))
        flags << QStringLiteral("EXT");
    // LADSPA and DSSI say whether they are; the others are taken to be.
    if ((!ladspa && !dssi) || plugin.hardRealtime.value_or(false))
        flags << QStringLiteral("RT");
    const qint64 index = is(format, "vst3") ? qint64(position) : is(format, "vst2") ? 0 : number(plugin.index);
    return QStringList{QLatin1String(format.type),
                       field(plugin.name),
                       pair(number(plugin.audioInputs), number(plugin.audioOutputs)),
                       midi,
                       pair(qMax<qint64>(inputs, 0), outputs),
                       flags.join(QLatin1Char(',')),
                       field(path),
                       QString::number(index),
                       QStringLiteral("0x") + QString::number(pluginId(format, plugin), 16)}
        .join(QLatin1Char('|'));
}

QString qtractorErrorLine(const QtractorFormat &format, const QString &path)
{
    return QLatin1String(format.scanName) + QStringLiteral(": ") + field(path) + QStringLiteral(": plugin file error.");
}

QByteArray qtractorReply(const QtractorFormat &format, const QString &path, const ScanResult &result)
{
    QByteArray reply;
    const bool fits = result.format == QLatin1String(format.format)
        || (is(format, "ladspa") && result.format == QLatin1String("dssi"));
    if (fits && result.outcome == ScanOutcome::Ok && !cannotLoadHere(result)) {
        for (qsizetype position = 0; position < result.descriptions.size(); ++position)
            reply += qtractorPluginLine(format, path, result.descriptions.at(position), position).toUtf8() + '\n';
    }
    if (reply.isEmpty())
        reply = qtractorErrorLine(format, path).toUtf8() + '\n';
    return reply;
}

} // namespace ombrel
