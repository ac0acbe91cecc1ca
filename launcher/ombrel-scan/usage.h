/* SPDX-License-Identifier: ISC */
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

// No line of --help is wider than this, but for a default that is one long
// path on this machine.
constexpr int kHelpWidth = 80;

// Where Windows plug-ins are found and what scans them, for --help and the
// man page: a sentence, the Wine prefix's folders, each to be shown whole
// on a line of its own (they hold spaces, and are copied), and the rest.
struct WindowsPluginsText
{
    QString where;
    QStringList folders;
    QString rest;
};
WindowsPluginsText windowsPluginsText();

// ombrel-scan's --help: the options as given to the parser, each with its
// default, then each format's folders scanned without arguments and the
// exit codes.
// Written by hand rather than by the parser, which would add options for
// Qt's own use that mean nothing to a person scanning plug-ins.
QString usageText(const QList<QCommandLineOption> &options);
