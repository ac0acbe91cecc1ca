/* SPDX-License-Identifier: ISC */
#include "launcher/watch/settling.h"

namespace ombrel {

void Settling::note(const QString &path, PathEvent event, qint64 size, qint64 now)
{
    Pending &pending = m_paths[path];
    pending.last = now;
    pending.size = size;
    if (event == PathEvent::Written)
        pending.writing = true;
    else if (event == PathEvent::Closed || event == PathEvent::Gone)
        pending.writing = false;
}

qint64 Settling::readyAt(const Pending &pending) const
{
    return pending.last + (pending.writing ? kIdleWriterMs : kQuietMs);
}

bool Settling::settled(qint64 now, const std::function<qint64(const QString &)> &sizeOf)
{
    bool all = true;
    for (auto it = m_paths.begin(); it != m_paths.end(); ++it) {
        if (now < readyAt(it.value())) {
            all = false;
            continue;
        }
        const qint64 size = sizeOf(it.key());
        if (size != it.value().size) {
            // Still growing (or shrinking) without a word from inotify: a
            // copy over a network file system, say.
            it.value().size = size;
            it.value().last = now;
            all = false;
        }
    }
    return all;
}

qint64 Settling::wait(qint64 now) const
{
    if (m_paths.isEmpty())
        return -1;
    qint64 latest = now;
    for (const Pending &pending : m_paths)
        latest = qMax(latest, readyAt(pending));
    return latest - now;
}

} // namespace ombrel
