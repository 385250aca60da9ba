// SPDX-License-Identifier: GPL-3.0-or-later
// ./foldarium_torture ini|ops KILLS [SEED], or two OPERATIONS [SEED]
#include "torture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace torture {

namespace {

// A message is five bytes, the kind and then the raw bytes of the int, and runandkill() reads it
// back in the same layout. Both ends are the same program, so byte order does not matter, but the
// two sides must change together.
void writemessage(int fd, char kind, int step) {
    char msg[5] = {kind};
    std::memcpy(msg + 1, &step, 4);
    (void)!::write(fd, msg, sizeof msg); // at most PIPE_BUF: never split
}

} // namespace

Progress runandkill(const std::function<void(int step)>& work, std::mt19937& rng, int maxdelayus) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::close(pipefd[0]);
        // The child must leave through _exit(). Returning or unwinding into the caller would run
        // its destructors in the child too, and a QTemporaryDir there would delete the directory
        // the parent is about to check.
        int status = 0;
        try {
            // The loop has no end of its own; the kill or an exception stops it. A kill after
            // work() returns but before 'D' is written still reports the step as running, so
            // callers must accept the finished state for it as well.
            for (int step = 0;; ++step) {
                writemessage(pipefd[1], 'S', step);
                work(step);
                writemessage(pipefd[1], 'D', step);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            status = 3;
        }
        ::_exit(status);
    }
    ::close(pipefd[1]);
    // Now and then very early (before the first write gets far), mostly
    // anywhere in the first steps.
    const int delay = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                          ? std::uniform_int_distribution<int>(0, 300)(rng)
                          : std::uniform_int_distribution<int>(0, maxdelayus)(rng);
    ::usleep(useconds_t(delay));
    ::kill(pid, SIGKILL);
    // Waiting before reading ensures that the child can no longer touch the disk or the pipe when
    // the parent looks at either.
    int status = 0;
    ::waitpid(pid, &status, 0);
    Progress p;
    char msg[5];
    // The messages have waited in the pipe, and later ones overwrite earlier ones: S0, D0, S1
    // gives started 1 and finished 0. The read meets end of file because the parent closed its own
    // write end and the child is dead.
    for (;;) {
        const ssize_t n = ::read(pipefd[0], msg, sizeof msg);
        if (n != ssize_t(sizeof msg)) break;
        int step;
        std::memcpy(&step, msg + 1, 4);
        (msg[0] == 'S' ? p.started : p.finished) = step;
    }
    ::close(pipefd[0]);
    if (!WIFSIGNALED(status))
        throw std::runtime_error("the child stopped by itself: a step failed");
    return p;
}

Tree snapshottree(const QString& root) {
    Tree t;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        // Hidden, or inside a hidden directory (a writer's lock directory).
        if (info.fileName().startsWith(QLatin1Char('.')) || rel.contains(QStringLiteral("/.")) ||
            rel.startsWith(QLatin1Char('.'))) {
            // The iterator descends into hidden directories, so such a directory and each thing
            // inside it count separately.
            ++t.hidden;
            continue;
        }
        if (info.isDir()) {
            // The marker gives even an empty directory an entry, so comparing two maps notices
            // when one appears or vanishes.
            t.entries[rel] = dirmark;
        } else {
            QFile f(info.filePath());
            if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable file");
            t.entries[rel] = f.readAll();
        }
    }
    return t;
}

} // namespace torture

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ini|ops|trash KILLS [SEED], or two OPERATIONS [SEED]\n",
                     argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int kills = std::atoi(argv[2]);
    // The seed is printed below, so a run that picked its own can be started again with the same
    // random choices, though the exact instant of a kill still depends on timing.
    const std::uint32_t seed =
        argc > 3 ? std::uint32_t(std::strtoul(argv[3], nullptr, 10)) : std::random_device{}();
    std::printf("torture %s: %d %s, seed %u\n", argv[1], kills,
                mode == QLatin1String("two") ? "operations" : "kills", seed);
    // Flushed now so that the seed is not lost in the buffer if an uncaught exception ends the
    // run.
    std::fflush(stdout);
    if (mode == QLatin1String("ini")) return torture::inimain(kills, seed);
    if (mode == QLatin1String("ops")) return torture::opsmain(kills, seed);
    if (mode == QLatin1String("trash")) return torture::trashmain(kills, seed);
    if (mode == QLatin1String("two")) return torture::twomain(kills, seed);
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
