// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the current test again in a child process of this test binary, under
// a wrapper command (setpriv for another user, prlimit for a file size limit),
// so a test can see what the real file system does to someone who is not root.
#include <QString>
#include <QStringList>

namespace testing_support {

struct ChildRun {
    int exitcode = -1; // -1: it could not be started or did not finish
    QString output;    // stdout and stderr together
};

// `wrapper` is the command before the test binary; `role` tells the child
// what to do, `values` are handed to it (see childvalue).
ChildRun rerunthistest(const QStringList& wrapper, const QString& role,
                       const QStringList& values = {});
// Starts the current test again in a child process as rerunthistest does,
// its output dropped, without waiting: the caller ends it (a kill at a moment
// of its choosing) and waits for it. -1 when it could not be started.
int startthistest(const QString& role, const QStringList& values = {});
// In a child: the role it was started for (empty in the parent), and the
// i-th value handed to it.
QString childrole();
QString childvalue(int i);

} // namespace testing_support
