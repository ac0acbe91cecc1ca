/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ombrel {

// One group of Audacity's plug-in registry: its full name, unescaped
// ("pluginregistry/Effect/base64:..."), and its keys in order.
struct AudacityGroup
{
    QString name;
    QList<QPair<QString, QString>> keys;
    QString value(const QString &key) const;
    bool operator==(const AudacityGroup &other) const { return name == other.name && keys == other.keys; }
};

// Audacity's plug-in registry (pluginregistry.cfg), read as the INI file
// its toolkit writes, so that groups can be added, replaced and taken out
// while every other line stays byte for byte as Audacity wrote it.
class AudacityRegistry
{
public:
    // Reads the file's contents; an empty one is a registry with no group.
    // False, with *error saying why, for contents that are not such a
    // file (nothing may then be written over it).
    bool parse(const QByteArray &contents, QString *error);

    // A key of the lines before the first group; empty where there is none.
    QString topValue(const QString &key) const;

    // The group of that name, unescaped; false where there is none.
    bool group(const QString &name, AudacityGroup *group) const;
    QStringList groupNames() const;

    // Replaces the group of that name, or adds it after the last group
    // under the same parent (at the end where there is none).
    void setGroup(const AudacityGroup &group);
    // Takes out the group and its lines; false where there was none.
    bool removeGroup(const QString &name);

    QByteArray contents() const;

private:
    struct Section
    {
        QString name;            // unescaped; empty for the lines before the first group
        QList<QByteArray> lines; // as read or as written, the header included
    };
    int find(const QString &name) const;
    QList<Section> m_sections;
};

// Spelled as Audacity's INI writer spells them: a group name's or key's
// characters other than letters, digits and "@_/-!.*%()" escaped with a
// backslash; a value's backslashes and control characters escaped, and the
// whole quoted (its quotes escaped) where it starts with a space or a quote.
QByteArray escapeAudacityName(const QString &name);
QByteArray escapeAudacityValue(const QString &value);
QString unescapeAudacityName(const QByteArray &text);
QString unescapeAudacityValue(const QByteArray &text);

// The group as a reader gets it back once written: a value's spaces at
// its end are lost, as Audacity loses them.
AudacityGroup audacityGroupAsRead(const AudacityGroup &group);

} // namespace ombrel
