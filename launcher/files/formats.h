/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// A plug-in format as the launcher finds its files: where to look, what a
// candidate is, and the hooks where one format differs from the others.
// One row per format, each in its own file (formats/<name>.cpp), listed in
// formats.cpp; the scanner reads each by the same name
// (contract/formatnames.h).
struct PluginFormat
{
    QString name;             // one of contract/formatnames.h's
    QString pathVariable;     // the environment variable that names its folders
    QStringList usualFolders; // where to look without it; "~/" is the home
    QString suffix;           // what its files or bundles end with
    bool bundle = false;      // a folder with the suffix is one candidate, never walked into
    // For libraries whose suffix several formats share (".so"): the symbols
    // that make a library one of this format. A library that exports none
    // of any format's is still scanned as the first such format's, which
    // then says why it is none.
    QList<QByteArray> entrySymbols;
    bool variableAddsToUsual = false; // the variable's folders come before the usual ones, not instead
    // A format whose plug-ins this one's library already lists: a library
    // of both is a candidate of this one alone (a DSSI library's LADSPA
    // descriptors are its DSSI plug-ins' own).
    QString supersedes = QString();
    // A library in one of its folders that exports none of its entry
    // points is its candidate all the same: the entry point may come from
    // a library it loads, and the scan says why it is none.
    bool keepsLibrariesWithoutEntry = false;
    // A file named on the command line that no format takes is scanned as
    // the first format asked for with this set (else the first asked for).
    bool takesUnknownFiles = false;
    // Its Windows builds: what their files end with (a folder of that name
    // is still a bundle), and the exports that make a Windows library (PE)
    // one of this format's, whichever format's suffix it has. Empty: it has
    // no Windows builds we scan.
    QString windowsSuffix = QString();
    QList<QByteArray> windowsEntrySymbols = {};
    // A Linux bridge to a Windows build (files/bridges.h): a file of this
    // format's suffix standing beside its Windows target, named as it with
    // this suffix for the format's (X.so + X.dll). Empty: none.
    QString bridgeTargetSuffix = QString();

    // The hooks; where one is null, the rule after it holds.
    // Whether a folder is one of its bundles whatever its name.
    // Null: by the suffix alone.
    bool (*claimsFolder)(const QString &folder) = nullptr;
    // The binaries a bundle holds, whose headers pick the scanner for it.
    // Null: none; the bundle is read as data, by the native scanner.
    QStringList (*bundleBinaries)(const QString &bundle) = nullptr;
    // The files whose stamps make up a bundle's, in a stable order.
    // Null: every file in it.
    QStringList (*stampedFiles)(const QString &bundle) = nullptr;
    // Why a file whose scan found none of its plug-ins is none, where the
    // file's own bytes tell; empty where they do not. Null: the scan's
    // own cause stands.
    QString (*notAPluginCause)(const QString &path) = nullptr;
    // A bundle that is a Linux bridge: the Windows binary it holds beside
    // its Linux ones, the one a 64-bit host's bridge loads first; empty
    // where it holds no Linux binary or no Windows one. Null: no bundle of
    // it is a bridge.
    QString (*bundleBridgeTarget)(const QString &bundle) = nullptr;
    // For a format whose scan reads data and never loads code: why a
    // plug-in's binary cannot load on Linux, where its header tells (built
    // for Windows); empty where it may. Null: the scan loaded the code, or
    // said why it could not.
    QString (*binaryCannotLoad)(const QString &binary) = nullptr;
};

// Every format, in the order results and --help list them.
const QList<PluginFormat> &pluginFormats();
const PluginFormat *findFormat(const QString &name);

// The format's folders in force: those of its variable (':'-separated),
// else (or, for some formats, then) its usual ones; with `existingOnly`, those that are folders.
QStringList formatFolders(const PluginFormat &format, bool existingOnly = true);

// For each path, the formats whose folders in force (existing or not) hold
// it, as found or with its links resolved; empty: it lies in none.
QList<QStringList> formatsPlacing(const QStringList &paths);

// The formats a file or bundle found in a walk is a candidate of, among
// `wanted`: by its suffix or bundle marker, and for a shared suffix by the
// entry points the library exports (read without loading it). A library
// exporting none is scanned as the first format that may claim it (which
// then says why it is none): any, where `placedIn` (formatsPlacing()) is
// empty; one that keeps libraries without its entry points when one of its
// folders holds it; another format only when its exports cannot be read. A library read whole that exports none
// of its folders' formats is a data library: no candidate. Empty: none.
QStringList formatsOf(const QString &path, bool isFolder, const QStringList &wanted,
                      const QStringList &placedIn = QStringList());

// Whether a file of this name may be a Windows build of some format's.
bool isWindowsPluginName(const QString &name);
// The formats, among `wanted`, whose Windows entry points a Windows
// library exports, in pluginFormats() order.
QStringList windowsFormatsOf(const QList<QByteArray> &exports, const QStringList &wanted);

// Whether a folder of this name is some format's bundle: never walked
// into for other files.
bool isBundleName(const QString &name);
// The same for a folder on disk: by its name, or claimed by a format.
bool isBundleFolder(const QString &path);
// The format a folder on disk is a bundle of: the first whose suffix it
// has, else the first that claims it; null when it is none's.
const PluginFormat *bundleFormatOf(const QString &folder);

// Debian's multiarch folders of a format (/usr/lib/x86_64-linux-gnu/ladspa),
// for this build's own system and, with `withCompanion`, its companion's.
QStringList multiarchFolders(const char *format, bool withCompanion);

} // namespace ombrel
