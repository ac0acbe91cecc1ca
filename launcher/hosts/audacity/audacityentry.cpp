/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/audacity/audacityentry.h"

namespace ombrel {

namespace {

// A part of an entry's id: its separators and escapes escaped.
QString idPart(QString text)
{
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
}

QString groupName(const char *type, const QString &id)
{
    return QStringLiteral("pluginregistry/%1/base64:").arg(QLatin1String(type))
        + QString::fromLatin1(id.toUtf8().toBase64());
}

QString version(const AudacityFormat &format, const PluginDescription &plugin)
{
    if (format.version)
        return QLatin1String(format.version);
    const quint32 number = quint32(plugin.version.toLongLong());
    QStringList bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!bytes.isEmpty() || (number >> shift) != 0 || shift == 0)
            bytes << QString::number((number >> shift) & 0xff);
    }
    return bytes.join(QLatin1Char('.'));
}

// What Audacity's menus file it under, by the audio it takes and gives.
QString effectType(const PluginDescription &plugin)
{
    const bool in = plugin.audioInputs.value_or(0) > 0;
    const bool out = plugin.audioOutputs.value_or(0) > 0;
    if (in && out)
        return QStringLiteral("Process");
    if (out)
        return QStringLiteral("Generate");
    if (in)
        return QStringLiteral("Analyze");
    return QStringLiteral("Tool");
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

bool audacityLists(const AudacityFormat &format, const PluginDescription &plugin)
{
    if (plugin.kind == PluginKind::noteEffect())
        return format.listsNoteEffects;
    return plugin.kind != PluginKind::instrument() || format.instruments != AudacityFormat::Instruments::Unlisted;
}

AudacityGroup audacityEffect(const AudacityFormat &format, const PluginDescription &plugin, const QString &file)
{
    const QString path = format.pathIsId ? plugin.id : QStringLiteral("%1;%2").arg(file).arg(plugin.index.value_or(0));
    const QString family = QLatin1String(format.family);
    const QString id = QStringLiteral("Effect_%1_%2_%3_%4")
                           .arg(idPart(family), idPart(plugin.vendor), idPart(plugin.name), idPart(path));
    const QString type = effectType(plugin);
    const bool controls = plugin.parameters.value_or(0) > 0;
    const bool interactive = controls || (format.editorIsInteractive && plugin.editor.value_or(false));
    return {groupName("Effect", id),
            {
                {QStringLiteral("Path"), path},
                {QStringLiteral("Symbol"), plugin.name},
                {QStringLiteral("Name"), plugin.name},
                {QStringLiteral("Version"), version(format, plugin)},
                {QStringLiteral("Vendor"), plugin.vendor},
                {QStringLiteral("Description"), QString()},
                {QStringLiteral("ProviderID"), QLatin1String(format.provider)},
                {audacityEnabledKey(), QStringLiteral("1")},
                {QStringLiteral("Valid"), QStringLiteral("1")},
                {QStringLiteral("EffectType"), type},
                {QStringLiteral("EffectFamily"), family},
                {QStringLiteral("EffectDefault"), QStringLiteral("0")},
                {QStringLiteral("EffectInteractive"), flag(interactive)},
                {QStringLiteral("EffectRealtime"),
                 type == QLatin1String("Process") ? QLatin1String(format.processRealtime) : QStringLiteral("0")},
                {QStringLiteral("EffectAutomatable"), flag(controls || format.alwaysAutomatable)},
            }};
}

AudacityGroup audacityStub(const AudacityFormat &format, const QString &file)
{
    const QString provider = QLatin1String(format.provider);
    // A stub's id is its module's and the file's, unescaped.
    return {groupName("Stub", provider + QLatin1Char('_') + file),
            {
                {QStringLiteral("Path"), file},
                {QStringLiteral("Symbol"), QString()},
                {QStringLiteral("Name"), QString()},
                {QStringLiteral("Version"), QString()},
                {QStringLiteral("Vendor"), QString()},
                {QStringLiteral("Description"), QString()},
                {QStringLiteral("ProviderID"), provider},
                {audacityEnabledKey(), QStringLiteral("0")},
                {QStringLiteral("Valid"), QStringLiteral("0")},
            }};
}

} // namespace ombrel
