// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace testing_support {

namespace {
const char* const rolevar = "FOLDARIUM_TEST_CHILD";
const char* const valuesvar = "FOLDARIUM_TEST_CHILD_VALUES";
} // namespace

ChildRun rerunthistest(const QStringList& wrapper, const QString& role, const QStringList& values) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << filter;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(rolevar), role);
    env.insert(QString::fromLatin1(valuesvar), values.join(QLatin1Char('\n')));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.first(), command.mid(1));
    ChildRun run;
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit) return run;
    run.exitcode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

QString childrole() {
    return qEnvironmentVariable(rolevar);
}

QString childvalue(int i) {
    return qEnvironmentVariable(valuesvar).split(QLatin1Char('\n')).value(i);
}

} // namespace testing_support
