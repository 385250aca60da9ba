// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/childprocess.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts other programs through posix_spawn, each in a process group of its own, so that one
// signal ends a child together with what it left in that group. Helper keeps one end of a socket
// pair for send() and receive(), while its child answers on descriptor 3 through readfromprogram()
// and writetoprogram(). runtool() instead collects a pipe's output until it closes, the deadline
// passes or the cap is exceeded, and then kills the group and reaps the tool. Deadlines are
// absolute steadyms() values, so repeated waits share one limit.
extern char** environ;

namespace platform {

namespace {

// `pointers` leads into the buffers of `storage`, so an Argv must outlive the spawn call that is
// given it.
struct Argv {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    Argv(const QString& program, const QStringList& arguments) {
        storage.push_back(QFile::encodeName(program));
        for (const QString& a : arguments)
            storage.push_back(a.toLocal8Bit());
        // By non-const reference: data() then yields the writable buffer of the stored array
        // itself, not of a copy that dies with the loop step.
        for (QByteArray& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

// Starts `program` with what `actions` and `attributes` say, and frees them;
// the child's pid, or 0 when it could not be started.
pid_t spawn(const QString& program, const QStringList& arguments, bool searchpath,
            posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes) {
    Argv argv(program, arguments);
    pid_t pid = 0;
    const int error = searchpath ? ::posix_spawnp(&pid, argv.pointers[0], &actions, &attributes,
                                                  argv.pointers.data(), environ)
                                 : ::posix_spawn(&pid, argv.pointers[0], &actions, &attributes,
                                                 argv.pointers.data(), environ);
    // Freed on success and failure alike; callers must not use either object after this call.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : 0;
}

// Without the guard a pid of 0 would signal the caller's own group. The negative pid addresses the
// group, and waitpid blocks until the child is reaped, so its pid cannot be reused before both
// signals are sent.
void killgroup(int pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for `fd` to be readable until `deadline`; false when the time ran out.
bool waitreadable(int fd, qint64 deadline) {
    for (;;) {
        const qint64 left = deadline - steadyms();
        // Tested before poll, so a deadline already past gives false even when bytes are waiting.
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // poll takes an int: a longer wait is cut to 2^30 ms, about 12 days, and the loop then
        // waits again for the rest.
        const int n = ::poll(&p, 1, int(std::min<qint64>(left, 1 << 30)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true; // let read report it
    }
}

} // namespace

qint64 steadyms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 2 s and 345678901 ns give 2345.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

Helper::~Helper() {
    stop();
}

bool Helper::start(const QString& program, const QStringList& arguments) {
    // A second start replaces the earlier helper instead of losing its pid and socket.
    stop();
    int pair[2];
    // Close-on-exec keeps the parent's end out of the child, which could otherwise never see the
    // stream end; the copy that dup2 makes on descriptor 3 does not carry the flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, pair[1], helpersocket);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group numbered by the child's own pid, which killgroup() relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The caller may block SIGPIPE or SIGTERM; the helper starts with neither.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // The child's end is closed here right afterwards, since receive() sees the end of the stream
    // only when no copy of it is left open.
    const pid_t pid = spawn(program, arguments, false, actions, attributes);
    ::close(pair[1]);
    if (pid == 0) {
        ::close(pair[0]);
        return false;
    }
    pid_ = pid;
    socket_ = pair[0];
    return true;
}

bool Helper::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (socket_ >= 0 && done < bytes.size()) {
        // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a vanished
        // helper into an error return instead of a SIGPIPE.
        const ssize_t n =
            ::send(socket_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return socket_ >= 0;
}

QByteArray Helper::receive(qint64 size, qint64 deadlinems, bool* timedout) {
    *timedout = false;
    QByteArray bytes;
    if (socket_ < 0) return bytes;
    bytes.resize(size);
    qint64 done = 0;
    while (done < size) {
        // The deadline covers the whole answer: if 4 of 10 bytes came and the time runs out, those
        // 4 are returned with `timedout` set.
        if (!waitreadable(socket_, deadlinems)) {
            *timedout = true;
            break;
        }
        const ssize_t n = ::recv(socket_, bytes.data() + done, size_t(size - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Clearing both fields makes a repeated call harmless, as killgroup() ignores 0.
void Helper::stop() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    killgroup(pid_);
    pid_ = 0;
}

ToolRun runtool(const QString& program, const QStringList& arguments, int milliseconds,
                qint64 outputcap) {
    ToolRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const pid_t pid = spawn(program, arguments, true, actions, attributes);
    ::close(out[1]);
    if (pid == 0) {
        ::close(out[0]);
        return run;
    }
    run.started = true;
    // One deadline for both reading the output and waiting for the exit.
    const qint64 deadline = steadyms() + milliseconds;
    char buffer[65536];
    for (;;) {
        if (!waitreadable(out[0], deadline)) {
            run.timedout = true;
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // With a cap of 100, 90 bytes kept and 30 just read, room is 10: ten are appended and the
        // run is cut. Output of exactly the cap is not cut.
        const qint64 room = outputcap - run.output.size();
        run.output.append(buffer, qsizetype(std::min<qint64>(n, room)));
        if (n > room) {
            run.cut = true;
            break;
        }
    }
    ::close(out[0]);
    // The partial output is kept, and the exit code stays -1.
    if (run.timedout || run.cut) {
        killgroup(pid);
        return run;
    }
    // Output closed: the tool is ending, within the same time limit. What it
    // left behind in its group goes with it, while the group is still its
    // own: the tool is reaped only after that.
    siginfo_t info{};
    for (;;) {
        // With WNOHANG, waitid returns 0 even when the tool still runs; only a filled-in si_pid
        // tells that it has ended.
        info.si_pid = 0;
        const int waited = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == pid) break;
        if (waited < 0 && errno != EINTR) break;
        if (steadyms() >= deadline) {
            run.timedout = true;
            killgroup(pid);
            return run;
        }
        ::usleep(2000);
    }
    // The tool has already ended, so the signal cannot change the status held in `info`; this call
    // also reaps it.
    killgroup(pid);
    run.exitcode = info.si_code == CLD_EXITED ? info.si_status : -1;
    return run;
}

// Has no time limit: it blocks until the bytes are there, the stream ends or an error occurs.
QByteArray readfromprogram(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(helpersocket, bytes.data() + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool writetoprogram(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(helpersocket, bytes.constData() + done,
                                 size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested, because a compiler without __has_feature could not parse the test in a single condition.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

} // namespace

void limitthisprocess(qint64 addressbytes) {
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    // Orphaned, the helper would be adopted by another process: it leaves.
    const pid_t parent = ::getppid();
    // Runs beside the work, so it notices a changed parent within about half a second even while
    // another thread hangs; _exit skips the exit handlers and static destructors that could block.
    std::thread([parent] {
        for (;;) {
            ::usleep(500000);
            if (::getppid() != parent) ::_exit(0);
        }
    }).detach();
    // Zero or a negative size leaves the address space as it was.
    if (addressbytes > 0 && !sanitized) {
        const rlimit address{rlim_t(addressbytes), rlim_t(addressbytes)};
        ::setrlimit(RLIMIT_AS, &address);
    }
    // nice can rightly return -1 as the new value, so only errno, cleared first, tells a failure.
    errno = 0;
    if (::nice(10) == -1 && errno != 0) {
        // Already as low as it goes, or not allowed: the work goes on regardless.
    }
}

} // namespace platform
