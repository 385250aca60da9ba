#include "platform/errors.h"
#include "platform/fileops.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::TempDir;
using Op = FailingFileOps::Op;

namespace {

// The IOError code that `action` throws, or 0 when it does not throw.
int errorcode(const std::function<void()>& action) {
    try {
        action();
    } catch (const IOError& e) {
        return e.code();
    }
    return 0;
}

void setreadonly(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                    QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QDateTime oldstamp() {
    return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
}

void setmtime(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

TEST(FileOps, StatReportsKindSizeTimeAndReadOnlyBit) {
    TempDir t;
    t.write("a.txt", "12345");
    t.mkdir("sub");
    setmtime(t.path("a.txt"), oldstamp().addMSecs(700));

    const auto file = fileops().stat(t.path("a.txt"));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->isregular);
    EXPECT_FALSE(file->isdir);
    EXPECT_TRUE(file->ownerwritable);
    EXPECT_EQ(file->size, 5);
    EXPECT_EQ(file->lastwrite, oldstamp()); // whole seconds, local time

    setreadonly(t.path("a.txt"));
    EXPECT_FALSE(fileops().stat(t.path("a.txt"))->ownerwritable);

    const auto dir = fileops().stat(t.path("sub"));
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->isdir);
    EXPECT_FALSE(dir->isregular);

    EXPECT_FALSE(fileops().stat(t.path("missing")).has_value());
}

TEST(FileOps, ReadAllGivesBytesOrNothing) {
    TempDir t;
    const QByteArray bytes("\xC0\r\n\0tail", 8);
    t.write("f", bytes);
    t.write("empty", {});
    t.mkdir("sub");
    EXPECT_EQ(fileops().readall(t.path("f")), bytes);
    EXPECT_EQ(fileops().readall(t.path("empty")), QByteArray());
    EXPECT_FALSE(fileops().readall(t.path("missing")).has_value());
    EXPECT_FALSE(fileops().readall(t.path("sub")).has_value());
}

TEST(FileOps, ListDirTellsFilesFromTheRestAndFollowsLinks) {
    TempDir t;
    t.write("doc.txt", "x");
    t.write(".hidden", "x");
    t.mkdir("sub");
    ASSERT_TRUE(QFile::link(t.path("doc.txt"), t.path("tofile")));
    ASSERT_TRUE(QFile::link(t.path("sub"), t.path("todir")));
    ASSERT_TRUE(QFile::link(t.path("nowhere"), t.path("dangling")));

    std::map<QString, bool> seen;
    for (const DirEntry& e : fileops().listdir(t.path()))
        seen[e.name] = e.isregular;
    const std::map<QString, bool> expected = {{"doc.txt", true}, {".hidden", true},
                                              {"sub", false},    {"tofile", true},
                                              {"todir", false},  {"dangling", false}};
    EXPECT_EQ(seen, expected);
}

TEST(FileOps, ListingAMissingDirectoryIsFileNotFound) {
    TempDir t;
    try {
        fileops().listdir(t.path("missing/"));
        FAIL() << "no error";
    } catch (const IOError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.message(), "File not found");
    }
}

TEST(FileOps, WriteNewCreatesOnlyNewFiles) {
    TempDir t;
    fileops().writenew(t.path("new.ini"), "[A]\r\n");
    EXPECT_EQ(t.read("new.ini"), "[A]\r\n");

    t.write("old.ini", "old");
    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("old.ini"), "new"); }), 183);
    EXPECT_EQ(t.read("old.ini"), "old");

    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("nodir/x.ini"), "x"); }), 3);
}

TEST(FileOps, NoReplaceRenameAndCopyLeaveAnExistingTargetAlone) {
    const std::pair<const char*, void (FileOps::*)(const QString&, const QString&)> ops[] = {
        {"rename", &FileOps::renamenoreplace},
        {"copy", &FileOps::copynoreplace},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        TempDir t;
        t.write("from", "source");
        t.write("to", "target");
        EXPECT_EQ(errorcode([&] { (fileops().*op)(t.path("from"), t.path("to")); }), 183);
        EXPECT_EQ(t.read("from"), "source");
        EXPECT_EQ(t.read("to"), "target");
        EXPECT_EQ(t.entries(), QStringList({"from", "to"}));
    }
}

TEST(FileOps, NoReplaceRenameMovesFilesAndDirectories) {
    TempDir t;
    t.write("a/doc.txt", "text");
    t.mkdir("b");
    fileops().renamenoreplace(t.path("a/doc.txt"), t.path("b/Doc.txt"));
    EXPECT_FALSE(t.exists("a/doc.txt"));
    EXPECT_EQ(t.read("b/Doc.txt"), "text");

    fileops().renamenoreplace(t.path("a"), t.path("c"));
    EXPECT_TRUE(QFileInfo(t.path("c")).isDir());

    t.mkdir("d");
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("c"), t.path("d")); }), 183);
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("gone"), t.path("e")); }), 2);
}

