// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop trash: which trash a file goes to, the .trashinfo it gets, and
// that a file manager's own tool reads it back, all on the real file system.
#include "storage/trash.h"

#include "platform/errors.h"
#include "storage/fileops_posix.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/opener.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Month, day, hour, minute and second are all below ten, so the expected texts also show that each
// is padded with a zero.
const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 3));

// XDG_DATA_HOME points into the test's own temporary directory, so the home trash is made there
// and not in the account of whoever runs the tests.
class Trash : public ::testing::Test {
  protected:
    void SetUp() override { env.set("XDG_DATA_HOME", dir.path("home")); }
    QString uid() const { return QString::number(posix::userid()); }
    // An info that cannot be opened reads as empty text, so a check for a key in it fails instead
    // of stopping the test.
    QString info(const TrashedFile& t) const {
        QFile f(t.info);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // When no mode can be had the result is 0, which differs from the expected 0700 and so fails
    // the comparison.
    static unsigned mode(const QString& path) {
        return platform::fileops().modebits(path).value_or(0);
    }

    TempDir dir;
    ScopedEnv env;
};

TEST_F(Trash, TheHomeTrashIsMadePrivateAndTakesFilesOfItsVolume) {
    dir.write("docs/a.txt", "a");
    const auto trash = trashfor(dir.path("docs/a.txt"));
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->dir, dir.path("home/Trash/"));
    // An empty top marks the home trash; a volume's trash carries the top directory of its volume
    // here.
    EXPECT_TRUE(trash->top.isEmpty());
    // The data directory itself did not exist either, so all four levels are made, each open to
    // its owner only.
    for (const char* d : {"home", "home/Trash", "home/Trash/files", "home/Trash/info"})
        EXPECT_EQ(mode(dir.path(d)), 0700u) << d;

    // From here only the path is asked for: HOME serves when XDG_DATA_HOME is unset or relative,
    // and with neither set the path is empty.
    env.unset("XDG_DATA_HOME");
    env.set("HOME", dir.path("user"));
    EXPECT_EQ(hometrashdir(), dir.path("user/.local/share/Trash/"));
    env.set("XDG_DATA_HOME", QStringLiteral("relative/data")); // ignored, as the XDG rules say
    EXPECT_EQ(hometrashdir(), dir.path("user/.local/share/Trash/"));
    env.unset("HOME");
    env.unset("XDG_DATA_HOME");
    EXPECT_EQ(hometrashdir(), QString());
}

// A plain file stands first where the trash directory belongs, then where its files/ belongs;
// either way there must be no trash rather than an exception.
TEST_F(Trash, AHomeTrashThatIsNoDirectoryCannotBeUsed) {
    dir.write("home/Trash", "a file in its place");
    EXPECT_FALSE(hometrash());
    QFile::remove(dir.path("home/Trash"));
    dir.write("home/Trash/files", "a file in its place");
    EXPECT_FALSE(hometrash());
}

