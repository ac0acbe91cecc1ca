/* SPDX-License-Identifier: ISC */
#include "plainrecord.h"

namespace {

constexpr bool sameKey(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool sameType(PlainField::Type plain, DescriptionField::Type type)
{
    switch (plain) {
    case PlainField::Type::Text:
        return type == DescriptionField::Type::Text;
    case PlainField::Type::Number:
        return type == DescriptionField::Type::Number;
    case PlainField::Type::Flag:
        return type == DescriptionField::Type::Flag;
    }
    return false;
}

constexpr bool tablesAgree()
{
    if (kPlainFieldCount != kDescriptionFieldCount)
        return false;
    for (int i = 0; i < kDescriptionFieldCount; ++i) {
        if (!sameKey(kPlainFields[i].key, kDescriptionFields[i].key)
            || !sameType(kPlainFields[i].type, kDescriptionFields[i].type))
            return false;
    }
    return true;
}
// The Windows probe writes the plain record by its own table: a field
// added, moved or retyped in one table and not the other does not compile.
static_assert(tablesAgree(), "kPlainFields has the keys and types of kDescriptionFields, in its order");

// A byte order mark at `at`, which QString::fromUtf8 would drop at the start.
bool opensWithByteOrderMark(const std::string &utf8, size_t at)
{
    return utf8.size() >= at + 3 && utf8[at] == '\xEF' && utf8[at + 1] == '\xBB' && utf8[at + 2] == '\xBF';
}

} // namespace

QString textOf(const std::string &utf8)
{
    if (utf8.empty())
        return QString();
    if (!opensWithByteOrderMark(utf8, 0))
        return QString::fromUtf8(utf8.data(), int(utf8.size()));
    QString text;
    size_t at = 0;
    while (opensWithByteOrderMark(utf8, at)) {
        text += QChar(0xFEFF);
        at += 3;
    }
    return text + QString::fromUtf8(utf8.data() + at, int(utf8.size() - at));
}

namespace {

// With `previous` and what it was mapped to: a text the same as the
// previous plug-in's shares its string (plug-ins of one file share their
// path, format and mostly vendor), made once.
PluginDescription mapped(const PlainPlugin &plugin, const PlainPlugin *previous,
                         const PluginDescription *previousMapped)
{
    PluginDescription description;
    for (int i = 0; i < kDescriptionFieldCount; ++i) {
        const DescriptionField &field = kDescriptionFields[i];
        const PlainField &plain = kPlainFields[i];
        switch (field.type) {
        case DescriptionField::Type::Text:
            if (previous && plugin.*plain.text == previous->*plain.text)
                description.*field.text = previousMapped->*field.text;
            else
                description.*field.text = textOf(plugin.*plain.text);
            break;
        case DescriptionField::Type::Number:
            if (const auto &value = plugin.*plain.number)
                description.*field.number = qint64(*value);
            break;
        case DescriptionField::Type::Flag:
            description.*field.flag = plugin.*plain.flag;
            break;
        }
    }
    return description;
}

} // namespace

PluginDescription descriptionOf(const PlainPlugin &plugin)
{
    return mapped(plugin, nullptr, nullptr);
}

void takePlainDescription(const PlainFileDescription &plain, FileDescription *description)
{
    description->plugins.clear();
    description->plugins.reserve(int(plain.plugins.size()));
    const PlainPlugin *previous = nullptr;
    for (const PlainPlugin &plugin : plain.plugins) {
        description->plugins << mapped(plugin, previous, previous ? &description->plugins.last() : nullptr);
        previous = &plugin;
    }
    description->cause = textOf(plain.cause);
    description->note = textOf(plain.note);
    description->unloadable = textOf(plain.unloadable);
}

PlainHandOver::PlainHandOver(FileDescription *description, const DescriptionRead &read)
    : m_description(description)
{
    m_read = [this, read](const PlainFileDescription &plain) {
        takePlainDescription(plain, m_description);
        m_mapped = true;
        announceRead(read, *m_description);
    };
}

void PlainHandOver::finish()
{
    if (!m_mapped)
        takePlainDescription(m_plain, m_description);
}
