// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

const char* const rolevar = "FOLDARIUM_TEST_CHILD";
const char* const valuesvar = "FOLDARIUM_TEST_CHILD_VALUES";

std::vector<char*> pointers(QByteArrayList& list) {
    std::vector<char*> p;
    for (QByteArray& b : list)
        p.push_back(b.data());
    p.push_back(nullptr);
    return p;
}

// Runs a program to its end, its stdout and stderr together; -1 when it could
// not be started, was killed, or ran past a minute. With fork() rather than
// QProcess: Qt starts a program with clone(CLONE_VM | CLONE_VFORK), and the
// child, until its exec, runs on the starting thread's memory unseen by
// ThreadSanitizer and leaves that thread blind to its later locks.
ChildRun spawn(QByteArrayList args, QByteArrayList env) {
    ChildRun run;
    const std::vector<char*> argv = pointers(args), envp = pointers(env);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return run;
    }
    QByteArray output;
    QDeadlineTimer deadline(60000);
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR) continue;
            ::kill(pid, SIGKILL); // ran past its time
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (deadline.hasExpired() || !WIFEXITED(status)) return run;
    run.exitcode = WEXITSTATUS(status);
    run.output = QString::fromLocal8Bit(output);
    return run;
}

// The sanitizer's options with its suppressions file, when one is named,
// copied into `copy`, which every user may read, and named instead.
QByteArray readablesuppressions(const QByteArray& entry, std::unique_ptr<QTemporaryFile>& copy) {
    static const QRegularExpression named(QStringLiteral("(^|[ :,])suppressions=([^ :,]+)"));
    const QString options = QString::fromLocal8Bit(entry);
    const QRegularExpressionMatch m = named.match(options);
    if (!m.hasMatch()) return entry;
    QFile original(m.captured(2));
    if (!original.open(QIODevice::ReadOnly)) return entry;
    copy = std::make_unique<QTemporaryFile>(QStringLiteral("/tmp/foldarium-suppressions-XXXXXX"));
    if (!copy->open() || copy->write(original.readAll()) < 0 || !copy->flush()) return entry;
    copy->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    QString changed = options;
    changed.replace(m.capturedStart(2), m.capturedLength(2), copy->fileName());
    return changed.toLocal8Bit();
}

} // namespace

ChildRun rerunthistest(const QStringList& wrapper, const QString& role, const QStringList& values) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << filter;
    QByteArrayList args;
    for (const QString& a : command)
        args << QFile::encodeName(a);
    // A child under another user may not enter the checkout: it reads the
    // sanitizer's suppressions from a copy that every user may read.
    std::unique_ptr<QTemporaryFile> suppressions;
    QByteArrayList env;
    for (char** e = environ; *e; ++e) {
        QByteArray entry(*e);
        if (entry.startsWith(rolevar) || entry.startsWith(valuesvar)) continue;
        if (!wrapper.isEmpty() && entry.startsWith("TSAN_OPTIONS="))
            entry = readablesuppressions(entry, suppressions);
        env << entry;
    }
    env << QByteArray(rolevar) + '=' + role.toLocal8Bit();
    env << QByteArray(valuesvar) + '=' + values.join(QLatin1Char('\n')).toLocal8Bit();
    return spawn(args, env);
}

QString childrole() {
    return qEnvironmentVariable(rolevar);
}

QString childvalue(int i) {
    return qEnvironmentVariable(valuesvar).split(QLatin1Char('\n')).value(i);
}

} // namespace testing_support
