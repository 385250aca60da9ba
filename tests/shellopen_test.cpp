// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/shellopen.h"

#include "storage/paths.h"
#include "support/boxes.h"
#include "support/opener.h"
#include "support/tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace platform;
using testing_support::TempDir;

namespace {

// launchfile through the real xdg-open, with a recording handler.
class ShellOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing_support::RecordingOpener::available())
            GTEST_SKIP() << "xdg-open is not installed (Debian package xdg-utils)";
        opener.emplace();
        setprogramdir(tmp.path());
    }

    void TearDown() override { setprogramdir({}); }

    // Lays out a small text document (text/plain by name and by contents).
    void document(const QString& relative) { tmp.write(relative, "a document\n"); }
    QStringList waitforrecord() const { return opener->waitforrecord(); }
    void forgetrecord() const { opener->forgetrecord(); }
    static QString canonical(const QString& dir) {
        return testing_support::RecordingOpener::canonical(dir);
    }

    TempDir tmp;
    std::optional<testing_support::RecordingOpener> opener;
};

TEST_F(ShellOpen, HandsTheWholeNameToTheHandlerAsOneFile) {
    const QString longdir =
        QStringLiteral("Шафа документів/Папка з дуже довгою назвою, що не вміщається у вісімдесят "
                       "символів/");
    struct Case {
        const char* what;
        QString dir;
        QString name;
    };
    const std::vector<Case> cases = {
        {"leading dashes", "docs/", "--help.txt"},
        {"a lone option letter", "docs/", "-n.txt"},
        {"blanks and Cyrillic", "docs/", "звіт за 2024 рік.txt"},
        {"quotes", "docs/", "it's \"quoted\".txt"},
        {"shell syntax", "docs/", "a;b $(touch injected) `touch injected2` | & > x.txt"},
        {"looks like a URL", "docs/", "mailto:someone.txt"},
        {"percent and hash", "docs/", "100% #1 ~.txt"},
        {"directory longer than 80", longdir, "лист.txt"},
        {"name longer than 80", "docs/",
         "Дуже довга назва файлу, яка разом із розширенням займає більше ніж вісімдесят "
         "символів.txt"},
    };
    ASSERT_GT(tmp.path(longdir).size(), 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document(c.dir + c.name);
        forgetrecord();
        launchfile(c.name, QString(), tmp.path(c.dir), SW_SHOW);
        const QStringList got = waitforrecord();
        ASSERT_EQ(got.size(), 2) << "the handler never ran, or got more than one argument: "
                                 << got.join(" | ").toStdString();
        EXPECT_EQ(got[0], tmp.path(c.dir + c.name));
        EXPECT_EQ(got[1], canonical(tmp.path(c.dir)));
    }
    // Nothing was ever read by a shell.
    EXPECT_FALSE(tmp.exists("docs/injected"));
    EXPECT_FALSE(tmp.exists("docs/injected2"));
    EXPECT_FALSE(tmp.exists("injected"));
}

TEST_F(ShellOpen, ReadsACatalogDirectoryAsTheDiskSeesIt) {
    // Relative to the program directory, joined with backslashes, spelled in
    // another case than on disk: as a catalog copied from Windows has it.
    tmp.mkdir("cabinet/folder");
    document("cabinet/folder/Doc.txt");
    forgetrecord();
    launchfile(QStringLiteral("doc.TXT"), QString(), QStringLiteral("Cabinet\\FOLDER\\"), SW_SHOW);
    const QStringList got = waitforrecord();
    ASSERT_EQ(got.size(), 2) << got.join(" | ").toStdString();
    EXPECT_EQ(got[0], tmp.path("cabinet/folder/Doc.txt"));
    EXPECT_EQ(got[1], canonical(tmp.path("cabinet/folder")));
}

TEST_F(ShellOpen, AFailedStartShowsAndThrowsNothing) {
    testing_support::BoxScript boxes; // any box fails the test
    tmp.mkdir("docs");
    EXPECT_NO_THROW(
        launchfile(QStringLiteral("x.txt"), QString(), tmp.path("no such folder/"), SW_SHOW));
    EXPECT_NO_THROW(launchfile(QStringLiteral("gone.txt"), QString(), tmp.path("docs/"), SW_SHOW));
    EXPECT_NO_THROW(launchfile(QString(), QString(), tmp.path("docs/"), SW_SHOW));
    EXPECT_TRUE(boxes.shown().empty());
}

