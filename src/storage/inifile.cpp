// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/inifile.h"

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"

#include <array>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// What the profile functions skip around names and values: space, TAB and
// vertical tab.
inline bool isblank(char c) {
    return c == ' ' || c == '\t' || c == '\v';
}
inline bool islineend(char c) {
    return c == '\r' || c == '\n';
}

std::uint32_t foldedhash(std::string_view s) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (const char c : s)
        h = (h ^ cp1251::fold(static_cast<unsigned char>(c))) * 16777619u;
    return h;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isblank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isblank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A section or key argument loses only its spaces, as the profile functions
// do; a TAB stays part of the name.
std::string_view trimmedarg(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view view(const QByteArray& b) {
    return {b.constData(), size_t(b.size())};
}

// A name argument as the file will hold it: cp1251, spaces around it
// removed. Nothing when it has no cp1251 form.
std::optional<QByteArray> encodedname(const QString& name) {
    auto bytes = cp1251::encode(name);
    if (!bytes) return std::nullopt;
    const std::string_view t = trimmedarg(view(*bytes));
    return QByteArray(t.data(), qsizetype(t.size()));
}

bool holdslinebreak(const QByteArray& b) {
    return b.contains('\r') || b.contains('\n') || b.contains('\0');
}

} // namespace

// ---- reading ----

IniText::IniText(QByteArray bytes) : m_bytes(std::move(bytes)) {
    // Positions are ints: refuse what they cannot address before reading a byte.
    if (m_bytes.size() > maxsize) {
        const qsizetype size = m_bytes.size();
        m_bytes.clear();
        throw Error(
            QStringLiteral("INI text too large (%1 bytes, at most %2)").arg(size).arg(maxsize));
    }
    parse();
}

std::string_view IniText::span(int begin, int end) const {
    return {m_bytes.constData() + begin, size_t(end - begin)};
}

namespace {

// Where the line starting at `p` ends (a CR or LF, or `end`). Eight bytes at a
// time: the catalog's lines are short but there are many of them.
const char* findlineend(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t cr = w ^ (ones * '\r');
        const std::uint64_t lf = w ^ (ones * '\n');
        if (((cr - ones) & ~cr & highs) | ((lf - ones) & ~lf & highs)) break;
        p += 8;
    }
    while (p < end && !islineend(*p))
        ++p;
    return p;
}

} // namespace

// One pass over the bytes; spans only, nothing decoded.
void IniText::parse() {
    m_sections.clear();
    m_keys.clear();
    m_table.clear();
    const char* b = m_bytes.constData();
    const int n = int(m_bytes.size());
    // A guess that spares most regrowth for catalog files (a header and a key per entry).
    m_sections.reserve(size_t(n / 64 + 1));
    m_keys.reserve(size_t(n / 64 + 1));
    int pos = 0;
    while (pos < n) {
        const int linebegin = pos;
        const int contentend = int(findlineend(b + pos, b + n) - b);
        int p = contentend;
        if (p < n) p += (b[p] == '\r' && p + 1 < n && b[p + 1] == '\n') ? 2 : 1;
        const int lineend = p;
        pos = lineend;

        int s = linebegin;
        while (s < contentend && isblank(b[s]))
            ++s;
        if (s == contentend || b[s] == ';') continue;
        if (b[s] == '[') {
            const char* close =
                static_cast<const char*>(std::memchr(b + s + 1, ']', size_t(contentend - s - 1)));
            int nb = s + 1;
            int ne = close ? int(close - b) : contentend;
            while (nb < ne && isblank(b[nb]))
                ++nb;
            while (ne > nb && isblank(b[ne - 1]))
                --ne;
            const int k = int(m_keys.size());
            const int index = int(m_sections.size());
            m_sections.push_back(
                {nb, ne, linebegin, contentend, lineend, k, k, index, foldedhash(span(nb, ne))});
            continue;
        }
        if (m_sections.empty()) continue; // keys before the first section belong to none
        const char* eq = static_cast<const char*>(std::memchr(b + s, '=', size_t(contentend - s)));
        if (!eq) continue;
        const int e = int(eq - b);
        int ne = e;
        while (ne > s && isblank(b[ne - 1]))
            --ne;
        int vb = e + 1;
        int ve = contentend;
        while (vb < ve && isblank(b[vb]))
            ++vb;
        while (ve > vb && isblank(b[ve - 1]))
            --ve;
        if (ve - vb >= 2 && (b[vb] == '"' || b[vb] == '\'') && b[ve - 1] == b[vb]) {
            ++vb;
            --ve;
        }
        m_keys.push_back({s, ne, vb, ve, linebegin, contentend, lineend});
        m_sections.back().keyend = int(m_keys.size());
    }
    linkduplicates();
}

