/* SPDX-License-Identifier: ISC */
#include "launcher/watch/inotifyset.h"

#include "launcher/core/systemerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace ombrel {

namespace {

// The tests cannot lower the system's limits without root; they set these
// instead, and the watch behaves as if the system had refused. Never set
// otherwise.
int testLimit(const char *name)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : -1;
}

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

InotifySet::~InotifySet()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InotifySet::open(QString *error, bool *limitReached)
{
    const bool faked = testLimit("OMBREL_TEST_INOTIFY_INSTANCES") == 0;
    m_fd = faked ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int reason = faked ? EMFILE : errno;
    if (m_fd >= 0)
        return true;
    *limitReached = reason == EMFILE || reason == ENFILE;
    *error = *limitReached ? QStringLiteral("cannot watch folders: the system's limit of inotify instances is reached "
                                            "(raise fs.inotify.max_user_instances, or the open-file limit)")
                           : QStringLiteral("cannot watch folders (%1)").arg(systemError(reason));
    return false;
}

InotifySet::Added InotifySet::add(const QString &folder, QString *error)
{
    if (m_byPath.contains(folder))
        return Added::Yes;
    const int most = testLimit("OMBREL_TEST_INOTIFY_WATCHES");
    const bool faked = most >= 0 && m_folders.size() >= most;
    const int wd = faked ? -1 : ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kMask);
    const int reason = faked ? ENOSPC : errno;
    if (wd >= 0) {
        // A second path to a folder already watched (a link) gets its
        // descriptor again; events are told under the first path.
        if (!m_folders.contains(wd))
            m_folders.insert(wd, folder);
        m_byPath.insert(folder, wd);
        return Added::Yes;
    }
    if (reason == ENOENT || reason == ENOTDIR)
        return Added::Gone;
    if (reason == ENOSPC) {
        *error = QStringLiteral("cannot watch %1 folders: the system's limit of inotify watches is reached "
                                "(raise fs.inotify.max_user_watches)")
                     .arg(m_folders.size() + 1);
        return Added::LimitReached;
    }
    *error = QStringLiteral("cannot watch %1 (%2)").arg(folder, systemError(reason));
    return Added::Failed;
}

QList<FolderEvent> InotifySet::read()
{
    QList<FolderEvent> events;
    alignas(struct inotify_event) char buffer[64 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return events;
        for (ssize_t at = 0; at < got;) {
            const auto *raw = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + raw->len);
            FolderEvent event;
            if (raw->mask & IN_Q_OVERFLOW) {
                event.overflow = true;
                events << event;
                continue;
            }
            if (raw->mask & IN_IGNORED) {
                // The folder went: its descriptor may be given to another.
                m_folders.remove(raw->wd);
                for (auto it = m_byPath.begin(); it != m_byPath.end();) {
                    if (it.value() == raw->wd)
                        it = m_byPath.erase(it);
                    else
                        ++it;
                }
                continue;
            }
            const QString folder = m_folders.value(raw->wd);
            if (folder.isEmpty())
                continue;
            event.path = raw->len > 0 ? folder + QLatin1Char('/') + QFile::decodeName(raw->name) : folder;
            // A link made to a folder is a folder to watch too.
            event.isFolder
                = (raw->mask & (IN_CREATE | IN_MOVED_TO)) && ((raw->mask & IN_ISDIR) || QFileInfo(event.path).isDir());
            if (raw->mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF))
                event.event = PathEvent::Gone;
            else if (raw->mask & IN_CLOSE_WRITE)
                event.event = PathEvent::Closed;
            else if (raw->mask & IN_MODIFY)
                event.event = PathEvent::Written;
            else // made (a link, a hard link or an empty file has no close), moved in, touched
                event.event = PathEvent::Appeared;
            events << event;
        }
    }
}

} // namespace ombrel
