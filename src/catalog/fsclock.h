// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far each file system's own clock has surely got, learnt from the times
// it stamps on files, never from the local clock: a file server's clock may
// run minutes ahead of or behind the workstation's.
//
// A file's change time was stamped by its file system's clock, so when an
// answer carrying it comes back that clock has reached it. Both clocks run at
// the same rate (an allowance covers the drift of cheap clocks), so what the
// file system's clock showed at any other moment follows from the local
// steady clock's difference. The steady clock never jumps; the file
// system's clock is taken never to go back.
#include <QtGlobal>

#include <vector>

namespace catalog {

class FileSystemClocks {
  public:
    // The local steady clock, in nanoseconds: the moments given below.
    static qint64 steadynow();
    // An answer about a file of `device`, stamped `ctime` (nanoseconds since
    // the epoch), came back by steady moment `after`.
    void observe(quint64 device, qint64 ctime, qint64 after);
    // A time (nanoseconds since the epoch) that the clock of `device` had
    // surely reached at steady moment `at`; the lowest time there is when
    // nothing of that file system has been seen.
    qint64 reached(quint64 device, qint64 at) const;

  private:
    struct Bound {
        quint64 device;
        qint64 offset; // its clock minus the steady clock, at least, as seen at `seen`
        qint64 seen;
    };
    static qint64 drift(qint64 from, qint64 to);
    const Bound* find(quint64 device) const;
    std::vector<Bound> m_bounds; // one per file system: a catalog has few
};

} // namespace catalog
