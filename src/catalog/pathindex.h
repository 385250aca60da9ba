// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The path index: entry i is the path of the tree node with absolute index i.
//
// Every load makes one entry per node, so the entries' texts live in a few
// shared buffers: a hundred thousand paths cost a few allocations, not a
// hundred thousand, to make and to free. Each entry is a head and a tail as it
// was appended (a document: its folder directory and its file name), so no
// caller takes a path apart again, and the documents of one folder share the
// folder directory's text instead of repeating it.
#include "platform/uninitialized.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace catalog {

class PathIndex {
  public:
    // Where a piece of text lies: a buffer made known by share(), and a range.
    struct Span {
        int chunk = 0;
        int begin = 0;
        int length = 0;
    };

    // A path: the head (a Path value or folder directory), then the tail
    // (a document's file name; empty otherwise).
    struct Entry {
        Span head, tail;
    };

    PathIndex();
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // An index beyond the list raises "List index out of bounds (i)".
    QString at(int i) const;
    QString operator[](int i) const { return at(i); }
    QString last() const { return at(size() - 1); }
    // The head of entry i as appended (a document's folder directory, or the
    // whole path of a cabinet or folder) and the tail (a document's file name,
    // empty for a cabinet or folder). Out of range: as at().
    QString directory(int i) const;
    QString name(int i) const;

    // Appends `head` + `tail` as one entry (their texts copied).
    void append(QStringView head, QStringView tail = {});
    // Makes `buffer` one of the index's text buffers (shared, not copied) and
    // returns its number for Span::chunk.
    int share(const QString& buffer);
    // Makes room for `count` more entries and returns the first of them, for
    // a loader that fills them itself (on several threads, each entry once)
    // with spans of buffers it shared: those are its promise, not checked here.
    Entry* extend(int count);
    void clear();
    // Empties the index but keeps its own storage for the next load.
    void reset();

  private:
    QStringView textof(const Span& s) const {
        return QStringView(m_chunks[size_t(s.chunk)]).mid(s.begin, s.length);
    }
    void check(int i) const;
    QString& own();
    std::vector<Entry, platform::LeftUninitialized<Entry>> m_entries;
    std::vector<QString> m_chunks; // [0] is the index's own, for append()
};

} // namespace catalog
