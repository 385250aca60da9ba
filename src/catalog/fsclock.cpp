// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/fsclock.h"

#include <chrono>
#include <limits>

namespace catalog {

qint64 FileSystemClocks::steadynow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What two clocks may drift apart between two moments: 100 ppm, far more
// than a clock kept by NTP and about what a free-running PC clock does.
qint64 FileSystemClocks::drift(qint64 from, qint64 to) {
    const qint64 span = to > from ? to - from : from - to;
    return span / 10'000;
}

const FileSystemClocks::Bound* FileSystemClocks::find(quint64 device) const {
    for (const Bound& b : m_bounds)
        if (b.device == device) return &b;
    return nullptr;
}

void FileSystemClocks::observe(quint64 device, qint64 ctime, qint64 after) {
    const qint64 offset = ctime - after;
    for (Bound& b : m_bounds) {
        if (b.device != device) continue;
        // The better of the two, each as good as it still is at `after`.
        if (offset >= b.offset - drift(b.seen, after)) b = {device, offset, after};
        return;
    }
    m_bounds.push_back({device, offset, after});
}

qint64 FileSystemClocks::reached(quint64 device, qint64 at) const {
    const Bound* b = find(device);
    if (!b) return std::numeric_limits<qint64>::min();
    return at + b->offset - drift(b->seen, at);
}

} // namespace catalog