// Points every section at the first one of its name, through a hash table of
// the folded names (bytes are compared only on a hash match).
void IniText::linkduplicates() {
    if (m_sections.empty()) return;
    size_t size = 16;
    while (size < m_sections.size() * 2)
        size *= 2;
    m_table.assign(size, -1);
    const size_t mask = size - 1;
    for (Section& sec : m_sections) {
        const std::string_view name = span(sec.namebegin, sec.nameend);
        size_t slot = sec.hash & mask;
        for (; m_table[slot] != -1; slot = (slot + 1) & mask) {
            const Section& other = m_sections[size_t(m_table[slot])];
            if (other.hash == sec.hash &&
                cp1251::equalsnocase(span(other.namebegin, other.nameend), name)) {
                sec.first = m_table[slot];
                break;
            }
        }
        if (m_table[slot] == -1) m_table[slot] = sec.first;
    }
}

int IniText::findsection(std::string_view name) const {
    if (m_table.empty()) return -1;
    const std::uint32_t h = foldedhash(name);
    const size_t mask = m_table.size() - 1;
    for (size_t slot = h & mask; m_table[slot] != -1; slot = (slot + 1) & mask) {
        const Section& s = m_sections[m_table[slot]];
        if (s.hash == h && cp1251::equalsnocase(span(s.namebegin, s.nameend), name))
            return m_table[slot];
    }
    return -1;
}

int IniText::findkey(const Section& s, std::string_view key) const {
    for (int k = s.keybegin; k < s.keyend; ++k)
        if (cp1251::equalsnocase(span(m_keys[k].namebegin, m_keys[k].nameend), key)) return k;
    return -1;
}

QStringList IniText::sections() const {
    QStringList list;
    list.reserve(qsizetype(m_sections.size()));
    for (const Section& s : m_sections)
        list.append(cp1251::decode(span(s.namebegin, s.nameend)));
    return list;
}

QString IniText::sectionname(int i) const {
    if (i < 0 || i >= sectioncount()) return {};
    const Section& s = m_sections[size_t(i)];
    return cp1251::decode(span(s.namebegin, s.nameend));
}

void IniText::sectionname(int i, QString& out) const {
    if (i < 0 || i >= sectioncount()) {
        out.clear();
        return;
    }
    const Section& s = m_sections[size_t(i)];
    cp1251::decodeinto(span(s.namebegin, s.nameend), out);
}

void IniText::valueat(int i, std::string_view key, const QString& def, QString& out) const {
    const int first = i < 0 || i >= sectioncount() ? -1 : m_sections[size_t(i)].first;
    const int k = first < 0 ? -1 : findkey(m_sections[size_t(first)], trimmedarg(key));
    if (k < 0)
        out = def;
    else
        cp1251::decodeinto(span(m_keys[k].valuebegin, m_keys[k].valueend), out);
}

std::string_view IniText::sectionbytes(int i) const {
    if (i < 0 || i >= sectioncount()) return {};
    const Section& s = m_sections[size_t(i)];
    return span(s.namebegin, s.nameend);
}

std::optional<std::string_view> IniText::valuebytes(int i, std::string_view key) const {
    const int first = i < 0 || i >= sectioncount() ? -1 : m_sections[size_t(i)].first;
    const int k = first < 0 ? -1 : findkey(m_sections[size_t(first)], trimmedarg(key));
    if (k < 0) return std::nullopt;
    return span(m_keys[size_t(k)].valuebegin, m_keys[size_t(k)].valueend);
}

QString IniText::value(const QString& section, const QString& key, const QString& def) const {
    const auto name = encodedname(section);
    const auto k = encodedname(key);
    if (!name || !k) return def; // no name of the file can match it
    const int i = findsection(view(*name));
    return i < 0 ? def : valueat(i, view(*k), def);
}

