/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/muse/museownhelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ombrel {

namespace {

// Every kind MusE asks its helper about (MusE's own -t value).
const QString kAllTypes = QStringLiteral("-t32895");

// The cache a helper's entry belongs to, by the type it gives.
MuseCache cacheOf(const MuseEntry &entry)
{
    for (const auto &element : entry.elements) {
        if (element.first != QLatin1String("type"))
            continue;
        switch (element.second.toInt()) {
        case 1:
            return MuseCache::Ladspa;
        case 2:
            return MuseCache::Dssi;
        case 4:
            return MuseCache::Vst;
        case 16:
            return MuseCache::LinuxVst;
        case 64:
            return MuseCache::Mess;
        default:
            return MuseCache::Unknown;
        }
    }
    return MuseCache::Unknown;
}

} // namespace

QStringList museOwnFolders()
{
    return {QStringLiteral("/usr/lib/muse/plugins"), QStringLiteral("/usr/lib/muse/synthi")};
}

bool isMuseOwnFile(const QString &file)
{
    for (const QString &folder : museOwnFolders()) {
        if (file.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString museHelper()
{
    return QStandardPaths::findExecutable(QStringLiteral("muse_plugin_scan"));
}

bool describeWithMuseHelper(const QString &helper, const QString &file, int timeoutMs, QList<MuseEntry> *entries,
                            QString *error)
{
    entries->clear();
    const QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("entry.xml"));
    QFile made(out);
    // The helper writes only into a file that exists.
    if (!folder.isValid() || !made.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("no temporary file for MusE's helper (%1)").arg(made.errorString());
        return false;
    }
    made.close();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, {kAllTypes, QStringLiteral("-f") + file, QStringLiteral("-o") + out});
    if (!process.waitForStarted()) {
        *error = QStringLiteral("MusE's helper %1 could not be started (%2)").arg(helper, process.errorString());
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("MusE's helper did not end within %1 s").arg(timeoutMs / 1000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = process.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("MusE's helper ended with %1").arg(process.exitCode())
            : QStringLiteral("MusE's helper crashed");
        return false;
    }
    QFile written(out);
    QList<MuseEntry> found;
    if (!written.open(QIODevice::ReadOnly) || !readMuseCache(written.readAll(), MuseCache::Unknown, &found, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("MusE's helper left no entry (%1)").arg(written.errorString());
        return false;
    }
    for (MuseEntry &entry : found) {
        entry.cache = cacheOf(entry);
        if (entry.file != file) {
            *error = QStringLiteral("MusE's helper answered for another file (%1)").arg(entry.file);
            return false;
        }
    }
    if (found.isEmpty()) {
        *error = QStringLiteral("MusE's helper left no entry");
        return false;
    }
    *entries = found;
    return true;
}

} // namespace ombrel