TEST_F(Trash, TheVolumeTrashFollowsTheRules) {
    const QString top = dir.path("vol/");
    struct Case {
        const char* what;
        std::function<void()> layout;
        QString expected; // relative to the top; empty: no trash
    };
    // Ends in '/' like the directories it is compared with. The cases that put a link or a file
    // there use chopped(1) to drop the slash and name the entry itself.
    const QString own = ".Trash-" + uid() + "/";
    const std::vector<Case> cases = {
        {"nothing there: .Trash-uid made", [] {}, own},
        {"a sticky .Trash: .Trash/uid",
         [&] {
             dir.mkdir("vol/.Trash");
             // 01777 is the sticky bit on top of full access for everybody. The next case leaves
             // that bit out and must fall back to .Trash-uid.
             platform::fileops().setmodebits(top + ".Trash", 01777);
         },
         ".Trash/" + uid() + "/"},
        {"a .Trash without the sticky bit is passed over", [&] { dir.mkdir("vol/.Trash"); }, own},
        {"a .Trash that is a link is passed over",
         [&] {
             dir.mkdir("elsewhere");
             // The link's target has the sticky bit, so being a link is the one reason left for
             // passing it over.
             platform::fileops().setmodebits(dir.path("elsewhere"), 01777);
             QFile::link(dir.path("elsewhere"), top + ".Trash");
         },
         own},
        {".Trash-uid a link: no trash",
         [&] {
             // Unlike a bad .Trash, which only leads on to .Trash-uid, a bad .Trash-uid has
             // nothing after it, so the answer is no trash.
             dir.mkdir("elsewhere");
             QFile::link(dir.path("elsewhere"), top + own.chopped(1));
         },
         {}},
        {".Trash-uid a file: no trash", [&] { dir.write("vol/" + own.chopped(1), "x"); }, {}},
        {"files/ a file: no trash", [&] { dir.write("vol/" + own + "files", "x"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty volume. The link target goes too, because two cases make
        // it and one of them changes its mode.
        QDir(dir.path("vol")).removeRecursively();
        QDir(dir.path("elsewhere")).removeRecursively();
        dir.mkdir("vol");
        c.layout();
        const auto trash = volumetrash(top);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(trash);
            continue;
        }
        ASSERT_TRUE(trash);
        EXPECT_EQ(trash->dir, top + c.expected);
        // The top is kept with the trash because the Path in an info is written relative to it.
        EXPECT_EQ(trash->top, top);
        EXPECT_TRUE(QFileInfo(trash->dir + "files").isDir());
        EXPECT_TRUE(QFileInfo(trash->dir + "info").isDir());
        EXPECT_EQ(mode(trash->dir), 0700u);
    }
}

TEST_F(Trash, AVolumeTrashOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a directory away";
    dir.mkdir("vol/.Trash-" + uid());
    // The directory has the expected name and is a real directory; only its owner is changed, so
    // the refusal must come from the owner.
    ASSERT_EQ(::chown(QFile::encodeName(dir.path("vol/.Trash-" + uid())).constData(), 65534, 65534),
              0);
    EXPECT_FALSE(volumetrash(dir.path("vol/")));
}

TEST_F(Trash, TheInfoTextPercentEncodesThePathAndEscapesTheKeys) {
    struct Case {
        const char* what;
        QString path;
        QString top;
        QByteArray pathvalue;
    };
    dir.mkdir("d");
    // Built from the resolved path, so the expected Path is the same even if the temporary
    // directory is reached through a link.
    const QString d = QFileInfo(dir.path("d")).canonicalFilePath() + "/";
    // Slashes are left out of the encoding, as they separate the parts of the path.
    const QByteArray encd = QFile::encodeName(d).toPercentEncoding("/");
    // The encoding works on UTF-8 bytes, so one Cyrillic letter gives two groups: "з" becomes
    // %D0%B7. A blank becomes %20, and the percent sign itself %25, or decoding would give another
    // name.
    const std::vector<Case> cases = {
        {"plain", d + "a.txt", {}, encd + "a.txt"},
        {"blanks, Cyrillic, %, #, ?",
         d + "звіт 1%#?.txt",
         {},
         encd + "%D0%B7%D0%B2%D1%96%D1%82%201%25%23%3F.txt"},
        {"under the trash's top: relative", d + "a.txt", d, "a.txt"},
        {"not under the top: absolute", d + "a.txt", QStringLiteral("/nowhere/"), encd + "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray text = trashinfotext(c.path, {QStringLiteral("/t/"), c.top}, when);
        EXPECT_EQ(text,
                  "[Trash Info]\nPath=" + c.pathvalue + "\nDeletionDate=2026-03-05T09:07:03\n");
    }
    // X-B has a character of each escaped kind: the leading blank becomes \s, the backslash is
    // doubled, and line feed, carriage return and tab become \n, \r and \t. A raw line feed would
    // end the value early and begin a line of its own.
    const TrashKeys keys = {{"X-A", "Річний звіт"}, {"X-B", " a\\b\nc\rd\te"}};
    const QByteArray text = trashinfotext(d + "a.txt", {QStringLiteral("/t/"), {}}, when, keys);
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("X-A=Річний звіт\nX-B=\\sa\\\\b\\nc\\rd\\te\n").toUtf8()));
    // Reading must undo the escapes exactly, and a key that is not there gives no value rather
    // than an empty one.
    EXPECT_EQ(trashinfovalue(text, "X-B"), keys[1].second);
    EXPECT_EQ(trashinfovalue(text, "X-A"), keys[0].second);
    EXPECT_FALSE(trashinfovalue(text, "X-C"));
}

TEST_F(Trash, ATakenNameGetsTheNextNumberAndNothingIsReplaced) {
    const auto trash = hometrash();
    ASSERT_TRUE(trash);
    // A file left in files/ without its info also keeps its name.
    dir.write("home/Trash/files/a.2.txt", "left over");
    QStringList names;
    // Three files of one name go in turn. The first keeps a.txt, the second finds a.txt and the
    // left-over a.2.txt taken and becomes a.3.txt, the third a.4.txt.
    for (const char* folder : {"x", "y", "z"}) {
        const QString file = dir.path(QStringLiteral("%1/a.txt").arg(folder));
        dir.write(QStringLiteral("%1/a.txt").arg(folder), folder);
        const TrashedFile t = movetotrash(file, *trash, when, {{"X-Folder", folder}});
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(t.original, file);
        // File and info are paired by name alone, so the number must be in both: a.3.txt goes with
        // a.3.txt.trashinfo.
        EXPECT_EQ(QFileInfo(t.info).fileName(), QFileInfo(t.file).fileName() + ".trashinfo");
        EXPECT_EQ(dir.read("home/Trash/files/" + QFileInfo(t.file).fileName()), folder);
        EXPECT_TRUE(info(t).contains(QStringLiteral("X-Folder=%1\n").arg(folder)));
        names << QFileInfo(t.file).fileName();
    }
    EXPECT_EQ(names, QStringList({"a.txt", "a.3.txt", "a.4.txt"}));
    EXPECT_EQ(dir.read("home/Trash/files/a.2.txt"), "left over");
    // Without an extension the number goes at the end; with one it goes before it.
    dir.write("w/noext", "n");
    dir.write("w2/noext", "m");
    movetotrash(dir.path("w/noext"), *trash, when);
    EXPECT_EQ(QFileInfo(movetotrash(dir.path("w2/noext"), *trash, when).file).fileName(),
              "noext.2");
}

TEST_F(Trash, AFailedMoveLeavesNoInfoAndRestoreGivesTheFileBack) {
    const auto trash = hometrash();
    ASSERT_TRUE(trash);
    dir.write("docs/a.txt", "a");
    // Taken after the trash directories are made, so what is compared later is only what the
    // failed moves left behind.
    const auto before = testing_support::filetree(dir.path());
    {
        ScopedFailingFileOps failing;
        // The info is written before the file is moved, so a refused rename must take back an info
        // that is already there.
        failing->fail(FailingFileOps::Op::RenameNoReplace, EBUSY, "a.txt");
        EXPECT_THROW(movetotrash(dir.path("docs/a.txt"), *trash, when), IOError);
        failing->clear();
        // The other order of failure: with the info refused, the document must not have left its
        // place.
        failing->fail(FailingFileOps::Op::WriteNew, ENOSPC, "Trash/info");
        EXPECT_THROW(movetotrash(dir.path("docs/a.txt"), *trash, when), IOError);
    }
    EXPECT_EQ(testing_support::filetree(dir.path()), before);

    const TrashedFile t = movetotrash(dir.path("docs/a.txt"), *trash, when);
    // A file of that name back in its place is never replaced.
    dir.write("docs/a.txt", "new");
    EXPECT_THROW(restorefromtrash(t), IOError);
    // The refused restore keeps the trashed file, so the same record can be used again once the
    // place is free.
    EXPECT_TRUE(QFileInfo::exists(t.file));
    QFile::remove(dir.path("docs/a.txt"));
    restorefromtrash(t);
    EXPECT_EQ(dir.read("docs/a.txt"), "a");
    EXPECT_FALSE(QFileInfo::exists(t.file));
    EXPECT_FALSE(QFileInfo::exists(t.info));
}

// Kills between a trashing's two steps, or in a restore, leave an info whose
// file is not in files/: once settled, it goes; everything else stays.
TEST_F(Trash, SettledInfosWithoutTheirFileAreRemoved) {
    const auto trash = hometrash();
    ASSERT_TRUE(trash);
    // In this test info is a directory path and hides the fixture's info() helper.
    const QString info = trash->dir + "info/", files = trash->dir + "files/";
    // Sets the modification time back by the given seconds. A failed ASSERT in here leaves only
    // the lambda, not the test.
    auto age = [](const QString& path, int seconds) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                  QFileDevice::FileModificationTime));
    };
    struct Entry {
        const char* name;
        bool withfile;
        int age; // seconds
        bool stays;
    };
    // The ages lie on both sides of the settled limit: an info without its file must go at 3601
    // seconds and stay at 10. Age alone is no reason, as kept.txt shows.
    const Entry entries[] = {
        {"kept.txt", true, 7200, true},     // a trashed file and its info
        {"orphan.txt", false, 7200, false}, // left by a kill
        {"settling.txt", false, 10, true},  // a trashing under way, maybe
        {"justsettled.txt", false, 3601, false},
    };
    for (const Entry& e : entries) {
        dir.write(QString("home/Trash/info/") + e.name + ".trashinfo", "[Trash Info]\n");
        if (e.withfile) dir.write(QString("home/Trash/files/") + e.name, "x");
        age(info + e.name + ".trashinfo", e.age);
    }
    // A dangling link in files/ is a file there too.
    ASSERT_EQ(::symlink("/no/such/target", QFile::encodeName(files + "link.txt").constData()), 0);
    // The link leads nowhere, so a check that follows links would find no file and drop this info.
    dir.write("home/Trash/info/link.txt.trashinfo", "[Trash Info]\n");
    age(info + "link.txt.trashinfo", 7200);
    // Not an info at all.
    dir.write("home/Trash/info/notes.txt", "x");
    age(info + "notes.txt", 7200);

    // The two are orphan.txt and justsettled.txt.
    EXPECT_EQ(removeorphaninfos(*trash, orphansettledseconds), 2);
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(info + e.name + ".trashinfo"), e.stays) << e.name;
    EXPECT_TRUE(QFileInfo::exists(info + "link.txt.trashinfo"));
    EXPECT_TRUE(QFileInfo::exists(info + "notes.txt"));
    // With no waiting time settling.txt goes as well. A count of one also shows that the infos of
    // kept.txt and link.txt still stay.
    EXPECT_EQ(removeorphaninfos(*trash, 0), 1) << "settling.txt, once nothing is under way";

    // A run's first trashing clears the settled ones of its trash by itself.
    TempDir other;
    ScopedEnv env2;
    // A second trash is used because the first has been cleared by hand above; here movetotrash
    // alone must do the clearing.
    env2.set("XDG_DATA_HOME", other.path("home"));
    const auto fresh = hometrash();
    ASSERT_TRUE(fresh);
    other.write("home/Trash/info/gone.txt.trashinfo", "[Trash Info]\n");
    age(fresh->dir + "info/gone.txt.trashinfo", 7200);
    other.write("docs/b.txt", "b");
    movetotrash(other.path("docs/b.txt"), *fresh, when);
    EXPECT_FALSE(QFileInfo::exists(fresh->dir + "info/gone.txt.trashinfo"));
    // The clearing must not take the info of the file being trashed in the same call.
    EXPECT_TRUE(QFileInfo::exists(fresh->dir + "info/b.txt.trashinfo"));
}

