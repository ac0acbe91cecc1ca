/* SPDX-License-Identifier: ISC */
#include "launcher/watch/watchedfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace ombrel {

namespace {

// As deep as a walk of the candidates goes through links.
constexpr int kDeepest = 40;

struct Walk
{
    QSet<QString> seen; // real paths
    QStringList folders;
    int most = 0;

    void enter(const QString &folder, int depth, bool walk = true)
    {
        if (depth > kDeepest || folders.size() >= most)
            return;
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real))
            return;
        seen.insert(real);
        folders << folder;
        if (!walk)
            return;
        const QFileInfoList inside
            = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo &sub : inside)
            enter(sub.filePath(), depth + 1);
    }
};

} // namespace

QStringList watchedFolders(const QStringList &roots, int most)
{
    Walk walk;
    walk.most = most;
    for (const QString &root : roots) {
        const QFileInfo info(root);
        if (info.isDir())
            walk.enter(root, 0);
        else
            walk.enter(info.absolutePath(), 0, false);
    }
    return walk.folders;
}

// Where a path leads with every link resolved, the file itself missing
// or not: a Windows file being replaced is gone for a moment, and its
// folder must be watched all the same.
static QString realPathOf(QString path)
{
    for (int depth = 0; depth <= kDeepest && QFileInfo(path).isSymLink(); ++depth)
        path = QFileInfo(path).symLinkTarget();
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(file.fileName());
}

QHash<QString, QString> bridgedFiles(const QList<ScanResult> &results)
{
    QHash<QString, QString> files;
    for (const ScanResult &result : results) {
        for (const PluginDescription &description : result.descriptions) {
            const QString real = description.bridgeTarget.isEmpty() ? QString() : realPathOf(description.bridgeTarget);
            if (!real.isEmpty())
                files.insert(real, result.path);
        }
    }
    return files;
}

} // namespace ombrel
