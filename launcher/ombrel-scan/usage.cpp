/* SPDX-License-Identifier: ISC */
#include "usage.h"

#include "exitcodes.h"

#include "launcher/files/formats.h"
#include "launcher/report/tablefit.h"
#include "launcher/wine/wineprefix.h"

#include <QDir>

namespace {

// As wide as the narrowest terminal people read help on.
constexpr int kWidth = kHelpWidth;

QString optionSyntax(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString syntax = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        syntax += QStringLiteral(" <%1>").arg(option.valueName());
    // Long-only options line up with the long names of the others.
    return names.constFirst().startsWith(QStringLiteral("--")) ? QStringLiteral("    ") + syntax : syntax;
}

// `lead`, then `text` broken between words to the help's width, its lines
// under one another from column `indent`; a '\n' in text starts a new line.
QString hanging(const QString &lead, const QString &text, int indent)
{
    QString out;
    const QString margin(indent, QLatin1Char(' '));
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        for (const QString &line : ombrel::wrapped(paragraph, kWidth, margin))
            out += (out.isEmpty() ? lead.leftJustified(indent) + line.mid(indent) : line) + QLatin1Char('\n');
    }
    return out;
}

} // namespace

WindowsPluginsText windowsPluginsText()
{
    QStringList folders;
    for (const QString &folder : ombrel::winePluginFolders(QString()))
        folders << folder.mid(1);
    // The suffixes and bridges from the format rows, as the folders are.
    QStringList suffixes;
    QStringList bridges;
    for (const ombrel::PluginFormat &format : ombrel::pluginFormats()) {
        if (!format.windowsSuffix.isEmpty() && !suffixes.contains(format.windowsSuffix))
            suffixes << format.windowsSuffix;
        if (!format.bridgeTargetSuffix.isEmpty())
            bridges << QStringLiteral("X%1 beside X%2").arg(format.suffix, format.bridgeTargetSuffix);
    }
    const QString lastSuffix = suffixes.isEmpty() ? QString() : suffixes.takeLast();
    return {QStringLiteral("Windows plug-ins (%1 and %2 files, VST 3 bundles with x86_64-win or "
                           "x86-win binaries) are found in those folders and in these of the Wine prefix "
                           "(WINEPREFIX, else ~/.wine):")
                .arg(suffixes.join(QStringLiteral(", ")), lastSuffix),
            folders,
            QStringLiteral("They are scanned under Wine in the sandbox, which needs the "
                           "packages wine64, and wine32:i386 for 32-bit ones. A Linux bridge to a Windows "
                           "plug-in (%1, a VST 3 bundle with both x86_64-linux and -win binaries) is listed "
                           "once, under the bridge's path, as \"<format> via bridge\": it is described by "
                           "scanning the Windows file, never by loading the bridge, and its description names "
                           "that file (bridgeTarget).")
                .arg(bridges.join(QStringLiteral(", ")))};
}

QString usageText(const QList<QCommandLineOption> &options)
{
    QString text = QStringLiteral("Usage: ombrel-scan [options] [file or folder...]\n"
                                  "Scans plug-ins, one scanner process per file, several at once, and\n"
                                  "remembers what it found.\n\nOptions:\n");
    int width = 0;
    for (const QCommandLineOption &option : options)
        width = qMax(width, int(optionSyntax(option).size()));
    for (const QCommandLineOption &option : options)
        text += hanging(QStringLiteral("  ") + optionSyntax(option), option.description(), width + 4);

    // Each format's folders, with the home spelled as people write it.
    text += QStringLiteral("\nWithout a file or folder, scans each format's folders:\n");
    for (const ombrel::PluginFormat &format : ombrel::pluginFormats()) {
        text += QStringLiteral("  %1: the folders in %2 (separated by ':'),\n").arg(format.name, format.pathVariable);
        text += ombrel::wrapped(QStringLiteral("%1 %2").arg(format.variableAddsToUsual ? QStringLiteral("then")
                                                                                       : QStringLiteral("else"),
                                                            format.usualFolders.join(QStringLiteral(", "))),
                                kWidth, QStringLiteral("    "))
                    .join(QLatin1Char('\n'))
            + QLatin1Char('\n');
    }
    text += QStringLiteral("Folders named are searched for every format.\n\n");
    const WindowsPluginsText windows = windowsPluginsText();
    text += ombrel::wrapped(windows.where, kWidth, QString()).join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QString &folder : windows.folders)
        text += QStringLiteral("  ") + folder + QLatin1Char('\n');
    text += ombrel::wrapped(windows.rest, kWidth, QString()).join(QLatin1Char('\n'));
    text += QStringLiteral("\n\nExit codes:\n");
    for (const ExitCodeMeaning &exit : exitCodes())
        text += hanging(QStringLiteral("  %1").arg(int(exit.code)), QString::fromUtf8(exit.meaning), 7);
    return text;
}
