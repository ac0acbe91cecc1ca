/* SPDX-License-Identifier: ISC */
#include "qtractorlines.h"

#include "launcher/hosts/qtractor/qtractorid.h"

#include <QStringList>

#include <algorithm>

namespace ombrel {

namespace {

qint64 number(const std::optional<qint64> &value)
{
    return value.value_or(0);
}

QString pair(qint64 in, qint64 out)
{
    return QString::number(in) + QLatin1Char(':') + QString::number(out);
}

bool breaksLine(QChar c)
{
    return c == QLatin1Char('|') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString field(QString text)
{
    for (QChar &c : text) {
        if (breaksLine(c))
            c = QLatin1Char(' ');
    }
    return text;
}

quint64 pluginId(const QtractorFormat &format, const PluginDescription &plugin)
{
    switch (format.id) {
    case QtractorFormat::Id::HashOfHex:
        return qtractorStableId(QByteArray::fromHex(plugin.id.toLatin1()));
    case QtractorFormat::Id::HashOfText:
        return qtractorStableId(plugin.id.toUtf8());
    case QtractorFormat::Id::Unique32:
        return quint32(plugin.id.toLongLong());
    case QtractorFormat::Id::Unique:
        break;
    }
    return plugin.id.toULongLong();
}

QString midiPair(const QtractorFormat &format, const PluginDescription &plugin)
{
    switch (format.midi) {
    case QtractorFormat::Midi::None:
        return pair(0, 0);
    case QtractorFormat::Midi::InputOnly:
        return pair(1, 0);
    case QtractorFormat::Midi::Described:
        break;
    }
    return pair(number(plugin.midiInputs), number(plugin.midiOutputs));
}

qint64 indexOf(const QtractorFormat &format, const PluginDescription &plugin, qsizetype position)
{
    switch (format.index) {
    case QtractorFormat::Index::Zero:
        return 0;
    case QtractorFormat::Index::Position:
        return qint64(position);
    case QtractorFormat::Index::Described:
        break;
    }
    return number(plugin.index);
}

} // namespace

QString qtractorPluginLine(const QtractorFormat &format, const QString &path, const PluginDescription &plugin,
                           qsizetype position)
{
    const qint64 outputs = number(plugin.controlOutputs);
    const qint64 inputs = number(plugin.parameters) - (format.outputsAmongParameters ? outputs : 0);
    QStringList flags;
    if (format.editors && plugin.editor.value_or(false))
        flags << QStringLiteral("GUI");
    if (format.alwaysState || (format.states && plugin.savesState.value_or(false)))
        flags << QStringLiteral("EXT");
    if (!format.saysRealtime || plugin.hardRealtime.value_or(false))
        flags << QStringLiteral("RT");
    const qint64 index = indexOf(format, plugin, position);
    return QStringList{QLatin1String(format.type),
                       field(plugin.name),
                       pair(number(plugin.audioInputs), number(plugin.audioOutputs)),
                       midiPair(format, plugin),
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

bool qtractorCanName(const QString &path)
{
    return std::none_of(path.cbegin(), path.cend(), breaksLine);
}

QByteArray qtractorReply(const QtractorFormat &format, const QString &path, const ScanResult &result)
{
    QByteArray reply;
    const bool fits = result.format == QLatin1String(format.format)
        || (format.alsoFrom && result.format == QLatin1String(format.alsoFrom));
    if (fits && result.outcome == ScanOutcome::Ok && !cannotLoadHere(result) && qtractorCanName(path)) {
        for (qsizetype position = 0; position < result.descriptions.size(); ++position)
            reply += qtractorPluginLine(format, path, result.descriptions.at(position), position).toUtf8() + '\n';
    }
    if (reply.isEmpty())
        reply = qtractorErrorLine(format, path).toUtf8() + '\n';
    return reply;
}

} // namespace ombrel
