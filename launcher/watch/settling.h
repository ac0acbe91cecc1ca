/* SPDX-License-Identifier: ISC */
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombrel {

// What a folder watch saw happen to a path.
enum class PathEvent {
    Written,  // created or written to: a writer may still be at it
    Closed,   // a writer closed it: its contents are complete
    Appeared, // moved in, a folder made, its attributes changed: complete as it is
    Gone,     // deleted or moved away
};

// When changes have settled enough to scan: a file still being copied must
// not be scanned half-written, and a burst of changes (an installer's) is
// scanned once. A path settles once nothing happened to it for kQuietMs,
// its size stopped changing and, after a write, its writer closed it (or
// has been silent for kIdleWriterMs: a writer that keeps it open). All
// times are the caller's clock in milliseconds, so that tests set them.
class Settling
{
public:
    static constexpr qint64 kQuietMs = 500;
    static constexpr qint64 kIdleWriterMs = 10000;

    // `size`: the path's size when it happened; -1 when it is gone.
    void note(const QString &path, PathEvent event, qint64 size, qint64 now);

    // Whether every path noted has settled at `now`, asking `sizeOf` each
    // quiet path's size (-1: gone). A path whose size moved since waits
    // another kQuietMs from now.
    bool settled(qint64 now, const std::function<qint64(const QString &)> &sizeOf);

    // How long from `now` until settled() may say yes; -1 when nothing
    // waits.
    qint64 wait(qint64 now) const;

    bool isEmpty() const { return m_paths.isEmpty(); }
    // Every path noted since clear().
    QStringList paths() const { return m_paths.keys(); }
    void clear() { m_paths.clear(); }

private:
    struct Pending
    {
        qint64 last = 0;      // when something last happened to it
        qint64 size = -1;     // its size then
        bool writing = false; // written and not closed since
    };
    qint64 readyAt(const Pending &pending) const;

    QHash<QString, Pending> m_paths;
};

} // namespace ombrel
