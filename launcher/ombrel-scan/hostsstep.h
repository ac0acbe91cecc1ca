/* SPDX-License-Identifier: ISC */
#pragma once

#include <QHash>
#include <QString>

// The hosts served from the user's list (launcher/hosts, --serve) follow
// each save of it.

// Whether `listFile` (empty: the default) is the user's own list, the one
// hosts are served from; a run on another list leaves them alone.
bool isUsersList(const QString &listFile);

// After the user's list was saved: brings every host in step with it, as
// the user chose. Each problem goes to standard error; so does each host's
// line (the folders served and what was written), unless `quiet`, and with
// `onlyChanges` only when a host's files changed (a watch's steps).
// `stamps`: those of the files the run or the watch just took, by
// resultKey(), which the hosts' step takes instead of stamping again.
void keepHostsInStepWith(const QString &listFile, bool quiet, bool onlyChanges,
                         const QHash<QString, QString> &stamps = {});
