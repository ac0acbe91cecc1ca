/* SPDX-License-Identifier: ISC */
#include "embed/clistindex.h"

#include "launcher/core/digest64.h"
#include "launcher/library/pluginlist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// Raised whenever a record below is laid out otherwise or its values are
// made under other rules, so that an index of one version is never read
// as another's.
constexpr uint32_t kIndexFormat = 2;
constexpr char kMagic[8] = {'o', 'm', 'b', 'r', 'e', 'l', 'i', 'x'};
// Written in the host's byte order: a host of the other order reads
// another number and parses the JSON.
constexpr uint32_t kByteOrder = 0x01020304;

static_assert(OMBREL_FIELD_COUNT <= 64, "a description's present fields fit one 64-bit mask");

struct Header
{
    char magic[8];
    uint32_t byteOrder;
    uint32_t indexFormat;
    uint32_t listFormat; // the newest list format its writer read
    uint32_t longSize;   // the writer's long: 32-bit hosts read some numbers otherwise
    uint32_t fieldCount;
    uint32_t reserved;
    uint64_t listSize, listDigest;
    uint64_t bodySize, bodyDigest;
};
static_assert(sizeof(Header) == 64, "the header has no padding");

// The fewest bytes a result takes below (13 texts, 7 ints, 2 counts, the
// time): a count of results the rest could not hold is refused before
// anything is made for it.
constexpr size_t kLeastResult = 13 * 4 + 7 * 4 + 2 * 4 + 8;

// Appends the values of a record in the host's byte order.
class Writer
{
public:
    explicit Writer(std::string *out)
        : m_out(out)
    {
    }
    void u32(uint32_t value) { m_out->append(reinterpret_cast<const char *>(&value), sizeof value); }
    void i32(int value) { m_out->append(reinterpret_cast<const char *>(&value), sizeof value); }
    void i64(int64_t value) { m_out->append(reinterpret_cast<const char *>(&value), sizeof value); }
    void text(const std::string &value)
    {
        u32(uint32_t(value.size()));
        m_out->append(value);
    }
    // For walkResult() below.
    void field(const std::string &value) { text(value); }
    void field(int value) { i32(value); }
    void field(long long value) { i64(int64_t(value)); }
    template <typename Item, typename Each> void items(const std::vector<Item> &list, Each each)
    {
        u32(uint32_t(list.size()));
        for (const Item &item : list)
            each(item);
    }

private:
    std::string *m_out;
};

// Reads them back; once anything runs past the end, every read gives
// nothing and ok() is false.
class Reader
{
public:
    Reader(const char *at, const char *end)
        : m_at(at)
        , m_end(end)
    {
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }
    uint32_t u32() { return take<uint32_t>(); }
    int i32() { return take<int>(); }
    int64_t i64() { return take<int64_t>(); }
    void text(std::string *value)
    {
        const uint32_t size = u32();
        if (!m_ok || size > uint64_t(m_end - m_at)) {
            m_ok = false;
            return;
        }
        value->assign(m_at, size);
        m_at += size;
    }
    // A count of items each at least `least` bytes long, or 0 when the
    // rest could not hold that many.
    uint32_t count(size_t least)
    {
        const uint32_t n = u32();
        if (m_ok && uint64_t(n) * least > uint64_t(m_end - m_at))
            m_ok = false;
        return m_ok ? n : 0;
    }
    // For walkResult() below; every item of a list takes at least a count
    // or a length.
    void field(std::string &value) { text(&value); }
    void field(int &value) { value = i32(); }
    void field(long long &value) { value = i64(); }
    template <typename Item, typename Each> void items(std::vector<Item> &list, Each each)
    {
        list.resize(count(sizeof(uint32_t)));
        for (Item &item : list)
            each(item);
    }

private:
    template <typename T> T take()
    {
        T value{};
        if (!m_ok || size_t(m_end - m_at) < sizeof value) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    const char *m_at, *m_end;
    bool m_ok = true;
};

void walkDescription(Writer &out, const ombrel_scan_description_values &d)
{
    uint64_t present = 0;
    for (int i = 0; i < OMBREL_FIELD_COUNT; ++i)
        present |= d.present[i] ? uint64_t(1) << i : 0u;
    out.i64(int64_t(present));
    for (int i = 0; i < OMBREL_FIELD_COUNT; ++i) {
        if (!d.present[i])
            continue;
        if (kDescriptionFields[i].type == DescriptionField::Type::Text)
            out.text(d.text[i]);
        else
            out.i64(int64_t(d.number[i]));
    }
}

void walkDescription(Reader &in, ombrel_scan_description_values &d)
{
    const uint64_t present = uint64_t(in.i64());
    for (int i = 0; i < OMBREL_FIELD_COUNT && in.ok(); ++i) {
        d.present[i] = (present >> i) & 1u;
        if (!d.present[i])
            continue;
        if (kDescriptionFields[i].type == DescriptionField::Type::Text)
            in.text(&d.text[i]);
        else
            d.number[i] = long(in.i64());
    }
}

// One walk over a result's values, for the writer and the reader alike: a
// value cannot be written and not read back, nor read in another order.
template <typename Archive, typename Result> void walkResult(Archive &a, Result &r)
{
    a.field(r.path);
    a.field(r.outcome);
    a.field(r.name);
    a.field(r.vendor);
    a.field(r.type);
    a.field(r.pluginfn);
    a.field(r.instrument);
    a.field(r.inputs);
    a.field(r.outputs);
    a.field(r.format);
    a.field(r.note);
    a.field(r.unloadable);
    a.items(r.descriptions, [&a](auto &d) { walkDescription(a, d); });
    a.field(r.exitCode);
    a.field(r.signal);
    a.field(r.reason);
    a.items(r.lines, [&a](auto &line) { a.field(line); });
    a.field(r.scanner);
    a.field(r.binary);
    a.field(r.cached);
    a.field(r.milliseconds);
    a.field(r.scannedAt);
    a.field(r.protection);
}

} // namespace

