/* SPDX-License-Identifier: ISC */
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ombrel {

// Where MusE (4.1, Debian 12) keeps its plug-in caches and where it looks
// for plug-in files, as it walks them at its start.
struct MusePlaces
{
    QString folder;              // its scanner cache folder: ${XDG_CACHE_HOME:-~/.cache}/MusE/MusE/scanner
    QStringList ladspaFolders;   // /usr/lib/muse/plugins, then LADSPA_PATH or its built-in list
    QStringList dssiFolders;     // DSSI_PATH or its built-in list
    QStringList vstFolders;      // LXVST_PATH, else VST_PATH, else its built-in list
    QStringList messFolders;     // MESS_PATH, then /usr/lib/muse/synthi (its own synths)
    QStringList folders() const; // all of them, in the order it walks them
};

// The places of the MusE of a user with this environment (its HOME,
// XDG_CACHE_HOME, XDG_CONFIG_HOME and plug-in path variables). MusE reads
// the variables at its first start only, into its configuration
// (MusE-seq.cfg): a folder list the configuration holds wins.
MusePlaces musePlaces(const QProcessEnvironment &environment);

// The folder list `element` of MusE's configuration `config`
// (<pluginLadspaPathList>a:b</...>); false where it has none.
bool museConfiguredFolders(const QByteArray &config, const QString &element, QStringList *folders);

// Every file MusE's walk finds, each once, in its order: every *.so in its
// folders and their folders below, ten levels deep, links followed. A
// cache that leaves one out makes MusE scan every file again.
QStringList museWalk(const MusePlaces &places);

} // namespace ombrel