// A move across file systems is copied instead: the rename says so with 17.
TEST(FileOps, NoReplaceRenameAcrossFileSystemsIsNotSameDevice) {
    TempDir t;
    t.write("doc.txt", "text");
    {
        ScopedFailingFileOps failing;
        failing->fail(Op::RenameNoReplace, EXDEV);
        EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("doc.txt"), t.path("x")); }),
                  17);
    }
    EXPECT_EQ(t.entries(), QStringList({"doc.txt"}));

    QTemporaryDir other(QStringLiteral("/dev/shm/foldarium-XXXXXX"));
    if (!other.isValid() || QFileInfo(other.path()).exists() == false ||
        QStorageInfo(other.path()).device() == QStorageInfo(t.path()).device())
        GTEST_SKIP() << "no second file system here";
    EXPECT_EQ(
        errorcode([&] { fileops().renamenoreplace(t.path("doc.txt"), other.path() + "/doc.txt"); }),
        17);
    EXPECT_EQ(t.read("doc.txt"), "text");
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/doc.txt"));
}

TEST(FileOps, CopyKeepsContentsModeAndLastWriteTime) {
    TempDir t;
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    t.write("src.bin", big);
    setmtime(t.path("src.bin"), oldstamp());
    setreadonly(t.path("src.bin"));

    fileops().copynoreplace(t.path("src.bin"), t.path("copy.bin"));
    EXPECT_EQ(t.read("copy.bin"), big);
    EXPECT_EQ(QFile::permissions(t.path("copy.bin")), QFile::permissions(t.path("src.bin")));
    EXPECT_EQ(QFileInfo(t.path("copy.bin")).lastModified(), oldstamp());
}

TEST(FileOps, FailedCopyLeavesNoFile) {
    TempDir t;
    t.mkdir("adir");
    EXPECT_EQ(errorcode([&] { fileops().copynoreplace(t.path("none"), t.path("x")); }), 2);
    EXPECT_EQ(errorcode([&] { fileops().copynoreplace(t.path("adir"), t.path("x")); }), 5);
    t.write("src", "s");
    EXPECT_EQ(errorcode([&] { fileops().copynoreplace(t.path("src"), t.path("no/x")); }), 3);
    EXPECT_EQ(t.entries(), QStringList({"adir", "src"}));
}

