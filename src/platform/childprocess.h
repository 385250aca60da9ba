// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Other programs run without a shell: helper workers that answer over a socket,
// and one-shot tools whose output is read within a time and size limit. Kept
// free of the rest of the platform, so the extraction worker builds it alone.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// A long-lived helper in its own process group, with a socket on its fd 3;
// its stdin is /dev/null and its stdout and stderr go to /dev/null too, so a
// library that prints cannot garble the answers.
class Helper {
  public:
    Helper() = default;
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Starts `program` with `arguments`; false when it cannot be started.
    bool start(const QString& program, const QStringList& arguments);
    bool running() const { return pid_ > 0; }
    // The whole of `bytes`, or false when the helper is gone.
    bool send(const QByteArray& bytes);
    // Exactly `size` bytes before `deadline` (QDeadlineTimer's milliseconds
    // since the epoch of the steady clock, see receive's caller): what came,
    // short when the helper closed or the time ran out; `timedout` says which.
    QByteArray receive(qint64 size, qint64 deadlinems, bool* timedout);
    // Kills the helper and everything it started, and reaps it.
    void stop();

  private:
    int pid_ = 0;
    int socket_ = -1;
};

// The steady clock the deadlines above use, in milliseconds.
qint64 steadyms();

struct ToolRun {
    bool started = false;
    bool timedout = false;
    bool cut = false;  // more output than the cap; the rest was not read
    int exitcode = -1; // -1 when killed by a signal
    QByteArray output;
};

// Runs `program` (looked up on PATH) with `arguments` and no shell, in a
// process group of its own that is killed after `milliseconds` or once it has
// written more than `outputcap` bytes; its stderr goes to /dev/null.
ToolRun runtool(const QString& program, const QStringList& arguments, int milliseconds,
                qint64 outputcap);

// For a helper itself: at most `addressbytes` of address space (not under a
// sanitizer, whose shadow memory alone is larger), no core files, and a low
// priority; and an end once the program that started it is gone, even while
// a format library hangs.
void limitthisprocess(qint64 addressbytes);

// The socket Helper gives its child.
constexpr int helpersocket = 3;

// The helper's side of that socket: exactly `size` bytes, short once the
// program has gone; and the whole of an answer, false when it has gone.
QByteArray readfromprogram(qint64 size);
bool writetoprogram(const QByteArray& bytes);

} // namespace platform
