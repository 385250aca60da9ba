// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a done operation back.
#include "operations/undo.h"

#include "operations/operations.h"
#include "operations/steps.h"
#include "operations/transaction.h"
#include "platform/errors.h"

namespace operations {

qsizetype UndoRecord::bytes() const {
    // A QString takes two bytes for each UTF-16 unit: a `what` of 10 units, with no locks or
    // steps, counts as 276.
    qsizetype n = 256 + 2 * what.size();
    for (const QString& l : locks)
        n += 64 + 2 * l.size();
    for (const auto& step : steps)
        n += step->bytes();
    return n;
}

namespace {

// Whether a record's directories gone is its folder's.
bool ofafolder(const UndoRecord& r) {
    if (r.folder) return true;
    for (const auto& step : r.steps)
        if (dynamic_cast<const TrashedFile*>(step.get())) return true;
    return false;
}

} // namespace

Outcome undo(const UndoRecord& r) {
    const QString what = r.what.isEmpty() ? QString() : r.what + QLatin1Char('\r');
    Transaction tx;
    try {
        tx.lock(r.locks);
    } catch (const platform::IOError& e) {
        // Only a missing directory means the catalog has changed, and so is a refusal; a lock held
        // elsewhere stays an error.
        if (e.code() != platform::iocode::pathnotfound) throw;
        return {what + (ofafolder(r) ? undofolderchanged : undochanged), true};
    }
    // Every step is asked before the first is reversed, so a refusal finds nothing to take back.
    for (const auto& step : r.steps)
        if (const QString why = step->refusal(r); !why.isEmpty()) return {what + why, true};

    std::vector<QString> last; // files to remove at the end: that cannot be taken back
    for (auto it = r.steps.rbegin(); it != r.steps.rend(); ++it)
        (*it)->reverse(tx, last);
    // Left until every reverse() has succeeded, so an error in one of them comes before anything
    // is removed for good.
    for (const QString& file : last)
        platform::fileops().removefile(file);
    // The record is dropped, so an undo cannot itself be undone; the call is still needed, or
    // leaving the scope would roll the undo back.
    tx.commit();
    return {};
}

std::shared_ptr<const UndoRecord> joined(const std::shared_ptr<const UndoRecord>& first,
                                         const std::shared_ptr<const UndoRecord>& then) {
    if (!first) return then;
    if (!then) return first;
    auto r = std::make_shared<UndoRecord>(*first);
    for (const QString& l : then->locks)
        if (!r->locks.contains(l)) r->locks << l;
    // Order matters because undo() goes from the back: steps a1, a2 joined with b1 are reversed as
    // b1, a2, a1.
    r->steps.insert(r->steps.end(), then->steps.begin(), then->steps.end());
    if (r->what.isEmpty()) r->what = then->what;
    return r;
}

void UndoHistory::done(std::shared_ptr<const UndoRecord> record) {
    if (!record) {
        // What came before it may rest on what it destroyed.
        m_records.clear();
        m_bytes = 0;
        return;
    }
    m_bytes += record->bytes();
    m_records.push_back(std::move(record));
    // The new record counts too: a 101st drops the oldest, and one larger than `maxbytes` by
    // itself empties the whole history.
    while (!m_records.empty() && (int(m_records.size()) > maxcount || m_bytes > maxbytes)) {
        m_bytes -= m_records.front()->bytes();
        m_records.pop_front();
    }
}

std::shared_ptr<const UndoRecord> UndoHistory::take() {
    if (m_records.empty()) return nullptr;
    std::shared_ptr<const UndoRecord> r = std::move(m_records.back());
    m_records.pop_back();
    // Relies on bytes() giving the same figure as when the record was added, or the total would
    // drift.
    m_bytes -= r->bytes();
    return r;
}

} // namespace operations
