#include "platform/shellopen.h"

#include "platform/paths.h"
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

} // namespace
