/* SPDX-License-Identifier: ISC */
#include "manpage.h"

#include "exitcodes.h"
#include "usage.h"

#include "launcher/files/formats.h"
#include "launcher/hosts/servedhosts.h"

#include <QStringList>

namespace {

// Text as roff prints it: a backslash and a minus sign (options, paths)
// written out, a line start that could read as a request escaped.
QString roff(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    escaped.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (escaped.startsWith(QLatin1Char('.')) || escaped.startsWith(QLatin1Char('\'')))
        escaped.prepend(QStringLiteral("\\&"));
    return escaped;
}

QString sentence(const char *meaning)
{
    QString text = QString::fromUtf8(meaning);
    text[0] = text.at(0).toUpper();
    return roff(text + QLatin1Char('.'));
}

QString folders()
{
    QString page;
    for (const ombrel::PluginFormat &format : ombrel::pluginFormats()) {
        // Each folder in italics on its own, so that a long list breaks
        // between folders (one quoted argument would not break at all),
        // left-aligned: long paths leave a line no spaces to justify.
        QStringList usual;
        for (const QString &folder : format.usualFolders)
            usual << QStringLiteral("\\fI%1\\fR").arg(roff(folder));
        page += QStringLiteral(".TP\n.B %1\nThe folders in\n.B %2\n(separated by colons), %3\n.ad l\n%4.\n.ad b\n")
                    .arg(roff(format.name), roff(format.pathVariable),
                         format.variableAddsToUsual ? QStringLiteral("then") : QStringLiteral("else"),
                         usual.join(QStringLiteral(", ")));
    }
    return page;
}

QString environment()
{
    QString page;
    for (const ombrel::PluginFormat &format : ombrel::pluginFormats()) {
        page += QStringLiteral(".TP\n.B %1\nFolders of %2 plug-ins to scan when no file or folder is given, "
                               "separated by colons; %3 the usual ones.\n")
                    .arg(roff(format.pathVariable), roff(format.name),
                         format.variableAddsToUsual ? QStringLiteral("searched before") : QStringLiteral("instead of"));
    }
    return page;
}

// The prefix's folders in a block of their own, one to a line: they hold
// spaces, where a filled line would break them.
QString windows()
{
    const WindowsPluginsText text = windowsPluginsText();
    QString page = roff(text.where) + QStringLiteral("\n.RS\n.nf\n");
    for (const QString &folder : text.folders)
        page += roff(folder) + QLatin1Char('\n');
    return page + QStringLiteral(".fi\n.RE\n") + roff(text.rest);
}

QString exitStatus()
{
    QString page;
    for (const ExitCodeMeaning &exit : exitCodes())
        page += QStringLiteral(".TP\n.B %1\n%2\n").arg(int(exit.code)).arg(sentence(exit.meaning));
    return page;
}

} // namespace

QString manPage(const QString &pageTemplate, const QString &version)
{
    QString page = pageTemplate;
    page.replace(QStringLiteral("@VERSION@"), version);
    page.replace(QStringLiteral("@FOLDERS@\n"), folders());
    page.replace(QStringLiteral("@WINDOWS@"), windows());
    page.replace(QStringLiteral("@ENVIRONMENT@\n"), environment());
    page.replace(QStringLiteral("@EXIT_STATUS@\n"), exitStatus());
    page.replace(QStringLiteral("@SERVED_HOSTS@"), ombrel::servedHostNames().join(QLatin1Char(' ')));
    return page;
}
