/* SPDX-License-Identifier: ISC */
#include "launcher/watch/rescanscope.h"

#include "launcher/files/formats.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace ombrel {

namespace {

bool isUnder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

// A path a walk lists under this name alone: a link is listed under its
// target's path where the walk reaches that, and of two hard links only
// the first found is.
bool hasOneName(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true; // gone: what it was is dropped by its path
    return !S_ISLNK(info.st_mode) && (S_ISDIR(info.st_mode) || info.st_nlink == 1);
}

// Whether what a walk finds at `scope` is what it finds there when walking
// everything: no link or second name inside it. A bundle is one candidate
// whatever it holds.
bool standsAlone(const QString &scope)
{
    if (!hasOneName(scope))
        return false;
    if (!QFileInfo(scope).isDir() || isBundleFolder(scope))
        return true;
    QDirIterator inside(scope, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (inside.hasNext()) {
        if (!hasOneName(inside.next()))
            return false;
    }
    return true;
}

// Where to look for `path`, under `root`: the outermost bundle holding it
// (a bundle changes with any file in it), else the topmost folder of it
// that is gone, else itself.
QString scopeOf(const QString &path, const QString &root)
{
    QString at = root;
    const QStringList steps = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        at = at == QLatin1String("/") ? at + step : at + QLatin1Char('/') + step;
        const QFileInfo info(at);
        if (!info.exists() && !info.isSymLink())
            return at;
        if (info.isDir() && isBundleFolder(at))
            return at;
    }
    return path;
}

} // namespace

RescanScope rescanScope(const QStringList &changed, const QStringList &roots)
{
    RescanScope whole;
    whole.whole = true;
    QStringList cleanRoots;
    for (const QString &root : roots)
        cleanRoots << QDir::cleanPath(root);
    QStringList found;
    for (const QString &path : changed) {
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path
            || path.contains(QChar::ReplacementCharacter))
            return whole;
        const auto root = std::find_if(cleanRoots.cbegin(), cleanRoots.cend(),
                                       [&path](const QString &root) { return isUnder(path, root); });
        if (root == cleanRoots.cend()) {
            if (std::any_of(cleanRoots.cbegin(), cleanRoots.cend(),
                            [&path](const QString &root) { return isUnder(root, path); }))
                return whole;
            continue;
        }
        const QString scope = scopeOf(path, *root);
        // The way to it holds no link, so a walk reaches it by this name.
        const QString folder = QFileInfo(scope).path();
        if (QFileInfo(folder).canonicalFilePath() != folder || !standsAlone(scope))
            return whole;
        found << scope;
    }
    std::sort(found.begin(), found.end());
    RescanScope scope;
    for (const QString &path : found) {
        if (std::none_of(scope.within.cbegin(), scope.within.cend(),
                         [&path](const QString &kept) { return isUnder(path, kept); }))
            scope.within << path;
    }
    return scope;
}

} // namespace ombrel