// A file on another mount than the home trash goes to that volume's own trash.
TEST_F(Trash, AFileOnAnotherVolumeGoesToThatVolumesTrash) {
    // /dev/shm is usually a mount of its own on Linux. Where it is missing, or has the same root
    // as the temporary directory, there is nothing to test.
    QTemporaryDir other(QStringLiteral("/dev/shm/foldarium-XXXXXX"));
    if (!other.isValid() ||
        QStorageInfo(other.path()).rootPath() == QStorageInfo(dir.path()).rootPath())
        GTEST_SKIP() << "no second mount here";
    const QString top = QStorageInfo(other.path()).rootPath() + "/";
    const QString own = top + ".Trash-" + uid();
    // Asked before trashfor can make the directory, so that the end of the test removes it only if
    // it was not there before.
    const bool made = !QFileInfo::exists(own);
    const QString file = other.path() + "/звіт.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("z");
    }
    const auto trash = trashfor(file);
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->top, top);
    const TrashedFile t = movetotrash(file, *trash, when);
    // Holds for both .Trash/uid and .Trash-uid, since which one is used depends on the machine.
    EXPECT_TRUE(t.file.startsWith(top + ".Trash"));
    QFile f(t.info);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Relative to the volume's top, as every trash outside the home one keeps it.
    const QString relative =
        QFileInfo(other.path()).canonicalFilePath().mid(top.size()) + "/звіт.txt";
    EXPECT_TRUE(
        text.contains("\nPath=" + QFile::encodeName(relative).toPercentEncoding("/") + "\n"))
        << text.constData();
    restorefromtrash(t);
    EXPECT_TRUE(QFileInfo::exists(file));
    if (made) QDir(own).removeRecursively();
}

