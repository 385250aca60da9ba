// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watching the large copies made on the application's thread: how far one
// is, and a way to stop it. Without a watch a copy looks and acts as always.
#include "platform/errors.h"

#include <QtGlobal>
#include <atomic>
#include <functional>

namespace platform {

// While a watch lives, every large copy (one that FileOps::copynoreplace runs
// on a worker thread) made on the application's thread reports to it and can
// be stopped by it. Watches nest: the newest is in force until it goes.
//
// While a watched copy runs, the application's thread handles every event,
// user input too, so that a cancel button can be pressed: the owner of the
// watch keeps the rest of its windows from acting meanwhile.
class CopyWatch {
  public:
    // Bytes copied and bytes in all, on the application's thread: once when
    // a large copy starts (0 done), every few tens of milliseconds, and once
    // when its bytes are all copied, before it returns.
    using Report = std::function<void(qint64 done, qint64 total)>;
    explicit CopyWatch(Report report);
    ~CopyWatch();
    CopyWatch(const CopyWatch&) = delete;
    CopyWatch& operator=(const CopyWatch&) = delete;

    // Asks the copy to stop (from a report or any event handler while it
    // runs): it throws CopyCancelled with no file left at its target. A copy
    // started while cancelled stops at once. Stays cancelled.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

    // For the file layer. The watch in force, or nothing.
    static CopyWatch* current();
    // On the copying thread: `bytes` more are copied.
    void copied(qint64 bytes) { m_done += bytes; }
    // On the application's thread: passes the progress to the report.
    void report(qint64 total);
    // A new copy starts counting from 0.
    void restart() { m_done = 0; }

  private:
    Report m_report;
    CopyWatch* m_previous;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_done{0};
};

// A copy stopped through CopyWatch::cancel(): nothing was left at its target.
class CopyCancelled : public Error {
  public:
    CopyCancelled();
};

} // namespace platform
