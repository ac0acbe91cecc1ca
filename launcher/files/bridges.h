/* SPDX-License-Identifier: ISC */
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace ombrel {

// A Linux plug-in that stands beside a Windows one and, loaded by a host,
// runs it under Wine: X.so beside X.dll, X.clap beside X.clap-win, a VST 3
// bundle holding both Linux and Windows binaries (formats.h's
// bridgeTargetSuffix and bundleBridgeTarget). A host lists it under the
// bridge's path; we describe it by scanning the Windows file, never by
// loading the bridge, whose library would try to start Wine and reach
// sockets outside the sandbox.
struct Bridge
{
    QString format; // the format both sides are of
    QString target; // the Windows file, by its path beside the bridge (links not resolved)
    // The Windows file is a link whose file is gone (the prefix moved, the
    // plug-in uninstalled): the bridge has nothing to run, and nothing is
    // scanned for it.
    bool missing = false;
};

// The bridge at `path`, among the formats `wanted` (empty: any): only where
// the file beside it really is a Windows library exporting that format's
// entry points, or a link of the bridge's name whose file is gone (which
// no Linux plug-in has beside it). An empty target where it is none.
Bridge bridgeAt(const QString &path, const QStringList &wanted = QStringList());

// The bridge that stands for the Windows file at `path` by those
// conventions (X.so for X.dll); empty where none does.
QString bridgeStandingFor(const QString &path);

// The stamp of a listed file as it is now (filestamp.h): a bridge's holds
// its Windows file's, found beside it. For callers that know no candidate.
QString listedStamp(const QString &path);

// The file a Linux host loads of a bridge: the bridge itself, or a bundle's
// first Linux binary.
QString bridgeLinuxFile(const QString &bridge);

// `paths` without the Windows plug-ins that a bridge among them stands
// for: by a link beside the bridge or found in a Wine prefix's folders,
// each is the bridge's. Compared by the path with every link resolved; a
// bundle by its Windows binaries. Order kept. `found`, where given, gets
// the bridges among the paths (bridgeAt() of any format), by path: what
// they are is then known without reading their neighbours again.
QStringList withoutBridgedFiles(const QStringList &paths, QHash<QString, Bridge> *found = nullptr);

} // namespace ombrel
