#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace ombrel {

// One of Ardour's blacklist files (<cache folder>/vst2_x64_blacklist.txt,
// vst3_x64_blacklist.txt): one absolute path per line, which Ardour skips
// before it reads that plug-in's cache. Ardour adds a path before running
// its helper and takes it out once a valid cache appears; the user may add
// and take out paths too.
struct ArdourBlacklist
{
    QByteArray contents;     // as read, kept byte for byte
    QList<QByteArray> lines; // its lines, without their line ends
    // The first line Ardour could not take for a path (1-based; 0: none)
    // and what is wrong with it: a file we would change then is left
    // as it is.
    int badLine = 0;
    QString badReason;

    bool contains(const QString &path) const;
};

// Reads the file; a missing one is empty. False, with *error the system's
// reason, when it cannot be read.
bool readArdourBlacklist(const QString &file, ArdourBlacklist *list, QString *error);

// Its contents with `add` appended (each on a line of its own, in the
// order given) and every line equal to one of `remove` taken out; every
// other line, line end and byte stays as it was.
QByteArray ardourBlacklistWith(const ArdourBlacklist &list, const QStringList &add, const QSet<QString> &remove);

} // namespace ombrel
