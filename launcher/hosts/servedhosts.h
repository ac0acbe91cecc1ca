/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/servedlist.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// The hosts whose own plug-in lists we keep in step with ours, once the
// user turns them on (ombrel-scan --serve): a host is one row here.
struct ServedHost
{
    const char *name; // as --serve takes it
    // Brings the host's files in step with `list`; with a null list (the
    // host is not served) takes out what we wrote there and nothing else.
    // Null: nothing of the host's is kept in step yet.
    void (*keepInStep)(const ServedList *list, ServeReport *report);
};

const QList<ServedHost> &servedHosts();
QStringList servedHostNames();

// --serve's value: host names separated by ',', or "none" for no host.
// False, with *error naming the option and what it takes, for anything else.
bool parseServedHosts(const QString &text, QStringList *hosts, QString *error);

// Where the user's choice is kept: ${XDG_CONFIG_HOME:-~/.config}/Kestrune/ombrel-scan.conf,
// a line "serve=<hosts>".
QString servedHostsFile();

// The hosts the user serves; none where nothing was chosen. False, with
// *error, when the file cannot be read (then none are served, and nothing
// of theirs is changed).
bool readServedHosts(QStringList *hosts, QString *error);

// Records the choice, under the same lock as keepHostsInStep(), so that a
// watch running meanwhile follows it at its next step.
bool writeServedHosts(const QStringList &hosts, QString *error);

// Whether a plug-in that crashed or hung while its processing was checked
// goes on Ardour's blacklist (ombrel-scan --check=blacklist), kept in the
// same file as a line "check-blacklist=ardour" (or "none", which --check
// alone writes: the last --check given decides). False where nothing was
// chosen or the file cannot be read.
bool readCheckBlacklist();
bool writeCheckBlacklist(bool ardour, QString *error);

// Reads the user's choice and brings every host in step with the list
// `listFile` (the user's): those served get what the list holds, the
// others lose what we wrote for them. One at a time per user (a lock in
// our cache folder). `stamps`: those the run just took (ServedList::takeStamps()).
ServeReport keepHostsInStep(const QString &listFile, const QHash<QString, QString> &stamps = {});

} // namespace ombrel
