/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/watch/settling.h"

#include <QHash>
#include <QList>
#include <QString>

namespace ombrel {

// One change inotify told of.
struct FolderEvent
{
    QString path; // the file or folder it happened to
    PathEvent event = PathEvent::Appeared;
    bool isFolder = false; // a folder was made or moved in: to be watched too
    bool overflow = false; // events were lost: anything may have changed
};

// The folders watched through one inotify instance. The system limits it:
// fs.inotify.max_user_instances instances per user, fs.inotify.max_user_watches
// watched folders per user. Reaching either is not an error of the watch:
// the caller falls back to looking on an interval, and says which to raise.
class InotifySet
{
public:
    enum class Added { Yes, Gone, LimitReached, Failed };

    InotifySet() = default;
    ~InotifySet();
    InotifySet(const InotifySet &) = delete;
    InotifySet &operator=(const InotifySet &) = delete;

    // Opens the instance. False, with *error saying why (and, at the
    // limit, *limitReached set and the setting to raise named).
    bool open(QString *error, bool *limitReached);

    // Watches one folder (a link to one: its target), once however often
    // it is asked. Gone: the folder is no more (nothing to watch). Else
    // *error says why, naming the setting to raise at the limit.
    Added add(const QString &folder, QString *error);

    // The descriptor to wait on for readable events.
    int descriptor() const { return m_fd; }

    // The events read now; none when none is pending.
    QList<FolderEvent> read();

    int watchCount() const { return int(m_folders.size()); }

private:
    int m_fd = -1;
    QHash<int, QString> m_folders; // by watch descriptor
    QHash<QString, int> m_byPath;
};

} // namespace ombrel
