// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The snapshot text of a load, made from its pieces' lines without a walk of
// the tree (the pieces hold their lines in the snapshot's bytes), and the
// snapshot file, written only when it does not hold that text already.
#include "catalog/catalogorder.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace catalog {

class CatalogSnapshot {
  public:
    // Makes text() the snapshot text of the nodes of `order`, exactly
    // platform::snapshottext() of the tree made from it, in the buffer of the
    // text before; the lines are copied on several threads.
    void make(const CatalogOrder& order);
    const QByteArray& text() const { return m_text; }
    // Whether text() holds neither '?' nor a no-break space, known without a
    // scan of it.
    bool plain() const { return m_plain; }
    // Writes text() to the snapshot file at `path` unless that file holds
    // exactly those bytes already; whether it wrote. Fails as
    // platform::writesnapshottext().
    bool write(const QString& path);
    qsizetype memory() const;

  private:
    // A run of lines of one piece, and where it goes in the whole text.
    struct Lines {
        const char* bytes;
        qsizetype size;
        qsizetype at = 0;
    };
    struct Collector;
    std::vector<Lines> m_lines;
    QByteArray m_text;
    bool m_plain = true;
    bool m_same = false;   // the text equals the one made before
    bool m_ondisk = false; // the file holds the text (a write went through since make())
    bool m_known = false;  // the file held the text made before
};

} // namespace catalog
