/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/servedhosts.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/cache/scancache.h"
#include "launcher/core/systemerror.h"
#include "launcher/hosts/ardour/ardourserve.h"
#include "launcher/hosts/muse/museserve.h"
#include "launcher/hosts/audacity/audacityserve.h"
#include "launcher/hosts/qtractor/qtractorserve.h"

#include "contract/identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ombrel {

namespace {

const QString kNone = QStringLiteral("none");
const QByteArray kServeKey = "serve=";
const QByteArray kCheckBlacklistKey = "check-blacklist=";

// Held while the choice is written or the hosts kept in step: a watch and
// a run of the same user take turns. One that cannot be taken says why,
// and its holder then changes nothing: unlocked, two runs would each
// record what they wrote over the other's.
class ServeLock
{
public:
    ServeLock()
    {
        const QString folder = QFileInfo(defaultCacheFile()).absolutePath();
        const QString file = folder + QStringLiteral("/served.lock");
        QDir().mkpath(folder);
        do {
            m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        } while (m_fd < 0 && errno == EINTR);
        int locked = m_fd >= 0 ? -1 : 0;
        while (m_fd >= 0 && (locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) { }
        if (m_fd < 0 || locked != 0) {
            const int reason = errno;
            m_error = QStringLiteral("%1: cannot %2 the lock that keeps runs from serving hosts at once (%3)")
                          .arg(file, m_fd < 0 ? QStringLiteral("open") : QStringLiteral("take"), systemError(reason));
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ServeLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ServeLock(const ServeLock &) = delete;
    ServeLock &operator=(const ServeLock &) = delete;

    // Empty once held.
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace

const QList<ServedHost> &servedHosts()
{
    static const QList<ServedHost> hosts{
        {"ardour", keepArdourInStep},
        {"qtractor", keepQtractorInStep},
        {"muse", keepMuseInStep},
        {"audacity", keepAudacityInStep},
    };
    return hosts;
}

QStringList servedHostNames()
{
    QStringList names;
    for (const ServedHost &host : servedHosts())
        names << QString::fromLatin1(host.name);
    return names;
}

bool parseServedHosts(const QString &text, QStringList *hosts, QString *error)
{
    const QStringList known = servedHostNames();
    QStringList names;
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (trimmed == kNone && text.trimmed() == kNone)
            break;
        if (!known.contains(trimmed)) {
            *error = QStringLiteral("--serve takes host names separated by ',' (%1), or none; not '%2'")
                         .arg(known.join(QStringLiteral(", ")), name);
            return false;
        }
        if (!names.contains(trimmed))
            names << trimmed;
    }
    if (names.isEmpty() && text.trimmed() != kNone) {
        *error = QStringLiteral("--serve takes at least one of %1, or none").arg(known.join(QStringLiteral(", ")));
        return false;
    }
    *hosts = names;
    return true;
}

QString servedHostsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + storeOrganizationName() + QStringLiteral("/ombrel-scan.conf");
}

bool readServedHosts(QStringList *hosts, QString *error)
{
    hosts->clear();
    QByteArray contents;
    QString reason;
    switch (readWholeFile(servedHostsFile(), &contents, &reason)) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        *error = QStringLiteral("%1: cannot read which hosts are served (%2); none is changed")
                     .arg(servedHostsFile(), reason);
        return false;
    case FileRead::Read:
        break;
    }
    const QStringList known = servedHostNames();
    for (const QByteArray &line : contents.split('\n')) {
        if (!line.startsWith(kServeKey))
            continue;
        hosts->clear();
        // A name a later version knows and this one does not is passed over.
        for (const QByteArray &name : line.mid(kServeKey.size()).split(',')) {
            const QString host = QString::fromUtf8(name.trimmed());
            if (known.contains(host) && !hosts->contains(host))
                *hosts << host;
        }
    }
    return true;
}

namespace {

// Writes the line of `key`, keeping every other line of the file: each
// choice is kept as the other is written.
bool writeChoice(const QByteArray &key, const QByteArray &value, const QString &what, QString *error)
{
    const ServeLock lock;
    if (!lock.error().isEmpty()) {
        *error = lock.error() + QStringLiteral(": which hosts are served is not recorded");
        return false;
    }
    const QString file = servedHostsFile();
    QString reason;
    QByteArray before;
    if (readWholeFile(file, &before, &reason) == FileRead::Failed) {
        *error = QStringLiteral("%1: cannot record %2 (%3)").arg(file, what, reason);
        return false;
    }
    QByteArray contents;
    for (const QByteArray &line : before.split('\n')) {
        if (!line.isEmpty() && !line.startsWith(key))
            contents += line + '\n';
    }
    contents += key + value + '\n';
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !replaceFileContents(file, contents, &reason)) {
        *error = QStringLiteral("%1: cannot record %2 (%3)")
                     .arg(file, what, reason.isEmpty() ? QStringLiteral("its folder cannot be made") : reason);
        return false;
    }
    return true;
}

} // namespace

bool writeServedHosts(const QStringList &hosts, QString *error)
{
    return writeChoice(kServeKey, (hosts.isEmpty() ? kNone : hosts.join(QLatin1Char(','))).toUtf8(),
                       QStringLiteral("which hosts are served"), error);
}

bool readCheckBlacklist()
{
    QByteArray contents;
    QString reason;
    if (readWholeFile(servedHostsFile(), &contents, &reason) != FileRead::Read)
        return false;
    bool ardour = false;
    for (const QByteArray &line : contents.split('\n')) {
        if (line.startsWith(kCheckBlacklistKey))
            ardour = line.mid(kCheckBlacklistKey.size()).trimmed() == "ardour";
    }
    return ardour;
}

bool writeCheckBlacklist(bool ardour, QString *error)
{
    return writeChoice(kCheckBlacklistKey, ardour ? QByteArray("ardour") : kNone.toUtf8(),
                       QStringLiteral("whether Ardour's blacklist takes what the check found"), error);
}

ServeReport keepHostsInStep(const QString &listFile, const QHash<QString, QString> &stamps)
{
    ServeReport report;
    // No choice was ever made: nothing was written for any host either
    // (--serve records the choice before anything is written).
    if (!QFileInfo::exists(servedHostsFile()))
        return report;
    const ServeLock lock;
    if (!lock.error().isEmpty()) {
        report.problems << lock.error()
                + QStringLiteral(": no host is served this run, and their files are left "
                                 "as they were");
        return report;
    }
    QStringList served;
    QString error;
    if (!readServedHosts(&served, &error)) {
        report.problems << error;
        return report;
    }
    std::unique_ptr<ServedList> list;
    if (!served.isEmpty()) {
        list = std::make_unique<ServedList>(listFile);
        if (!list->load(&error)) {
            report.problems << QStringLiteral("%1; the hosts served are left as they were").arg(error);
            return report;
        }
        list->takeStamps(stamps);
    }
    for (const ServedHost &host : servedHosts()) {
        if (host.keepInStep)
            host.keepInStep(served.contains(QLatin1String(host.name)) ? list.get() : nullptr, &report);
    }
    return report;
}

} // namespace ombrel
