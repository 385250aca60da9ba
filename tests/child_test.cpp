// SPDX-License-Identifier: GPL-3.0-or-later
// Children that tests start: what they must be able to reach wherever the
// checkout lies.
#include "support/child.h"
#include "support/opener.h"
#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// A checkout only its owner may enter, and a child run as another user: the
// sanitizer's suppressions it is told to read can still be read.
TEST(Child, UnderAnotherUserReadsTheSanitizersSuppressions) {
    if (childrole() == "reader") {
        const QString options = qEnvironmentVariable("TSAN_OPTIONS");
        const auto m = QRegularExpression(QStringLiteral("suppressions=([^ :,]+)")).match(options);
        ASSERT_TRUE(m.hasMatch()) << options.toStdString();
        QFile f(m.captured(1));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << m.captured(1).toStdString();
        EXPECT_EQ(f.readAll(), "race:nothing\n");
        EXPECT_TRUE(options.contains("halt_on_error=1"));
        return;
    }
    TempDir checkout;
    checkout.write("tools/tsan.supp", "race:nothing\n");
    if (QFileInfo(checkout.path()).ownerId() != 0) GTEST_SKIP() << "needs root for another user";
    QFile::setPermissions(checkout.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ScopedEnv env;
    env.set("TSAN_OPTIONS", "halt_on_error=1 suppressions=" + checkout.path("tools/tsan.supp"));
    const ChildRun run = rerunthistest(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}, "reader");
    EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
}

} // namespace
