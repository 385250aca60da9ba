// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/snapshot.h"

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

namespace {

// Character to byte for every UTF-16 unit, 0 where the code page has none
// and for the characters that would break the line structure (zero byte, CR,
// LF): one predictable lookup per character keeps a 100,000-node snapshot at
// memory speed.
using EncodeTable = std::array<unsigned char, 0x10000>;

const EncodeTable& encodetable() {
    static const EncodeTable table = [] {
        EncodeTable t{};
        for (int c = 1; c < 0x80; ++c)
            t[size_t(c)] = static_cast<unsigned char>(c);
        t[u'\r'] = t[u'\n'] = 0;
        char bytes[128];
        for (int i = 0; i < 128; ++i)
            bytes[i] = char(0x80 + i);
        const QString high = cp1251::decode(std::string_view(bytes, sizeof bytes));
        for (int i = 0; i < high.size() && i < 128; ++i)
            t[high[i].unicode()] = static_cast<unsigned char>(0x80 + i);
        return t;
    }();
    return table;
}

// Writes one node text; returns the end. A character the code page lacks, and
// one that would break the line structure, becomes '?'. A leading blank or
// TAB would read back as one more level: it becomes a no-break space, which
// looks the same.
char* puttext(char* out, QStringView text, const EncodeTable& table) {
    const char16_t* s = text.utf16();
    const char16_t* end = s + text.size();
    if (s < end && (*s == u' ' || *s == u'\t')) {
        *out++ = char(0xA0);
        ++s;
    }
    while (s < end) {
        const char16_t c = *s++;
        const unsigned char b = table[c];
        if (b != 0) [[likely]] {
            *out++ = char(b);
            continue;
        }
        if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s))
            ++s; // one character, one '?'
        *out++ = '?';
    }
    return out;
}

// Compares the bytes from `q` with snapshotform(text); returns the end of the
// match, or nullptr. `lossy` is set when the form differs from the text itself.
const char* matchtext(const char* q, const char* end, QStringView text, const EncodeTable& table,
                      bool& lossy) {
    const char16_t* s = text.utf16();
    const char16_t* se = s + text.size();
    if (s < se && (*s == u' ' || *s == u'\t')) {
        if (q == end || *q != char(0xA0)) return nullptr;
        ++s;
        ++q;
        lossy = true;
    }
    for (; s < se; ++q) {
        const char16_t c = *s++;
        unsigned char b = table[c];
        if (b == 0) {
            if (QChar::isHighSurrogate(c) && s < se && QChar::isLowSurrogate(*s)) ++s;
            b = '?';
            lossy = true;
        }
        if (q == end || static_cast<unsigned char>(*q) != b) return nullptr;
    }
    return q;
}

int leadingblanks(const char* line, qsizetype length) {
    qsizetype i = 0;
    while (i < length && (line[i] == '\t' || line[i] == ' '))
        ++i;
    return i > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(i);
}

// The parent of a line at `level` placed after `previous` (-1: none yet).
int placement(const TreeData& tree, int previous, int level, const QString& text) {
    if (previous < 0) return -1; // the first line is a root at any indentation
    const TreeNode& prev = tree[previous];
    if (level == prev.level) return prev.parent;
    if (level == prev.level + 1 && prev.level < std::numeric_limits<short>::max()) return previous;
    if (level > prev.level) throw invalidlevel(level, text);
    int ancestor = previous;
    while (tree[ancestor].level > level)
        ancestor = tree[ancestor].parent;
    return tree[ancestor].parent;
}

} // namespace

QByteArray snapshottext(const TreeData& tree) {
    qsizetype size = tree.characters();
    for (const TreeNode& node : tree.nodes())
        size += node.level + 2;
    QByteArray out(size, Qt::Uninitialized);
    char* p = out.data();
    for (int i = 0; i < tree.size(); ++i)
        p = putsnapshotline(p, tree[i].level, tree.text(i));
    out.truncate(p - out.constData());
    return out;
}

char* putsnapshotline(char* out, int level, QStringView text) {
    std::memset(out, '\t', size_t(level));
    out += level;
    out = puttext(out, text, encodetable());
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

QByteArray snapshotform(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(puttext(out.data(), text, encodetable()) - out.constData());
    return out;
}

SnapshotMatch comparesnapshot(const QByteArray& text, const TreeData& tree) {
    const auto& table = encodetable();
    const char* p = text.constData();
    const char* const end = p + text.size();
    bool lossy = false;
    for (int i = 0; i < tree.size(); ++i) {
        if (p == end || *p == 0) return SnapshotMatch::Different; // the text ended early
        // The reader counts leading TABs and blanks as the level; the first
        // line is a root at any indentation.
        const char* q = p;
        while (q < end && (*q == '\t' || *q == ' '))
            ++q;
        if (i > 0 && q - p != tree[i].level) return SnapshotMatch::Different;
        q = matchtext(q, end, tree.text(i), table, lossy);
        if (!q) return SnapshotMatch::Different;
        if (q < end && *q == '\r') {
            if (++q < end && *q == '\n') ++q;
        } else if (q < end && *q == '\n') {
            ++q;
        } else if (q < end && *q != 0) {
            return SnapshotMatch::Different; // the line goes on
        }
        p = q;
    }
    if (p != end && *p != 0) return SnapshotMatch::Different; // more lines
    return lossy ? SnapshotMatch::SameAsRead : SnapshotMatch::Same;
}

void readsnapshottext(const QByteArray& text, TreeData& tree) {
    tree.clear();
    const char* bytes = text.constData();
    qsizetype length = text.size();
    if (const void* zero = std::memchr(bytes, 0, size_t(length)))
        length = static_cast<const char*>(zero) - bytes;

    qsizetype lineends = 0;
    for (qsizetype i = 0; i < length; ++i)
        lineends += bytes[i] == '\n' || bytes[i] == '\r';
    tree.reserve(int(std::min<qsizetype>(lineends + 1, std::numeric_limits<int>::max())));

    int previous = -1;
    qsizetype pos = 0;
    while (pos < length) {
        qsizetype end = pos;
        while (end < length && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const int level = leadingblanks(bytes + pos, end - pos);
        const QString nodetext =
            cp1251::decode(std::string_view(bytes + pos + level, size_t(end - pos - level)));
        previous = tree.add(placement(tree, previous, level, nodetext), nodetext);

        pos = end;
        if (pos < length)
            pos += (bytes[pos] == '\r' && pos + 1 < length && bytes[pos + 1] == '\n') ? 2 : 1;
    }
}

void writesnapshot(const TreeData& tree, const QString& path) {
    writesnapshottext(snapshottext(tree), path);
}

void writesnapshottext(const QByteArray& bytes, const QString& path) {
    try {
        writelocked(diskpath(path), bytes, false); // rewritten by every load: no disk flush
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw cannotcreate(path);
    }
}

QByteArray readsnapshotbytes(const QString& path) {
    // Written by the load just before: missing for a moment on a file server only.
    std::optional<QByteArray> bytes = readsettled(diskpath(path), true);
    if (!bytes) throw cannotopen(path);
    return std::move(*bytes);
}

bool snapshotholds(const QString& path, const QByteArray& text) {
    return fileops().holds(diskpath(path), text);
}

void readsnapshot(const QString& path, TreeData& tree) {
    readsnapshottext(readsnapshotbytes(path), tree);
}

} // namespace platform
