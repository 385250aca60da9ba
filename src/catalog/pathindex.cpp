// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/pathindex.h"

#include "platform/errors.h"

#include <limits>

namespace catalog {

// Chunk 0 is the index's own text, filled by append(); buffers given to share() are numbered from
// 1.
PathIndex::PathIndex() : m_chunks(1) {}

void PathIndex::check(int i) const {
    if (i < 0 || i >= size())
        throw platform::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
}

QString PathIndex::at(int i) const {
    check(i);
    const Entry& e = m_entries[size_t(i)];
    QString path;
    path.reserve(e.head.length + e.tail.length);
    path.append(textof(e.head));
    path.append(textof(e.tail));
    return path;
}

QString PathIndex::directory(int i) const {
    check(i);
    return textof(m_entries[size_t(i)].head).toString();
}

QString PathIndex::name(int i) const {
    check(i);
    return textof(m_entries[size_t(i)].tail).toString();
}

QString& PathIndex::own() {
    if (m_chunks.empty()) m_chunks.emplace_back(); // a moved-from index
    return m_chunks[0];
}

void PathIndex::append(QStringView head, QStringView tail) {
    QString& text = own();
    // Tested before anything is appended, so a failure leaves the entries and text as they were,
    // and the int casts below cannot overflow.
    if (text.size() + head.size() + tail.size() > std::numeric_limits<int>::max())
        throw platform::Error(QStringLiteral("The catalog's paths are too long"));
    Entry e;
    // Positions are taken before the text grows: with 10 characters held, a head of 4 starts at 10
    // and its tail at 14.
    e.head = {0, int(text.size()), int(head.size())};
    e.tail = {0, int(text.size() + head.size()), int(tail.size())};
    m_entries.push_back(e);
    text.append(head);
    text.append(tail);
}

int PathIndex::share(const QString& buffer) {
    // Makes sure chunk 0 exists, or a moved-from index would number the shared buffer 0 and
    // append() would write into it.
    own();
    if (m_chunks.size() >= size_t(std::numeric_limits<int>::max()))
        throw platform::Error(QStringLiteral("The catalog has too many files"));
    m_chunks.push_back(buffer);
    return int(m_chunks.size()) - 1;
}

PathIndex::Entry* PathIndex::extend(int count) {
    const size_t at = m_entries.size();
    if (count < 0 || at + size_t(count) > size_t(std::numeric_limits<int>::max()))
        throw platform::Error(QStringLiteral("The catalog has too many files"));
    m_entries.resize(at + size_t(count));
    // The caller fills these entries before the index grows again, which may move them.
    return m_entries.data() + at;
}

void PathIndex::clear() {
    m_entries = {};
    m_chunks.assign(1, QString());
}

// Unlike clear(), keeps chunk 0's string and empties it in place for refilling; numbers from
// share() are void after either.
void PathIndex::reset() {
    m_entries.clear();
    m_chunks.resize(1);
    m_chunks[0].resize(0);
}

} // namespace catalog