// Root may write anything, so the read-only attribute is the program's own check.
TEST(FileOps, ReadOnlyBitsAreHonouredEvenForRoot) {
    struct Case {
        const char* what;
        const char* readonly; // the file or directory made read-only
        std::function<void(const TempDir&)> action;
    };
    const std::vector<Case> cases = {
        {"remove read-only file", "ro/f",
         [](const TempDir& t) { fileops().removefile(t.path("ro/f")); }},
        {"remove from read-only dir", "ro",
         [](const TempDir& t) { fileops().removefile(t.path("ro/f")); }},
        {"replace read-only file", "ro/f",
         [](const TempDir& t) { fileops().renamereplace(t.path("w/g"), t.path("ro/f")); }},
        {"atomic write over read-only file", "ro/f",
         [](const TempDir& t) { writeatomic(t.path("ro/f"), "new"); }},
        {"create in read-only dir", "ro",
         [](const TempDir& t) { fileops().writenew(t.path("ro/new"), "x"); }},
        {"atomic write in read-only dir", "ro",
         [](const TempDir& t) { writeatomic(t.path("ro/f"), "new"); }},
        {"rename out of read-only dir", "ro",
         [](const TempDir& t) { fileops().renamenoreplace(t.path("ro/f"), t.path("w/f")); }},
        {"rename into read-only dir", "ro",
         [](const TempDir& t) { fileops().renamenoreplace(t.path("w/g"), t.path("ro/g")); }},
        {"copy into read-only dir", "ro",
         [](const TempDir& t) { fileops().copynoreplace(t.path("w/g"), t.path("ro/g")); }},
        {"make dir in read-only dir", "ro",
         [](const TempDir& t) { fileops().makedir(t.path("ro/d")); }},
        {"remove dir from read-only dir", "ro",
         [](const TempDir& t) { fileops().removedir(t.path("ro/sub")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        t.write("ro/f", "old");
        t.mkdir("ro/sub");
        t.write("w/g", "other");
        setreadonly(t.path(c.readonly));
        EXPECT_EQ(errorcode([&] { c.action(t); }), 5);
        EXPECT_EQ(t.entries("ro"), QStringList({"f", "sub"}));
        EXPECT_EQ(t.entries("w"), QStringList({"g"}));
        EXPECT_EQ(t.read("ro/f"), "old");
    }
}

TEST(FileOps, MakeAndRemoveDirectories) {
    TempDir t;
    fileops().makedir(t.path("d"));
    EXPECT_TRUE(QFileInfo(t.path("d")).isDir());
    EXPECT_EQ(errorcode([&] { fileops().makedir(t.path("d")); }), 183);
    EXPECT_EQ(errorcode([&] { fileops().makedir(t.path("x/y")); }), 3);

    t.write("d/f", "x");
    EXPECT_EQ(errorcode([&] { fileops().removedir(t.path("d")); }), 145); // not empty
    fileops().removefile(t.path("d/f"));
    fileops().removedir(t.path("d"));
    EXPECT_EQ(t.entries(), QStringList());
    EXPECT_EQ(errorcode([&] { fileops().removefile(t.path("d/f")); }), 3);
    EXPECT_EQ(errorcode([&] { fileops().removefile(t.path("f")); }), 2);
}

TEST(WriteAtomic, ReplacesContentsKeepsModeAndLeavesNoTemporary) {
    TempDir t;
    t.write("DOC.INI", "old");
    QFile::setPermissions(t.path("DOC.INI"), QFile::ReadOwner | QFile::WriteOwner);
    const auto mode = QFile::permissions(t.path("DOC.INI"));
    writeatomic(t.path("DOC.INI"), "new");
    EXPECT_EQ(t.read("DOC.INI"), "new");
    EXPECT_EQ(QFile::permissions(t.path("DOC.INI")), mode);

    writeatomic(t.path("FOLDER.INI"), "made");
    EXPECT_EQ(t.read("FOLDER.INI"), "made");
    EXPECT_EQ(t.entries(), QStringList({"DOC.INI", "FOLDER.INI"}));
}

TEST(WriteAtomic, AFailureLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* what;
        Op op;
        int err;
        int code;
    };
    const Case cases[] = {
        {"interrupted before the rename", Op::RenameReplace, EIO, 1117},
        {"disk full", Op::WriteNew, ENOSPC, 112},
        {"cannot write", Op::WriteNew, EACCES, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        t.write("DOC.INI", "old");
        ScopedFailingFileOps failing;
        failing->fail(c.op, c.err);
        EXPECT_EQ(errorcode([&] { writeatomic(t.path("DOC.INI"), "new"); }), c.code);
        EXPECT_EQ(t.read("DOC.INI"), "old");
        EXPECT_EQ(t.entries(), QStringList({"DOC.INI"})); // hidden ones included
    }
}

TEST(WriteAtomic, TemporaryNamesAreHiddenBesideTheFileAndUnique) {
    const QString a = temporaryname("/cab/fold/DOC.INI");
    const QString b = temporaryname("/cab/fold/DOC.INI");
    EXPECT_TRUE(a.startsWith("/cab/fold/.DOC.INI")) << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.mid(10).contains('/'));
}

TEST(FailingFileOps, FailsOnlyMatchingCallsWithoutForwarding) {
    TempDir t;
    ScopedFailingFileOps failing;
    EXPECT_EQ(&fileops(), &failing.ops());
    failing->fail(Op::WriteNew, ENOSPC, "DOC.INI");
    failing->fail(Op::RenameNoReplace, EACCES, "locked");
    failing->fail(Op::ReadAll, EIO);

    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("a/DOC.INI"), "x"); }), 112);
    fileops().writenew(t.path("other"), "x"); // no rule for this path
    // Either path of a rename can match.
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("other"), t.path("locked")); }), 5);
    EXPECT_FALSE(fileops().readall(t.path("other")).has_value()); // as a real read failure
    EXPECT_EQ(t.entries(), QStringList({"other"}));

    EXPECT_EQ(failing->calls(Op::WriteNew), 2);
    EXPECT_EQ(failing->calls(Op::RenameNoReplace), 1);
    EXPECT_EQ(failing->calls(Op::RemoveFile), 0);

    failing->clear();
    EXPECT_EQ(fileops().readall(t.path("other")), QByteArray("x"));
}

TEST(FailingFileOps, ScopeRestoresThePreviousServices) {
    FileOps* real = &fileops();
    {
        ScopedFailingFileOps outer;
        {
            ScopedFailingFileOps inner;
            EXPECT_EQ(&fileops(), &inner.ops());
        }
        EXPECT_EQ(&fileops(), &outer.ops());
    }
    EXPECT_EQ(&fileops(), real);
}

TEST(LockDir, ExcludesASecondOpenerAndLeavesNoFile) {
    TempDir t;
    auto lock = fileops().lockdir(t.path());
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> sawreleased{false};
    QThread* other = QThread::create([&] {
        started = true;
        auto second = fileops().lockdir(t.path()); // its own open: flock conflicts
        sawreleased = released.load();
    });
    other->start();
    while (!started)
        QThread::yieldCurrentThread();
    // Give the other thread a chance to get in if the lock did not hold it;
    // the check below cannot fail when the lock works, however slow the machine.
    QThread::msleep(50);
    released = true;
    lock.reset();
    other->wait();
    delete other;
    EXPECT_TRUE(sawreleased);
    EXPECT_EQ(t.entries(), QStringList());
    EXPECT_EQ(errorcode([&] { fileops().lockdir(t.path("missing")); }), 3);
}