QString IniText::valueat(int i, std::string_view key, const QString& def) const {
    if (i < 0 || i >= sectioncount()) return def;
    const Section& s = m_sections[size_t(m_sections[size_t(i)].first)];
    const int k = findkey(s, trimmedarg(key));
    return k < 0 ? def : cp1251::decode(span(m_keys[k].valuebegin, m_keys[k].valueend));
}

// ---- writing ----

bool IniText::setvalue(const QString& section, const QString& key, const QString& value) {
    const auto name = encodedname(section);
    const auto k = encodedname(key);
    const auto v = cp1251::encode(value);
    if (!name || !k || !v || holdslinebreak(*name) || holdslinebreak(*k) || holdslinebreak(*v))
        return false;
    // A key line must read back as one: a TAB before '[' or ';' would still
    // make it a header or a comment.
    const std::string_view bare = trimmed(view(*k));
    if (name->contains(']') || bare.empty() || k->contains('=') || bare.front() == '[' ||
        bare.front() == ';')
        return false;
    // The line (and a header and line ends) must keep the text addressable.
    if (m_bytes.size() + name->size() + k->size() + v->size() + 8 > maxsize) return false;

    const int i = findsection(view(*name));
    if (i < 0) {
        // Straight after the last line, as the profile functions append it.
        if (!m_bytes.isEmpty() && !islineend(m_bytes.back())) m_bytes.append("\r\n");
        m_bytes.append('[').append(*name).append("]\r\n").append(*k).append('=').append(*v).append(
            "\r\n");
    } else {
        const Section& s = m_sections[size_t(i)];
        const int ki = findkey(s, view(*k));
        if (ki >= 0) {
            const Key& old = m_keys[size_t(ki)];
            QByteArray line = m_bytes.mid(old.namebegin, old.nameend - old.namebegin);
            line.append('=').append(*v);
            if (old.contentend == old.lineend) line.append("\r\n"); // the last line, unended
            m_bytes.replace(old.linebegin, old.contentend - old.linebegin, line);
        } else {
            // After the last key line, before blank or comment lines that follow.
            const bool haskeys = s.keyend > s.keybegin;
            const int at = haskeys ? m_keys[size_t(s.keyend - 1)].lineend : s.lineend;
            const int contentend = haskeys ? m_keys[size_t(s.keyend - 1)].contentend : s.contentend;
            QByteArray line;
            if (at == contentend) // that line is the last and has no line end
                line.append("\r\n");
            line.append(*k).append('=').append(*v).append("\r\n");
            m_bytes.insert(at, line);
        }
    }
    parse();
    return true;
}

bool IniText::erasesection(const QString& section) {
    const auto name = encodedname(section);
    if (!name) return false;
    const int first = findsection(view(*name));
    if (first < 0) return false;
    QByteArray out;
    out.reserve(m_bytes.size());
    int kept = 0; // bytes before this are decided
    auto drop = [&](int begin, int end) {
        out.append(m_bytes.constData() + kept, begin - kept);
        kept = end;
    };
    for (size_t i = size_t(first); i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        if (s.first != first) continue;
        drop(s.linebegin, s.lineend);
        for (int k = s.keybegin; k < s.keyend; ++k)
            drop(m_keys[size_t(k)].linebegin, m_keys[size_t(k)].lineend);
    }
    out.append(m_bytes.constData() + kept, m_bytes.size() - kept);
    m_bytes = std::move(out);
    parse();
    return true;
}

// ---- the file ----

TIniFile::TIniFile(QString path) : m_path(std::move(path)) {}

IniText TIniFile::read() const {
    const QString disk = diskpath(m_path);
    auto bytes = readsettled(disk, false); // a file busy for a moment is read once free
    if (!bytes) return {};
    try {
        return IniText(std::move(*bytes));
    } catch (const Error&) {
        return {}; // too large to read: as unreadable
    }
}

void TIniFile::ReadSections(QStringList& list) const {
    list = read().sections();
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return read().value(section, key, def);
}

namespace {
// What an edit asks of the file.
enum class Edited { Nothing, Write, Remove };
} // namespace

