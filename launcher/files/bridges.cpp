/* SPDX-License-Identifier: ISC */
#include "launcher/files/bridges.h"

#include "launcher/files/filestamp.h"
#include "launcher/files/formats.h"
#include "launcher/files/peexports.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace ombrel {

namespace {

bool endsWithSuffix(const QString &path, const QString &suffix)
{
    const int name = path.lastIndexOf(QLatin1Char('/')) + 1;
    return path.size() - name > suffix.size() && path.endsWith(suffix);
}

// Where the format's convention puts the Windows file of a bridge at
// `path`. Only a name of the format's is looked at on disk.
QString conventionalTarget(const PluginFormat &format, const QString &path)
{
    if (!endsWithSuffix(path, format.suffix))
        return QString();
    if (format.bundle)
        return format.bundleBridgeTarget && QFileInfo(path).isDir() ? format.bundleBridgeTarget(path) : QString();
    if (format.bridgeTargetSuffix.isEmpty())
        return QString();
    return path.left(path.size() - format.suffix.size()) + format.bridgeTargetSuffix;
}

// The paths, with links resolved, of the Windows files a candidate is.
QStringList windowsFilesOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return {info.canonicalFilePath()};
    QStringList files;
    const PluginFormat *format = bundleFormatOf(path);
    for (const QString &binary : format && format->bundleBinaries ? format->bundleBinaries(path) : QStringList())
        files << QFileInfo(binary).canonicalFilePath();
    return files;
}

} // namespace

Bridge bridgeAt(const QString &path, const QStringList &wanted)
{
    for (const PluginFormat &format : pluginFormats()) {
        if (!wanted.isEmpty() && !wanted.contains(format.name))
            continue;
        const QString target = conventionalTarget(format, path);
        if (target.isEmpty())
            continue;
        const QFileInfo file(target);
        if (file.isSymLink() && !file.exists())
            return Bridge{format.name, target, true};
        // A file of the name that is no Windows library of the format (a
        // text, a Linux library) makes no bridge: the file is scanned as
        // any other.
        if (!file.isFile())
            continue;
        const PeExports exports = readPeExports(target);
        if (exports.read && !windowsFormatsOf(exports.names, {format.name}).isEmpty())
            return Bridge{format.name, target};
    }
    return Bridge();
}

QString bridgeStandingFor(const QString &path)
{
    for (const PluginFormat &format : pluginFormats()) {
        if (format.bundle || format.bridgeTargetSuffix.isEmpty() || !endsWithSuffix(path, format.bridgeTargetSuffix))
            continue;
        const QString bridge = path.left(path.size() - format.bridgeTargetSuffix.size()) + format.suffix;
        if (QFileInfo(bridge).isFile() && bridgeAt(bridge, {format.name}).target == path)
            return bridge;
    }
    return QString();
}

QString listedStamp(const QString &path)
{
    return fileStamp(path, bridgeAt(path).target);
}

QString bridgeLinuxFile(const QString &bridge)
{
    if (!QFileInfo(bridge).isDir())
        return bridge;
    const PluginFormat *format = bundleFormatOf(bridge);
    const QStringList binaries = format && format->bundleBinaries ? format->bundleBinaries(bridge) : QStringList();
    return binaries.value(0);
}

QStringList withoutBridgedFiles(const QStringList &paths, QHash<QString, Bridge> *found)
{
    QSet<QString> bridges;
    QSet<QString> targets;
    for (const QString &path : paths) {
        const Bridge bridge = bridgeAt(path);
        if (bridge.target.isEmpty())
            continue;
        if (found)
            found->insert(path, bridge);
        bridges.insert(path);
        if (!bridge.missing)
            targets.insert(QFileInfo(bridge.target).canonicalFilePath());
    }
    // Most libraries have no bridge: nothing to resolve.
    if (targets.isEmpty())
        return paths;
    QStringList kept;
    for (const QString &path : paths) {
        const QStringList files = bridges.contains(path) ? QStringList() : windowsFilesOf(path);
        if (std::none_of(files.begin(), files.end(),
                         [&targets](const QString &file) { return targets.contains(file); }))
            kept << path;
    }
    return kept;
}

} // namespace ombrel