std::string listIndexFile(const std::string &list)
{
    // Hosts of both word sizes may read one list: each keeps its own.
    return list + (sizeof(long) >= 8 ? ".index" : ".index32");
}

std::string encodeListIndex(const QByteArray &list, const std::vector<ombrel_scan_result> &results)
{
    std::string index(sizeof(Header), '\0');
    // Most of a result is its texts: a guess that spares most regrowth.
    index.reserve(sizeof(Header) + results.size() * 512);
    Writer out(&index);
    out.u32(uint32_t(results.size()));
    for (const ombrel_scan_result &result : results)
        walkResult(out, result);
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byteOrder = kByteOrder;
    header.indexFormat = kIndexFormat;
    header.listFormat = uint32_t(pluginListFormat());
    header.longSize = uint32_t(sizeof(long));
    header.fieldCount = OMBREL_FIELD_COUNT;
    header.listSize = uint64_t(list.size());
    header.listDigest = digest64(list.constData(), size_t(list.size()));
    header.bodySize = uint64_t(index.size() - sizeof(Header));
    header.bodyDigest = digest64(index.data() + sizeof(Header), size_t(header.bodySize));
    std::memcpy(&index[0], &header, sizeof header);
    return index;
}

bool decodeListIndex(const std::string &index, const QByteArray &list, std::vector<ombrel_scan_result> *results)
{
    results->clear();
    Header header;
    if (index.size() < sizeof header)
        return false;
    std::memcpy(&header, index.data(), sizeof header);
    const char *body = index.data() + sizeof header;
    // A list of a newer format than this version reads is not taken from
    // an index a newer version made: the JSON is read, and refused.
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byteOrder != kByteOrder
        || header.indexFormat != kIndexFormat || header.listFormat > uint32_t(pluginListFormat())
        || header.longSize != sizeof(long) || header.fieldCount != OMBREL_FIELD_COUNT
        || header.listSize != uint64_t(list.size()) || header.bodySize != index.size() - sizeof header
        || header.listDigest != digest64(list.constData(), size_t(list.size()))
        || header.bodyDigest != digest64(body, size_t(header.bodySize)))
        return false;
    Reader in(body, index.data() + index.size());
    results->resize(in.count(kLeastResult));
    for (ombrel_scan_result &result : *results) {
        walkResult(in, result);
        if (!in.ok())
            break;
    }
    if (!in.ok() || !in.atEnd()) {
        results->clear();
        return false;
    }
    return true;
}

bool readListIndex(const std::string &file, size_t most, std::string *index)
{
    index->clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status
    {
    };
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && uint64_t(status.st_size) <= most;
    if (ok) {
        index->resize(size_t(status.st_size));
        size_t at = 0;
        while (ok && at < index->size()) {
            const ssize_t n = ::read(fd, &(*index)[at], index->size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            at += n > 0 ? size_t(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}

namespace {

bool writeAll(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

// A file with no name until it is whole: a writer killed while writing
// (the indexer ends itself after a minute) leaves nothing behind. Empty
// where the file system or a missing /proc does not allow it.
int unnamedFileBeside(const std::string &file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

} // namespace

bool writeListIndex(const std::string &file, const std::string &index)
{
    char unique[48];
    std::snprintf(unique, sizeof unique, ".%ld.%llx", long(::getpid()),
                  static_cast<unsigned long long>(digest64(index.data(), index.size())));
    const std::string temporary = file + unique;
    // Not flushed to the disk: an index a crash left cut short or empty
    // fails its digest and is made again.
    int fd = unnamedFileBeside(file);
    bool named = false;
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const bool written = writeAll(fd, index);
        named = written && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        ::close(fd);
        if (!written)
            return false;
    }
    if (!named) {
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        const bool written = writeAll(fd, index);
        if (::close(fd) != 0 || !written) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace ombrel
