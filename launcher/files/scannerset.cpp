/* SPDX-License-Identifier: ISC */
#include "launcher/files/scannerset.h"

#include "launcher/files/elfexports.h"
#include "launcher/files/filestamp.h"
#include "launcher/files/formats.h"

#include "contract/installedlayout.h"

#include <QFileInfo>

namespace ombrel {

namespace {

const QString kScannerName = QString::fromLatin1(layout::kScannerName);
const QString kServerName = QString::fromLatin1(layout::kServerName);

// The first executable file at `relative` below the launcher's folder or
// the installed scanners' folder (../libexec/ombrel).
QString findInLayout(const QString &launcherDir, const QString &relative)
{
    for (const QString &place :
         {launcherDir, launcherDir + QLatin1Char('/') + QString::fromLatin1(layout::kScannersFromBindir)}) {
        const QFileInfo candidate(place + QLatin1Char('/') + relative);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.canonicalFilePath();
    }
    return QString();
}

bool isExecutableFormat(const BinaryFormat &format)
{
    return format.container != Container::None && format.container != Container::Unreadable;
}

InstalledScanner findNative(const QString &given, const QString &launcherPath, const LaunchRow &row)
{
    InstalledScanner native{QString(), BinaryFormat(), row.launcher, row.binary, row.route};
    if (given.isEmpty())
        native.path = findInLayout(QFileInfo(launcherPath).absolutePath(), row.scanner);
    else if (QFileInfo(given).isExecutable())
        native.path = QFileInfo(given).absoluteFilePath();
    if (!native.path.isEmpty()) {
        native.format = readBinaryFormat(native.path);
        // A wrapper script runs something built like the launcher itself.
        if (!isExecutableFormat(native.format))
            native.format = readBinaryFormat(launcherPath);
    }
    return native;
}

} // namespace

const InstalledScanner *ScannerSet::scannerFor(const BinaryFormat &format) const
{
    if (!native.path.isEmpty() && native.format.canLoad(format))
        return &native;
    for (const InstalledScanner &companion : companions) {
        if (companion.format.canLoad(format))
            return &companion;
    }
    return nullptr;
}

ScannerSet findScanners(const QString &given, const QString &launcherPath)
{
    const QString launcherDir = QFileInfo(launcherPath).absolutePath();
    ScannerSet set;
    const QList<LaunchRow> rows = launchRows();
    set.native = findNative(given, launcherPath, rows.first());
    // Beside the native scanner, where both are installed; else in the layout.
    const auto find = [&](const QString &relative) {
        const QFileInfo beside(QFileInfo(set.native.path).absolutePath() + QLatin1Char('/') + relative);
        return !set.native.path.isEmpty() && beside.isFile() && beside.isExecutable()
            ? beside.canonicalFilePath()
            : findInLayout(launcherDir, relative);
    };
    set.server = find(kServerName);
    for (const LaunchRow &row : rows.mid(1)) {
        const QString path = find(row.scanner);
        const bool runnable = row.launcher.isEmpty() || QFileInfo(row.launcher.first()).isExecutable();
        if (path.isEmpty() || !runnable)
            set.absent << row;
        else
            set.companions << InstalledScanner{path, row.kind, row.launcher, row.binary, row.route};
    }
    return set;
}

namespace {

QString setIdentity(const ScannerSet &scanners, bool withRoutes)
{
    QString identity = scannerIdentity(scanners.native.path);
    for (const InstalledScanner &companion : scanners.companions) {
        if (companion.route && !withRoutes)
            continue;
        identity += QLatin1Char(' ') + companion.path + QLatin1Char('=') + scannerIdentity(companion.path);
        // A program that runs the scanner is part of what scans.
        for (const QString &program : companion.launcher.mid(0, 1))
            identity += QLatin1Char(' ') + program + QLatin1Char('=') + scannerIdentity(program);
    }
    return identity;
}

} // namespace

QString scannerSetIdentity(const ScannerSet &scanners)
{
    return setIdentity(scanners, true);
}

QString linuxScannerSetIdentity(const ScannerSet &scanners)
{
    return setIdentity(scanners, false);
}

BinaryFormat candidateBinaryFormat(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return readBinaryFormat(path);
    const PluginFormat *owner = bundleFormatOf(path);
    BinaryFormat bundleFormat;
    bundleFormat.container = Container::Unreadable;
    for (const QString &binary : owner && owner->bundleBinaries ? owner->bundleBinaries(path) : QStringList()) {
        const BinaryFormat format = readBinaryFormat(binary);
        // Every binary of one system (the format's hook picks which).
        const bool sameSystem = bundleFormat.container == Container::Unreadable
            ? format.container == Container::Elf || format.container == Container::Pe
            : format.container == bundleFormat.container;
        if (!sameSystem)
            continue;
        bundleFormat.container = format.container;
        for (const Architecture &architecture : format.architectures) {
            if (!bundleFormat.architectures.contains(architecture))
                bundleFormat.architectures << architecture;
        }
    }
    return bundleFormat;
}

QHash<QString, InstalledScanner> assignScanners(const ScannerSet &scanners, QStringList *paths,
                                                QList<ScanResult> *unstarted)
{
    QHash<QString, InstalledScanner> assigned;
    QStringList toStart;
    const QStringList all = *paths;
    for (const QString &path : all) {
        const BinaryFormat format = candidateBinaryFormat(path);
        const InstalledScanner *scanner
            = format.container == Container::Unreadable ? &scanners.native : scanners.scannerFor(format);
        if (scanner && !scanner->path.isEmpty()) {
            assigned.insert(path, *scanner);
            toStart << path;
            continue;
        }
        ScanResult result;
        result.path = path;
        result.outcome = isExecutableFormat(format) ? ScanOutcome::Foreign : ScanOutcome::NotAPlugin;
        if (result.outcome == ScanOutcome::NotAPlugin)
            result.cause = notALibraryCause(path);
        if (result.outcome == ScanOutcome::Foreign) {
            result.binary = describe(format);
            for (const LaunchRow &row : scanners.absent) {
                if (!row.kind.canLoad(format))
                    continue;
                // A missing launcher program is what to install first.
                if (!row.launcher.isEmpty() && !QFileInfo(row.launcher.first()).isExecutable())
                    result.cause = row.whenLauncherAbsent;
                else
                    result.binary += QStringLiteral(" (") + row.whenAbsent + QLatin1Char(')');
            }
        }
        *unstarted << result;
    }
    *paths = toStart;
    return assigned;
}

} // namespace ombrel