// What launchfile reports when the document cannot be opened, as xdg-open
// finds it in a set-up of the test's own.
class ShellOpenFailure : public ShellOpen {
  protected:
    // The failure reported for opening `name` in docs/, or nothing within the wait.
    std::optional<OpenFailure> failureof(const QString& name) {
        std::optional<OpenFailure> got;
        launchfile(name, QString(), tmp.path("docs/"), SW_SHOW,
                   [&](OpenFailure why) { got = why; });
        (void)QTest::qWaitFor([&] { return got.has_value(); }, 20000);
        return got;
    }
    // Makes the script `body` the application for text/plain, in a set-up of
    // the test's own.
    void associate(const QByteArray& body) {
        tmp.write("viewer.sh", body);
        QFile::setPermissions(tmp.path("viewer.sh"),
                              QFile::permissions(tmp.path("viewer.sh")) | QFile::ExeOwner);
        tmp.write("xdg2/data/applications/foldarium-viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                      QFile::encodeName(tmp.path("viewer.sh")) + " %f\n");
        tmp.write("xdg2/config/mimeapps.list",
                  "[Default Applications]\ntext/plain=foldarium-viewer.desktop\n");
        env.set("XDG_DATA_HOME", tmp.path("xdg2/data"));
        env.set("XDG_CONFIG_HOME", tmp.path("xdg2/config"));
    }
    testing_support::ScopedEnv env;
};

TEST_F(ShellOpenFailure, EachReasonIsReported) {
    // No association and no fallback browser that could take it.
    env.set("BROWSER", QStringLiteral("false"));
    tmp.write("docs/data.zzqq", QByteArray("\x00\x01\x02\x03", 4));
    EXPECT_EQ(failureof("data.zzqq"), OpenFailure::NoApplication);

    EXPECT_EQ(failureof("gone.txt"), OpenFailure::Missing);

    // The associated application cannot be started: its script's interpreter
    // is missing. (One whose program does not exist is not associated at all:
    // xdg-mime passes it over.)
    associate("#!/no/such/interpreter\nexit 0\n");
    document("docs/a.txt");
    EXPECT_EQ(failureof("a.txt"), OpenFailure::NotStarted);

    env.set("PATH", tmp.path("no programs here"));
    EXPECT_EQ(failureof("a.txt"), OpenFailure::NoOpener);
}

TEST_F(ShellOpenFailure, AnApplicationThatRanAndEndedWithAnErrorReportsNothing) {
    // A viewer that shows the document, then exits with an error: xdg-open,
    // which waits for it, ends with its "action failed" all the same.
    associate("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/shown.txt\"\nexit 1\n");
    document("docs/a.txt");
    bool reported = false;
    launchfile(QStringLiteral("a.txt"), QString(), tmp.path("docs/"), SW_SHOW,
               [&](OpenFailure) { reported = true; });
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::openersrunning() == 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tmp.read("shown.txt").trimmed(), QFile::encodeName(tmp.path("docs/a.txt")));
    EXPECT_FALSE(reported);
}

TEST_F(ShellOpenFailure, ADocumentThatOpensReportsNothing) {
    document("docs/a.txt");
    forgetrecord();
    bool reported = false;
    launchfile(QStringLiteral("a.txt"), QString(), tmp.path("docs/"), SW_SHOW,
               [&](OpenFailure) { reported = true; });
    EXPECT_EQ(waitforrecord().value(0), tmp.path("docs/a.txt"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

TEST(OpenFailureText, NamesTheReason) {
    EXPECT_EQ(openfailuretext(OpenFailure::NoApplication, "a/b.xyz"),
              QStringLiteral("НЕМАЄ ПРОГРАМИ, ПОВ'ЯЗАНОЇ З ДОКУМЕНТАМИ ТИПУ .xyz"));
    EXPECT_EQ(openfailuretext(OpenFailure::NoApplication, "a/b"),
              QStringLiteral("НЕМАЄ ПРОГРАМИ, ПОВ'ЯЗАНОЇ З ДОКУМЕНТАМИ ЦЬОГО ТИПУ"));
    for (OpenFailure why :
         {OpenFailure::Missing, OpenFailure::NotStarted, OpenFailure::NoOpener, OpenFailure::Other})
        EXPECT_FALSE(openfailuretext(why, "a.txt").isEmpty());
}

} // namespace
