/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/audacity/audacityregistry.h"

namespace ombrel {

namespace {

bool keptInName(QChar c)
{
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c.unicode() >= 0x80
        || QStringLiteral("@_/-!.*%()").contains(c);
}

// Where the first `c` not escaped by a backslash is, from `from`; -1 where none is.
int firstUnescaped(const QByteArray &text, int from, char c)
{
    for (int i = from; i < text.size(); ++i) {
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == c)
            return i;
    }
    return -1;
}

// "[name]" on a line of its own: false where the line is no group header.
bool headerName(const QByteArray &line, QByteArray *name)
{
    const QByteArray text = line.trimmed();
    const int end = text.startsWith('[') ? firstUnescaped(text, 1, ']') : -1;
    if (end < 0)
        return false;
    *name = text.mid(1, end - 1);
    return true;
}

// "key=value": false for a line that is none (blank, a comment).
bool keyValue(const QByteArray &line, QByteArray *key, QByteArray *value)
{
    const QByteArray text = line.trimmed();
    if (text.startsWith(';') || text.startsWith('#'))
        return false;
    const int equals = firstUnescaped(text, 0, '=');
    if (equals < 0)
        return false;
    *key = text.left(equals).trimmed();
    *value = text.mid(equals + 1).trimmed();
    return true;
}

QString parentOf(const QString &name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}

} // namespace

QString AudacityGroup::value(const QString &key) const
{
    for (const auto &pair : keys) {
        if (pair.first == key)
            return pair.second;
    }
    return QString();
}

QByteArray escapeAudacityName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (!keptInName(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out.toUtf8();
}

QString unescapeAudacityName(const QByteArray &text)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\\' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return QString::fromUtf8(out);
}

QByteArray escapeAudacityValue(const QString &value)
{
    if (value.isEmpty())
        return QByteArray();
    const bool quote = value.front().isSpace() || value.front() == QLatin1Char('"');
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += quote ? QStringLiteral("\\\"") : QStringLiteral("\"");
            break;
        default:
            out += c;
        }
    }
    return (quote ? QLatin1Char('"') + out + QLatin1Char('"') : out).toUtf8();
}

QString unescapeAudacityValue(const QByteArray &text)
{
    QByteArray body = text;
    if (body.size() >= 2 && body.startsWith('"') && body.endsWith('"'))
        body = body.mid(1, body.size() - 2);
    QByteArray out;
    for (int i = 0; i < body.size(); ++i) {
        char c = body.at(i);
        if (c == '\\' && i + 1 < body.size()) {
            c = body.at(++i);
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

AudacityGroup audacityGroupAsRead(const AudacityGroup &group)
{
    AudacityGroup read{group.name, {}};
    for (const auto &pair : group.keys)
        read.keys.append({pair.first, unescapeAudacityValue(escapeAudacityValue(pair.second).trimmed())});
    return read;
}

bool AudacityRegistry::parse(const QByteArray &contents, QString *error)
{
    m_sections = {Section()};
    int number = 0;
    for (const QByteArray &line : contents.split('\n')) {
        ++number;
        QByteArray name;
        QByteArray key;
        QByteArray value;
        if (headerName(line, &name))
            m_sections.append({unescapeAudacityName(name), {line}});
        else if (line.trimmed().startsWith('[')) {
            *error = QStringLiteral("line %1 opens a group it does not close").arg(number);
            return false;
        } else
            m_sections.last().lines.append(line);
    }
    // The split leaves an empty piece after the last line end.
    if (contents.endsWith('\n') || contents.isEmpty())
        m_sections.last().lines.removeLast();
    return true;
}

QString AudacityRegistry::topValue(const QString &key) const
{
    for (const QByteArray &line : m_sections.constFirst().lines) {
        QByteArray name;
        QByteArray value;
        if (keyValue(line, &name, &value) && unescapeAudacityName(name) == key)
            return unescapeAudacityValue(value);
    }
    return QString();
}

int AudacityRegistry::find(const QString &name) const
{
    for (int i = 1; i < m_sections.size(); ++i) {
        if (m_sections.at(i).name == name)
            return i;
    }
    return -1;
}

bool AudacityRegistry::group(const QString &name, AudacityGroup *group) const
{
    const int at = find(name);
    if (at < 0)
        return false;
    *group = {name, {}};
    const QList<QByteArray> &lines = m_sections.at(at).lines;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray key;
        QByteArray value;
        if (keyValue(lines.at(i), &key, &value))
            group->keys.append({unescapeAudacityName(key), unescapeAudacityValue(value)});
    }
    return true;
}

QStringList AudacityRegistry::groupNames() const
{
    QStringList names;
    for (int i = 1; i < m_sections.size(); ++i)
        names << m_sections.at(i).name;
    return names;
}

void AudacityRegistry::setGroup(const AudacityGroup &group)
{
    Section section{group.name, {'[' + escapeAudacityName(group.name) + ']'}};
    for (const auto &pair : group.keys)
        section.lines.append(escapeAudacityName(pair.first) + '=' + escapeAudacityValue(pair.second));
    const int at = find(group.name);
    if (at >= 0) {
        m_sections[at] = section;
        return;
    }
    // Beside its siblings, or under its parent, as Audacity keeps them.
    const QString parent = parentOf(group.name);
    int after = -1;
    for (int i = 1; i < m_sections.size(); ++i) {
        if (m_sections.at(i).name == parent || parentOf(m_sections.at(i).name) == parent)
            after = i;
    }
    m_sections.insert(after < 0 ? m_sections.size() : after + 1, section);
}

bool AudacityRegistry::removeGroup(const QString &name)
{
    const int at = find(name);
    if (at < 0)
        return false;
    m_sections.removeAt(at);
    return true;
}

QByteArray AudacityRegistry::contents() const
{
    QByteArray out;
    for (const Section &section : m_sections) {
        for (const QByteArray &line : section.lines)
            out += line + '\n';
    }
    return out;
}

} // namespace ombrel
