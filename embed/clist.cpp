/* SPDX-License-Identifier: ISC */
// The plug-in list of include/ombrel/ombrelscan.h, read without a scan,
// and the descriptor that tells a host it was replaced.

#include "ombrel/ombrelscan.h"

#include "embed/cguard.h"
#include "embed/clist.h"
#include "embed/clistindex.h"
#include "embed/cobjects.h"

#include "launcher/core/systemerror.h"
#include "launcher/library/pluginlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

struct ombrel_list
{
    std::string path;
    std::vector<ombrel_scan_result> results;
    int changes = -1; // the inotify descriptor, once asked for
    ~ombrel_list()
    {
        if (changes >= 0)
            ::close(changes);
    }
};

using namespace ombrel;

namespace {

// The events by which a list file is replaced (renamed over, as scans
// save it), written in place, or removed.
constexpr uint32_t kListEvents = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM;

// The results as a reader made them before from these very list bytes,
// when its index says so; parsing the JSON again would make the same.
bool readIndexed(const std::string &list, const QByteArray &contents, std::vector<ombrel_scan_result> *results)
{
    std::string index;
    return readListIndex(listIndexFile(list), mostListIndexSize(size_t(contents.size())), &index)
        && decodeListIndex(index, contents, results);
}

} // namespace

bool ombrel::readListResults(const QString &file, std::vector<ombrel_scan_result> *results, QString *error)
{
    QByteArray contents;
    bool missing = false;
    if (!readPluginListBytes(file, &contents, &missing, error))
        return false;
    const std::string path = QFile::encodeName(file).toStdString();
    if (missing || readIndexed(path, contents, results))
        return true;
    QList<QJsonObject> parsed;
    if (!parsePluginList(file, contents, &parsed, error))
        return false;
    results->reserve(size_t(parsed.size()));
    for (const QJsonObject &result : parsed) {
        results->push_back(resultToC(result));
        results->back().cached = 1;
    }
    // For the next reader of this list on a host of this word size.
    writeListIndex(listIndexFile(path), encodeListIndex(contents, *results));
    return true;
}

extern "C" {

int ombrel_list_open(const char *path, ombrel_list **list)
{
    return guarded("ombrel_list_open", [&] {
        if (!list)
            return fail(OMBREL_SCAN_E_NULL, "ombrel_list_open", QStringLiteral("the list pointer is NULL"));
        *list = nullptr;
        if (path && !*path)
            return fail(OMBREL_SCAN_E_BAD_VALUE, "ombrel_list_open",
                        QStringLiteral("the path is empty (NULL names the user's list)"));
        const QString file = path ? QFile::decodeName(path) : defaultListFile();
        auto opened = std::make_unique<ombrel_list>();
        opened->path = QFile::encodeName(file).toStdString();
        QString error;
        if (!readListResults(file, &opened->results, &error))
            return fail(OMBREL_SCAN_E_LIST, "ombrel_list_open", error);
        *list = opened.release();
        return OMBREL_SCAN_OK;
    });
}

void ombrel_list_close(ombrel_list *list)
{
    delete list;
}

const char *ombrel_list_path(const ombrel_list *list)
{
    return list ? list->path.c_str() : "";
}

size_t ombrel_list_count(const ombrel_list *list)
{
    return list ? list->results.size() : 0;
}

const ombrel_scan_result *ombrel_list_result(const ombrel_list *list, size_t index)
{
    return list && index < list->results.size() ? &list->results[index] : nullptr;
}

int ombrel_list_changed_fd(ombrel_list *list)
{
    const int status = guarded("ombrel_list_changed_fd", [&] {
        if (!list)
            return fail(OMBREL_SCAN_E_NULL, "ombrel_list_changed_fd", QStringLiteral("the list is NULL"));
        if (list->changes >= 0)
            return OMBREL_SCAN_OK;
        // The folder, not the file: a scan renames a new file over the
        // list, which a watch on the old file would not see.
        const QString folder = QFileInfo(QFile::decodeName(list->path.c_str())).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(OMBREL_SCAN_E_LIST, "ombrel_list_changed_fd",
                        QStringLiteral("cannot create the list's folder %1").arg(folder));
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return fail(OMBREL_SCAN_E_LIST, "ombrel_list_changed_fd",
                        QStringLiteral("cannot watch %1 (%2)").arg(folder, systemError(errno)));
        if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), kListEvents | IN_ONLYDIR) < 0) {
            const int reason = errno;
            ::close(fd);
            return fail(OMBREL_SCAN_E_LIST, "ombrel_list_changed_fd",
                        QStringLiteral("cannot watch %1 (%2%3)")
                            .arg(folder, systemError(reason),
                                 reason == ENOSPC ? QStringLiteral(
                                     "; raise fs.inotify.max_user_watches or fs.inotify.max_user_instances")
                                                  : QString()));
        }
        list->changes = fd;
        return OMBREL_SCAN_OK;
    });
    return status == OMBREL_SCAN_OK ? list->changes : -1;
}

int ombrel_list_changed(ombrel_list *list)
{
    int changed = 0;
    const int status = guarded("ombrel_list_changed", [&] {
        if (!list)
            return fail(OMBREL_SCAN_E_NULL, "ombrel_list_changed", QStringLiteral("the list is NULL"));
        if (list->changes < 0)
            return fail(OMBREL_SCAN_E_STATE, "ombrel_list_changed",
                        QStringLiteral("no descriptor yet; call ombrel_list_changed_fd() first"));
        const std::string name
            = QFile::encodeName(QFileInfo(QFile::decodeName(list->path.c_str())).fileName()).toStdString();
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = ::read(list->changes, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return OMBREL_SCAN_OK;
            if (n <= 0)
                return fail(OMBREL_SCAN_E_LIST, "ombrel_list_changed",
                            QStringLiteral("cannot read the watch of %1 (%2)")
                                .arg(QFile::decodeName(list->path.c_str()),
                                     n < 0 ? systemError(errno) : QStringLiteral("it ended")));
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Events were lost: the list may have changed among them.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name == event->name))
                    changed = 1;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    });
    return status == OMBREL_SCAN_OK ? changed : -1;
}

} // extern "C"