// Read, edit and replace the file under the directory's lock, so two writers
// of one file never lose each other's sections. `edit` says what to do with
// the edited text. Mode::Check runs every check and the edit but takes no
// lock and writes nothing. A lock this thread holds already (an operation's)
// is shared, not waited for.
template <class Edit> IniChange TIniFile::modify(Edit edit, Mode mode) const {
    try {
        // The lock of the directory that holds the file a write changes: the
        // target's when the file is a symbolic link, which stays a link.
        QString file;
        std::unique_ptr<DirLock> lock;
        if (mode == Mode::Write)
            lock = lockforwrite([this] { return diskpath(m_path); }, file);
        else
            file = fileops().linktarget(diskpath(m_path));
        const QString dir = dirpart(file);
        const auto dirinfo = dir.isEmpty() ? std::nullopt : fileops().stat(dir);
        if (!dirinfo || !dirinfo->isdir || !dirinfo->ownerwritable) throw unabletowrite(m_path);
        IniChange change;
        // Missing on a file server may be another client's replace seen
        // halfway, or this client's view not caught up yet: never started
        // from empty unless it stays missing.
        if (const auto info = statsettled(file, mode != Mode::Check)) {
            // Neither a FIFO or device nor a file this user may not write.
            // Read-only (its attribute): as ever; refused by its permissions: said so.
            if (!info->isregular || !info->ownerwritable) throw unabletowrite(m_path);
            if (!fileops().maywrite(file)) throw IOError(iocode::accessdenied, file);
            auto content = readsettled(file, true); // open elsewhere: asked again
            if (!content)                           // never replace a file that could not be read
                throw unabletowrite(m_path);
            change.before = std::move(*content);
        }
        IniText text(change.before.value_or(QByteArray()));
        const Edited edited = edit(text, change);
        if (edited == Edited::Nothing || mode == Mode::Check) return change;
        if (edited == Edited::Remove) {
            fileops().removefile(file);
        } else {
            change.after = text.bytes();
            writeatomic(file, change.after);
        }
        change.written = true;
        return change;
    } catch (const WriteRefused&) {
        throw; // tells its cause itself
    } catch (const IOError& e) {
        throw unabletowrite(m_path, e.refusedby());
    } catch (const Error&) {
        throw unabletowrite(m_path);
    }
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    modify([&](IniText& text, const IniChange&) {
        if (!text.setvalue(section, key, value)) throw unabletowrite(m_path);
        return Edited::Write;
    });
}

void TIniFile::WriteStrings(const QList<IniEntry>& entries) {
    if (entries.isEmpty()) return;
    Change({}, entries);
}

void TIniFile::EraseSection(const QString& section) {
    modify([&](IniText& text, const IniChange&) {
        return text.erasesection(section) ? Edited::Write : Edited::Nothing;
    });
}

namespace {

// Erases, then sets; true when anything changed. Throws on a refused text.
template <class Refuse>
bool applychange(IniText& text, const QStringList& erase, const QList<IniEntry>& entries,
                 Refuse refuse) {
    bool changed = false;
    for (const QString& section : erase)
        changed = text.erasesection(section) || changed;
    for (const IniEntry& e : entries) {
        if (!text.setvalue(e.section, e.key, e.value)) refuse();
        changed = true;
    }
    return changed;
}

} // namespace

IniChange TIniFile::Change(const QStringList& erase, const QList<IniEntry>& entries) {
    return modify([&](IniText& text, const IniChange&) {
        return applychange(text, erase, entries, [&] { throw unabletowrite(m_path); })
                   ? Edited::Write
                   : Edited::Nothing;
    });
}

void TIniFile::CheckChange(const QStringList& erase, const QList<IniEntry>& entries) const {
    modify(
        [&](IniText& text, const IniChange&) {
            applychange(text, erase, entries, [&] { throw unabletowrite(m_path); });
            return Edited::Write;
        },
        Mode::Check);
}

bool TIniFile::Restore(const IniChange& change) {
    if (!change.written) return true;
    bool restored = false;
    modify([&](IniText& text, const IniChange& now) {
        // Anything else there is another writer's work, newer than ours.
        if (!now.before || *now.before != change.after) return Edited::Nothing;
        restored = true;
        if (!change.before) return Edited::Remove;
        text = IniText(*change.before);
        return Edited::Write;
    });
    return restored;
}

} // namespace platform
