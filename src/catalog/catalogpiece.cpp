// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/catalogpiece.h"

#include "catalog/nodes.h"
#include "catalog/schema.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "storage/snapshot.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace catalog {

namespace {

// Appends to a buffer through a pointer, growing it by doubling; the size is
// set once, by finish(), which also gives back what was not used.
template <class Buffer, class Char> struct Filler {
    Buffer& buffer;
    Char* at;
    Char* end;

    Filler(Buffer& b, qsizetype guess) : buffer(b) {
        buffer.resize(std::max(guess, buffer.capacity()));
        at = data();
        end = at + buffer.size();
    }
    Char* data() { return reinterpret_cast<Char*>(buffer.data()); }
    int offset() {
        const qsizetype n = at - data();
        if (n > std::numeric_limits<int>::max())
            throw platform::Error(QStringLiteral("Catalog file too large"));
        return int(n);
    }
    void need(qsizetype n) {
        if (end - at >= n) return;
        const qsizetype used = at - data();
        buffer.resize(std::max(2 * buffer.size(), used + n));
        at = data() + used;
        end = data() + buffer.size();
    }
    void put(QStringView text) {
        if (text.isEmpty()) return; // a null text has no data pointer for memcpy
        need(text.size());
        std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(Char));
        at += text.size();
    }
    void decode(std::string_view bytes) {
        need(qsizetype(bytes.size()));
        at = platform::cp1251::decodeto(bytes, at);
    }
    QStringView view(int begin, int length) { return QStringView(data() + begin, length); }
    void finish() {
        const qsizetype used = at - data();
        buffer.resize(used);
        if (buffer.capacity() > used + used / 4 + 64) buffer.squeeze();
    }
};

// A section name that may stand for a directory or file inside its parent:
// not empty, not "." or "..", no separator (others would lead outside),
// checked on the cp1251 bytes, where the separators and dots are ASCII.
bool isplainbytes(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\') return false;
    return true;
}

} // namespace

void buildpiece(Piece& piece, Kind kind, const platform::IniText& ini, const QString& cabinetdir) {
    const int n = ini.sectioncount();
    const int level = kind == Kind::Bookcase ? 0 : kind == Kind::Folders ? 1 : 2;
    const QString& def = kind == Kind::Bookcase ? cabinetdefault : itemdefault;
    const QString prefix = kind == Kind::Folders ? cabinetdir : QString();
    // A rebuilt file reuses its buffers once the last tree let them go.
    piece.items.clear();
    piece.items.reserve(size_t(n));
    Filler<QString, char16_t> names(piece.names, n * (prefix.size() + 16));
    Filler<QString, char16_t> texts(piece.texts, n * 48);
    Filler<QByteArray, char> lines(piece.lines, n * (level + 50));
    for (int i = 0; i < n; ++i) {
        Item item;
        item.name = names.offset();
        if (kind == Kind::Bookcase) {
            if (const auto path = ini.valuebytes(i, key::pathbytes))
                names.decode(*path);
            else
                names.put(cabinetdefault);
        } else {
            const std::string_view section = ini.sectionbytes(i);
            if (!isplainbytes(section)) continue;
            names.put(prefix);
            names.decode(section);
            if (kind == Kind::Folders) names.put(QStringView(u"/"));
        }
        item.namelength = names.offset() - item.name;
        item.text = texts.offset();
        if (const auto text = ini.valuebytes(i, key::descriptionbytes))
            texts.decode(*text);
        else
            texts.put(def);
        item.textlength = texts.offset() - item.text;
        const QStringView text = texts.view(item.text, item.textlength);
        lines.need(platform::snapshotlinemax(level, text));
        lines.at = platform::putsnapshotline(lines.at, level, text);
        item.lineend = lines.offset();
        piece.items.push_back(item);
    }
    names.finish();
    texts.finish();
    lines.finish();
    piece.plain = !piece.lines.contains('?') && !piece.lines.contains('\xA0');
}

} // namespace catalog
