// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot reader and writer, both ways:
// - any text reads (or stops with our error) into a tree whose snapshot reads
//   back into the same tree, and writing that again gives the same bytes;
// - any tree (texts with blanks, TABs, line breaks, characters the code page
//   lacks) is written so that it reads back with every node at its level and
//   under its parent, its text as the writer promises.
#include "check.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "storage/snapshot.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

using platform::TreeData;

namespace {

void readwriteread(const QByteArray& text) {
    TreeData tree;
    try {
        platform::readsnapshottext(text, tree);
    } catch (const platform::Error&) {
        // An invalid level: the nodes read so far stay, and are what we check.
    }
    for (int i = 0; i < tree.size(); ++i) {
        const int parent = tree[i].parent;
        FUZZ_CHECK(parent < i);
        FUZZ_CHECK(tree[i].level == (parent < 0 ? 0 : tree[parent].level + 1));
    }
    const QByteArray written = platform::snapshottext(tree);
    TreeData back;
    platform::readsnapshottext(written, back); // what we write always reads
    FUZZ_CHECK(back.size() == tree.size());
    for (int i = 0; i < tree.size(); ++i) {
        FUZZ_CHECK(back[i].parent == tree[i].parent);
        FUZZ_CHECK(back[i].level == tree[i].level);
        FUZZ_CHECK(back.text(i) == tree.text(i));
    }
    FUZZ_CHECK(platform::snapshottext(back) == written);
}

// Which UTF-16 units the code page has, computed once.
const std::vector<bool>& encodableunits() {
    static const std::vector<bool> table = [] {
        std::vector<bool> t(0x10000);
        for (int c = 0; c < 0x10000; ++c)
            t[size_t(c)] = platform::cp1251::encodable(QString(QChar(char16_t(c))));
        return t;
    }();
    return table;
}

// The text a node reads back with: a character the code page lacks (a
// surrogate pair is one) and CR, LF or NUL become '?', a leading blank or TAB
// a no-break space.
QString asreadback(QStringView text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QLatin1Char('?');
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == u'\0' || !encodableunits()[c.unicode()]) {
            out += QLatin1Char('?');
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && (out[0] == u' ' || out[0] == u'\t')) out[0] = QChar(0x00A0);
    return out;
}

void writeread(FuzzedDataProvider& in) {
    TreeData tree;
    std::vector<int> path; // the node just added and its ancestors
    while (in.remaining_bytes() > 0 && tree.size() < 2000) {
        // Up a few levels (or none), then one node below.
        size_t up = in.ConsumeIntegralInRange<size_t>(0, 3);
        while (up-- > 0 && !path.empty())
            path.pop_back();
        const std::u16string units = [&] {
            const std::string raw = in.ConsumeRandomLengthString(32);
            std::u16string u((raw.size() + 1) / 2, u'\0');
            for (size_t i = 0; i < raw.size(); ++i)
                u[i / 2] |= char16_t(static_cast<unsigned char>(raw[i]) << (i % 2 ? 8 : 0));
            return u;
        }();
        QString text = QString::fromUtf16(units.data(), qsizetype(units.size()));
        if (in.ConsumeBool()) // mostly Latin and cp1251 text
            text = platform::cp1251::decode(text.toLatin1());
        path.push_back(tree.add(path.empty() ? -1 : path.back(), text));
    }
    const QByteArray written = platform::snapshottext(tree);
    TreeData back;
    platform::readsnapshottext(written, back);
    FUZZ_CHECK(back.size() == tree.size());
    for (int i = 0; i < tree.size(); ++i) {
        FUZZ_CHECK(back[i].parent == tree[i].parent);
        FUZZ_CHECK(back[i].level == tree[i].level);
        FUZZ_CHECK(back.text(i) == asreadback(tree.text(i)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readwriteread(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    FuzzedDataProvider in(data, size);
    writeread(in);
    return 0;
}