// trash-cli (Debian's trash-cli) reads the trash as file managers do:
// it finds the file by its Path and DeletionDate, passes over our own keys,
// and restores the file into its directory.
TEST_F(Trash, AFileManagersToolRestoresIt) {
    const QString restore = QStandardPaths::findExecutable(QStringLiteral("trash-restore"));
    if (restore.isEmpty()) GTEST_SKIP() << "trash-restore is not installed (Debian trash-cli)";
    const QString folder = QFileInfo(dir.path("docs")).absoluteFilePath();
    dir.write("docs/звіт 1%.txt", "a");
    const auto trash = hometrash();
    ASSERT_TRUE(trash);
    const TrashedFile t = movetotrash(dir.path("docs/звіт 1%.txt"), *trash, when,
                                      {{"X-Foldarium-Description", "Річний звіт"}});
    QProcess p;
    // trash-restore offers the files trashed from under its working directory, so it must run in
    // the folder the document came from.
    p.setWorkingDirectory(folder);
    p.start(restore, {});
    ASSERT_TRUE(p.waitForStarted());
    // The tool numbers what it offers from 0 and reads the choice from its input. Just one file
    // was trashed here, so 0 is that file; closing the channel keeps the tool from waiting for
    // more.
    p.write("0\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The tool prints the date with a blank where the info has a T, and the path decoded, so this
    // line shows that it understood both keys.
    EXPECT_TRUE(out.contains("2026-03-05 09:07:03 " + folder + "/звіт 1%.txt"))
        << out.toStdString();
    EXPECT_EQ(dir.read("docs/звіт 1%.txt"), "a");
    EXPECT_FALSE(QFileInfo::exists(t.file));
}

} // namespace
