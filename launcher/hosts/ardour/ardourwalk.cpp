/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/ardour/ardourwalk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace ombrel {

namespace {

// Deep enough for any vendor's layout; a link loop ends at the first
// folder seen twice anyway.
constexpr int kMostDepth = 16;

struct Walk
{
    bool bundles = false;
    QSet<QString> seen; // real folders walked
    QSet<QString> listed;
    QStringList found;

    void add(const QString &path)
    {
        if (!listed.contains(path)) {
            listed.insert(path);
            found << path;
        }
    }
};

void walkFolder(const QString &folder, int depth, Walk *walk)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || depth > kMostDepth || walk->seen.contains(real))
        return;
    walk->seen.insert(real);
    const QFileInfoList entries
        = QDir(real).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString path = real + QLatin1Char('/') + name;
        if (entry.isDir()) {
            if (walk->bundles && name.endsWith(QLatin1String(".vst3")))
                walk->add(path);
            else
                walkFolder(path, depth + 1, walk);
        } else if (!walk->bundles && entry.isFile() && !name.startsWith(QLatin1Char('.'))
                   && name.endsWith(QLatin1String(".so"))) {
            walk->add(path);
        }
    }
}

QStringList walkAll(const QStringList &folders, bool bundles)
{
    Walk all;
    all.bundles = bundles;
    for (const QString &folder : folders)
        walkFolder(folder, 0, &all);
    return all.found;
}

} // namespace

QStringList ardourVst2Paths(const QStringList &folders)
{
    return walkAll(folders, false);
}

QStringList ardourVst3Paths(const QStringList &folders)
{
    return walkAll(folders, true);
}

} // namespace ombrel
