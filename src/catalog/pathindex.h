#pragma once
// The path index: entry i is the path of the tree node with absolute index i.
//
// Every load makes one entry per node, so the entries share one buffer: a
// hundred thousand paths cost a few allocations, not a hundred thousand, to
// make and to free. Each entry keeps the split between the head and the tail
// it was appended with (a document: its folder directory and its file name),
// so no caller takes a path apart again.
#include <QString>
#include <QStringView>
#include <vector>

namespace catalog {

class PathIndex {
  public:
    int size() const { return int(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QStringView view(int i) const {
        return QStringView(m_text).mid(begin(i), m_ends[size_t(i)] - begin(i));
    }
    // An index beyond the list raises "List index out of bounds (i)".
    QString at(int i) const;
    QString operator[](int i) const { return at(i); }
    QString last() const { return at(size() - 1); }
    // The head of entry i as appended (a document's folder directory, or the
    // whole path of a cabinet or folder) and the tail (a document's file name,
    // empty for a cabinet or folder). Out of range: as at().
    QString directory(int i) const;
    QString name(int i) const;

    // Appends `head` + `tail` as one entry.
    void append(QStringView head, QStringView tail = {});
    void clear();
    // Empties the index but keeps its storage for the next load.
    void reset();

  private:
    qsizetype begin(int i) const { return i == 0 ? 0 : m_ends[size_t(i) - 1]; }
    QString m_text;
    std::vector<qsizetype> m_ends;
    std::vector<qsizetype> m_splits; // where entry i's tail begins in m_text
};

} // namespace catalog
