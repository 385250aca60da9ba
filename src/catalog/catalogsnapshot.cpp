// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/catalogsnapshot.h"

#include "platform/parallel.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "storage/snapshot.h"

#include <atomic>
#include <cstring>

namespace catalog {

// The text's pieces in tree order: the lines of the catalog files.
struct CatalogSnapshot::Collector {
    std::vector<Lines>& lines;
    bool plain = true;

    void put(const Piece& from, qsizetype begin, qsizetype end) {
        if (end == begin) return;
        plain = plain && from.plain;
        lines.push_back({from.lines.constData() + begin, end - begin});
    }
    void cabinet(const Piece& bookcase, size_t c) {
        put(bookcase, bookcase.linebegin(c), bookcase.items[c].lineend);
    }
    void folder(const Piece& folders, size_t f) {
        put(folders, folders.linebegin(f), folders.items[f].lineend);
    }
    void documents(const Piece& docs) { put(docs, 0, docs.lines.size()); }
};

// Each piece is compared with what stands at its place first, so that an
// unchanged text is known without a second buffer.
void CatalogSnapshot::make(const CatalogOrder& order) {
    m_known = m_ondisk;
    m_ondisk = false;
    m_lines.clear();
    Collector collector{m_lines};
    order.walk(collector);
    m_plain = collector.plain;
    qsizetype total = 0;
    for (Lines& l : m_lines) {
        l.at = total;
        total += l.size;
    }
    const qsizetype before = m_text.size();
    if (total > m_text.capacity()) m_text.reserve(total + total / 8); // it grows by a line at times
    m_text.resize(total);
    char* out = m_text.data(); // made our own here, not on the threads
    std::atomic<bool> changed{false};
    platform::parallelfor(int(m_lines.size()), 256, [&](int begin, int end) {
        bool mine = false;
        for (int i = begin; i < end; ++i) {
            const Lines& l = m_lines[size_t(i)];
            if (l.at + l.size <= before && std::memcmp(out + l.at, l.bytes, size_t(l.size)) == 0)
                continue;
            std::memcpy(out + l.at, l.bytes, size_t(l.size));
            mine = true;
        }
        if (mine) changed.store(true, std::memory_order_relaxed);
    });
    m_same = !changed && total == before;
}

bool CatalogSnapshot::write(const QString& path) {
    // Unless the text changed since a write that left it on disk, the file
    // may hold it already: another program may have changed it, or it is
    // the first load of the run. Compared, never assumed.
    if (m_same || !m_known) {
        const QString disk = platform::diskpath(path);
        const auto info = platform::fileops().stat(disk);
        if (info && info->isregular && info->size == m_text.size() &&
            platform::fileops().holds(disk, m_text)) {
            m_ondisk = true;
            return false;
        }
    }
    platform::writesnapshottext(m_text, path);
    m_ondisk = true;
    return true;
}

qsizetype CatalogSnapshot::memory() const {
    return m_text.capacity() + qsizetype(m_lines.capacity() * sizeof(Lines));
}

} // namespace catalog
