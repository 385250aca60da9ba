// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "storage/sharelock.h"
#include "support/child.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/outcome.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using testing_support::errorcode;
using testing_support::makefifo;
using testing_support::TempDir;
using Op = FailingFileOps::Op;

namespace {

// Clears the owner's write bit as well as the others and keeps read and execute, so a directory
// treated this way can still be entered and listed. Put the contents in place before calling it on
// a directory.
void setreadonly(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                    QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// A fixed local time with no milliseconds. It lies far enough back that no file written during a
// run can have it by chance, and the test for leftover temporaries relies on it being older than
// the stale limit.
QDateTime oldstamp() {
    return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
}

// Qt sets a file time only on an open file, and this one is opened for writing, so call it before
// setreadonly(). A failed ASSERT here leaves only this helper, and the calling test goes on with
// its failure recorded.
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
    // The extra 700 ms show that the time is cut and not rounded: 04:05:06.700 has to come back as
    // 04:05:06, while rounding would give 04:05:07.
    setmtime(t.path("a.txt"), oldstamp().addMSecs(700));

    const auto file = fileops().stat(t.path("a.txt"));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->isregular);
    EXPECT_FALSE(file->isdir);
    EXPECT_TRUE(file->ownerwritable);
    EXPECT_EQ(file->size, 5);
    EXPECT_EQ(file->lastwrite(), oldstamp()); // whole seconds, local time

    setreadonly(t.path("a.txt"));
    // The result speaks of the owner's bit and not of what the process may do, so it is false for
    // root as well.
    EXPECT_FALSE(fileops().stat(t.path("a.txt"))->ownerwritable);

    const auto dir = fileops().stat(t.path("sub"));
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->isdir);
    EXPECT_FALSE(dir->isregular);

    EXPECT_FALSE(fileops().stat(t.path("missing")).has_value());
}

TEST(FileOps, ReadAllGivesBytesOrNothing) {
    TempDir t;
    // The length is given because the literal holds a zero byte: without it the array would end
    // after three bytes. The byte C0, which is not valid UTF-8, and the CR LF pair show that
    // nothing is converted as text.
    const QByteArray bytes("\xC0\r\n\0tail", 8);
    t.write("f", bytes);
    t.write("empty", {});
    t.mkdir("sub");
    EXPECT_EQ(fileops().readall(t.path("f")), bytes);
    // An optional without a value never equals a byte array, so this tells an empty file, which
    // reads as zero bytes, from a failed read.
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

    // The map makes the order of the listing irrelevant. An entry for "." or ".." would be one too
    // many and fail the comparison.
    std::map<QString, bool> seen;
    for (const DirEntry& e : fileops().listdir(t.path()))
        seen[e.name] = e.isregular;
    // A link takes the kind of what it points to: "tofile" counts as regular and "todir" does not.
    // A dangling link is still listed, as not regular.
    const std::map<QString, bool> expected = {{"doc.txt", true}, {".hidden", true},
                                              {"sub", false},    {"tofile", true},
                                              {"todir", false},  {"dangling", false}};
    EXPECT_EQ(seen, expected);
}

TEST(FileOps, ExistsDoesNotFollowLinks) {
    TempDir t;
    t.write("doc.txt", "x");
    t.mkdir("sub");
    ASSERT_TRUE(QFile::link(t.path("nowhere"), t.path("dangling")));
    // "dangling" is there because the link itself is looked at and not its target. A slash after a
    // directory's name does no harm.
    for (const char* there : {"doc.txt", "sub", "sub/", "dangling"})
        EXPECT_TRUE(fileops().exists(t.path(there))) << there;
    // "doc.txt/inside" leads through a file instead of a directory; that too must read as absent
    // and not as an error.
    for (const char* missing : {"nowhere", "sub/nothing", "doc.txt/inside"})
        EXPECT_FALSE(fileops().exists(t.path(missing))) << missing;
}

TEST(FileOps, ModeBitsAndQuietRemoval) {
    TempDir t;
    t.write("doc.txt", "x");
    fileops().setmodebits(t.path("doc.txt"), 0640);
    EXPECT_EQ(fileops().modebits(t.path("doc.txt")), 0640u);
    EXPECT_FALSE(fileops().modebits(t.path("missing")).has_value());
    // Setting the bits of a missing file raises an error, whereas asking for them just above gives
    // an empty result.
    EXPECT_EQ(errorcode([&] { fileops().setmodebits(t.path("missing"), 0600); }), 2);

    // Whatever the bits of the file and its directory, and silently when missing.
    t.mkdir("ro/empty");
    t.write("ro/doc.txt", "x");
    setreadonly(t.path("ro/doc.txt"));
    // The directory loses its write bit last, because its entries could not be created afterwards
    // by an ordinary user.
    setreadonly(t.path("ro"));
    fileops().removequietly(t.path("ro/doc.txt"));
    fileops().removequietly(t.path("ro/empty"));
    fileops().removequietly(t.path("ro/missing"));
    // The empty list shows that quiet removal took the empty directory as well as the read-only
    // file.
    EXPECT_EQ(t.entries("ro"), QStringList());
    fileops().setmodebits(t.path("ro"), 0700);
}

TEST(FileOps, ListingAMissingDirectoryIsFileNotFound) {
    TempDir t;
    try {
        // The trailing slash must not change the outcome. Listing reports the missing directory
        // itself with 2, while lockdir() on a missing directory gives 3.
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
    // The second read matters as much as the code: the old contents must survive, so the file may
    // not be truncated before the refusal.
    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("old.ini"), "new"); }), 183);
    EXPECT_EQ(t.read("old.ini"), "old");

    // A missing parent directory gives 3, as distinct from 2 for a missing file in a directory
    // that exists.
    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("nodir/x.ini"), "x"); }), 3);

    // Large files get their blocks first; the size must still be what was written.
    QByteArray big(3 * 1024 * 1024 + 7, 'x');
    // The length is 7 bytes past 3 MiB, so a size left rounded up to whole blocks would show. The
    // different last byte shows that the tail was really written.
    big[big.size() - 1] = 'y';
    for (const bool flush : {false, true}) {
        const QString name = flush ? "big-flushed.dat" : "big.dat";
        fileops().writenew(t.path(name), big, flush);
        EXPECT_EQ(fileops().stat(t.path(name))->size, big.size());
        EXPECT_EQ(t.read(name), big);
    }
}

TEST(FileOps, NoReplaceRenameAndCopyLeaveAnExistingTargetAlone) {
    // Both operations take the same two paths, so pointers to members let one body check the same
    // promise for each.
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
        // The full listing also proves that the refused operation left no helper file behind.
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

    // By now "a" is an empty directory, its only file having moved to "b", and it is renamed as a
    // directory.
    fileops().renamenoreplace(t.path("a"), t.path("c"));
    EXPECT_TRUE(QFileInfo(t.path("c")).isDir());

    t.mkdir("d");
    // "d" is an empty directory, which a plain POSIX rename() would silently replace by another
    // directory. The 183 shows that the no-replace rule covers this case too.
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("c"), t.path("d")); }), 183);
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("gone"), t.path("e")); }), 2);
}

// A move across file systems is copied instead: the rename says so with 17.
TEST(FileOps, NoReplaceRenameAcrossFileSystemsIsNotSameDevice) {
    TempDir t;
    t.write("doc.txt", "text");
    {
        // The inner block limits the injected failure: when it ends, fileops() is the real layer
        // again for the second half of the test.
        ScopedFailingFileOps failing;
        failing->fail(Op::RenameNoReplace, EXDEV);
        EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("doc.txt"), t.path("x")); }),
                  17);
    }
    EXPECT_EQ(t.entries(), QStringList({"doc.txt"}));

    // /dev/shm is usually a file system in memory, so a rename from the temporary directory to it
    // crosses devices for real.
    QTemporaryDir other(QStringLiteral("/dev/shm/foldarium-XXXXXX"));
    // Comparing devices catches a temporary directory that is itself on /dev/shm, where the rename
    // would simply succeed. The injected half above has already run by the time the test is
    // skipped.
    if (!other.isValid() || QFileInfo(other.path()).exists() == false ||
        QStorageInfo(other.path()).device() == QStorageInfo(t.path()).device())
        GTEST_SKIP() << "no second file system here";
    EXPECT_EQ(
        errorcode([&] { fileops().renamenoreplace(t.path("doc.txt"), other.path() + "/doc.txt"); }),
        17);
    // The refused rename must not turn into a copy by itself: the source stays and the target does
    // not appear.
    EXPECT_EQ(t.read("doc.txt"), "text");
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/doc.txt"));
}

TEST(FileOps, CopyKeepsContentsModeAndLastWriteTime) {
    TempDir t;
    QByteArray big(300000, '\0');
    // The value wraps at 256, so every byte value occurs, zero and those above 127 included.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    t.write("src.bin", big);
    // The time is set before the write bit goes, because setmtime() opens the file for writing.
    setmtime(t.path("src.bin"), oldstamp());
    setreadonly(t.path("src.bin"));

    // The source has no write bit, and the copy must end up the same. The contents still have to
    // get in, and the old time must outlast the writing, which would otherwise set it to now.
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
    // None of the three refusals may leave an "x", not even an empty one created before the source
    // was looked at.
    EXPECT_EQ(t.entries(), QStringList({"adir", "src"}));
}

// Root may write anything, so the read-only attribute is the program's own check.
TEST(FileOps, ReadOnlyBitsAreHonouredEvenForRoot) {
    struct Case {
        const char* what;
        // Cleared of write bits only after the whole tree has been built.
        const char* readonly; // the file or directory made read-only
        std::function<void(const TempDir&)> action;
    };
    // POSIX lets a file be removed or replaced by a rename when its directory is writable,
    // whatever the file's own bits. The cases on "ro/f" leave "ro" writable, so the refusal has to
    // come from looking at the file's bit. The cases on "ro" do the same for the directory whose
    // entries would change.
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
        // Each case gets a tree of its own, so one that wrongly succeeds cannot spoil the next.
        TempDir t;
        t.write("ro/f", "old");
        t.mkdir("ro/sub");
        t.write("w/g", "other");
        setreadonly(t.path(c.readonly));
        EXPECT_EQ(errorcode([&] { c.action(t); }), 5);
        // The refusal has to come before any change. For "replace read-only file", for example,
        // "w/g" must still be in its place and "ro/f" must still hold "old".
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
    // The directory "d" went just above, so the missing part is now the path and the code is 3.
    // "f" in the existing top directory gives 2 on the next line.
    EXPECT_EQ(errorcode([&] { fileops().removefile(t.path("d/f")); }), 3);
    EXPECT_EQ(errorcode([&] { fileops().removefile(t.path("f")); }), 2);
}

TEST(WriteAtomic, ReplacesContentsKeepsModeAndLeavesNoTemporary) {
    TempDir t;
    t.write("DOC.INI", "old");
    // Owner-only bits differ from what a new file commonly gets, so a replacement that did not
    // take over the old file's mode would show.
    QFile::setPermissions(t.path("DOC.INI"), QFile::ReadOwner | QFile::WriteOwner);
    const auto mode = QFile::permissions(t.path("DOC.INI"));
    writeatomic(t.path("DOC.INI"), "new");
    EXPECT_EQ(t.read("DOC.INI"), "new");
    EXPECT_EQ(QFile::permissions(t.path("DOC.INI")), mode);

    // There is no old file here, and so no mode to take over: the file is simply created.
    writeatomic(t.path("FOLDER.INI"), "made");
    EXPECT_EQ(t.read("FOLDER.INI"), "made");
    EXPECT_EQ(t.entries(), QStringList({"DOC.INI", "FOLDER.INI"}));
}

TEST(WriteAtomic, AFailureLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* what;
        // The step that fails, the errno it fails with and the error code that must reach the
        // caller.
        Op op;
        int err;
        int code;
    };
    // The cases stop the write at its separate steps: creating the temporary, giving it the old
    // file's bits, and renaming it over the target. ENOSPC at the first step, for example, must
    // reach the caller as 112.
    const Case cases[] = {
        {"interrupted before the rename", Op::RenameReplace, EIO, 1117},
        {"disk full", Op::WriteNew, ENOSPC, 112},
        {"cannot write", Op::WriteNew, EACCES, 5},
        {"the file's bits not copied", Op::SetModeBits, EPERM, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        t.write("DOC.INI", "old");
        ScopedFailingFileOps failing;
        failing->fail(c.op, c.err);
        failing->fail(Op::RemoveQuietly, EACCES); // ignored: a cleanup is never refused
        EXPECT_EQ(errorcode([&] { writeatomic(t.path("DOC.INI"), "new"); }), c.code);
        EXPECT_EQ(t.read("DOC.INI"), "old");
        EXPECT_EQ(t.entries(), QStringList({"DOC.INI"})); // hidden ones included
        // A temporary that was made is removed through the file layer.
        EXPECT_EQ(failing->calls(Op::RemoveQuietly), c.op == Op::WriteNew ? 0 : 1);
    }
}

TEST(WriteAtomic, TemporaryNamesAreHiddenBesideTheFileAndUnique) {
    // Only the text of the path is used here. The same path twice must give two names, or two
    // writers could meet in one temporary.
    const QString a = temporaryname("/cab/fold/DOC.INI");
    const QString b = temporaryname("/cab/fold/DOC.INI");
    EXPECT_TRUE(a.startsWith("/cab/fold/.DOC.INI")) << a.toStdString();
    EXPECT_NE(a, b);
    // "/cab/fold/" is 10 characters long, so the rest is the bare name. It must hold no further
    // slash, since the temporary has to lie in the same directory for the rename to work.
    EXPECT_FALSE(a.mid(10).contains('/'));
}

TEST(FailingFileOps, FailsOnlyMatchingCallsWithoutForwarding) {
    TempDir t;
    ScopedFailingFileOps failing;
    EXPECT_EQ(&fileops(), &failing.ops());
    // A rule with a text applies to the paths that match it; one without, like the ReadAll rule
    // below, applies to any path.
    failing->fail(Op::WriteNew, ENOSPC, "DOC.INI");
    failing->fail(Op::RenameNoReplace, EACCES, "locked");
    failing->fail(Op::ReadAll, EIO);

    // The directory "a" does not exist, so the real layer would have answered 3. Getting 112
    // proves that the call was not passed on.
    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("a/DOC.INI"), "x"); }), 112);
    fileops().writenew(t.path("other"), "x"); // no rule for this path
    // Either path of a rename can match.
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("other"), t.path("locked")); }), 5);
    EXPECT_FALSE(fileops().readall(t.path("other")).has_value()); // as a real read failure
    EXPECT_EQ(t.entries(), QStringList({"other"}));

    // Calls are counted whether they fail by a rule or pass through: one of each here.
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
            // Scopes nest: each puts back what it found, so the inner one must end first and bring
            // back the outer one, not the real layer.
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
    std::thread other([&] {
        started = true;
        auto second = fileops().lockdir(t.path()); // its own open: flock conflicts
        // Read only once lockdir() has returned. With a working lock that cannot be before the
        // reset below, and the flag is set before the reset, so the value must be true.
        sawreleased = released.load();
    });
    while (!started)
        QThread::yieldCurrentThread();
    // Give the other thread a chance to get in if the lock did not hold it;
    // the check below cannot fail when the lock works, however slow the machine.
    QThread::msleep(50);
    // This has to come before the reset. The other way round, the second opener could get the lock
    // and still read false.
    released = true;
    lock.reset();
    // The join makes the result final, and it also ends the second lock before the directory is
    // checked for leftovers.
    other.join();
    EXPECT_TRUE(sawreleased);
    EXPECT_EQ(t.entries(), QStringList());
    EXPECT_EQ(errorcode([&] { fileops().lockdir(t.path("missing")); }), 3);
}

namespace {

// Works by elimination: something exists that is neither a regular file, a directory nor a link. A
// socket or a device would pass too, so use it only on paths where a FIFO was made.
bool isfifo(const QString& path) {
    return QFileInfo(path).isFile() == false && QFileInfo(path).exists() &&
           !QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
}

} // namespace

// A FIFO never hangs the reader, a device never fills the memory: only
// regular files are read.
TEST(FileOps, ReadAllReadsOnlyRegularFiles) {
    TempDir t;
    makefifo(t.path("fifo"));
    // Reached through a link so that the target's kind has to be checked: /dev/zero never ends,
    // and a read up to the end would not return.
    ASSERT_TRUE(QFile::link("/dev/zero", t.path("zero")));
    t.mkdir("dir");
    t.write("plain", "bytes");
    ASSERT_TRUE(QFile::link(t.path("plain"), t.path("link")));
    for (const char* name : {"fifo", "zero", "dir"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fileops().readall(t.path(name)).has_value());
    }
    // Links as such are not refused; one that leads to a regular file is read.
    EXPECT_EQ(fileops().readall(t.path("link")), QByteArray("bytes"));
    EXPECT_TRUE(isfifo(t.path("fifo")));
}

TEST(FileOps, HoldsSaysWhetherReadAllWouldGiveTheBytes) {
    TempDir t;
    // Larger than the pieces it is compared in, so every boundary is crossed.
    QByteArray big(200'003, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide 65536. Each 64 KiB piece
    // therefore starts at another point of the pattern, and a piece compared at the wrong place
    // would not match.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    t.write("big", big);
    t.write("empty", {});
    t.mkdir("dir");
    makefifo(t.path("fifo"));
    QByteArray lastdiffers = big;
    // Flipping one bit is certain to change the byte, whatever its value.
    lastdiffers.back() = char(lastdiffers.back() ^ 1);
    QByteArray middiffers = big;
    // Index 65536 is the first byte after 64 KiB, so a comparison that stopped there would miss
    // it.
    middiffers[65536] = char(middiffers[65536] ^ 1);
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        bool holds;
    };
    // In the two length cases all the bytes both sides have agree, so only the length tells them
    // apart. The last three ask for empty bytes, which a failed read must not be taken for.
    const Case cases[] = {
        {"the same", "big", big, true},
        {"the last byte differs", "big", lastdiffers, false},
        {"a byte past the first piece differs", "big", middiffers, false},
        {"the file is longer", "big", big.left(big.size() - 1), false},
        {"the file is shorter", "big", big + 'x', false},
        {"empty and empty", "empty", {}, true},
        {"missing", "missing", {}, false},
        {"a directory", "dir", {}, false},
        {"a FIFO", "fifo", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileops().holds(t.path(c.file), c.bytes), c.holds);
    }
    // Through the failing layer, as readall() would fail.
    ScopedFailingFileOps failing;
    // The rule is set for ReadAll and still makes holds() answer false, although the bytes match.
    // Once it is cleared, the same question gives true.
    failing->fail(Op::ReadAll, EIO);
    EXPECT_FALSE(fileops().holds(t.path("big"), big));
    failing->clear();
    EXPECT_TRUE(fileops().holds(t.path("big"), big));
}

TEST(FileOps, ReadAllRefusesAFileTooLargeToHold) {
    TempDir t;
    QFile huge(t.path("huge"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused.
    ASSERT_TRUE(huge.resize(maxreadsize + 1)); // sparse: costs no disk
    huge.close();
    EXPECT_FALSE(fileops().readall(t.path("huge")).has_value());
}

TEST(FileOps, ListDirTellsAFifoFromAFileWithoutOpeningIt) {
    TempDir t;
    makefifo(t.path("fifo"));
    // Nobody writes to this FIFO, so an ordinary open for reading would block and the test would
    // hang here.
    const auto entries = fileops().listdir(t.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].isregular);
}

TEST(FileOps, CopyRefusals) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        int code;
    };
    // Something already at the target's name counts as taken even if it is a link to nowhere. The
    // copy must not write through such a link, which the check on "nowhere" below confirms.
    const Case cases[] = {
        {"source missing", "none", "x", 2},
        {"source a directory", "adir", "x", 5},
        {"source a FIFO", "fifo", "x", 5}, // and it does not wait for a writer
        {"target directory missing", "src", "no/x", 3},
        {"target taken", "src", "taken", 183},
        {"target a dangling link", "src", "dangling", 183},
        {"target directory read-only", "src", "ro/x", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        t.mkdir("adir");
        t.mkdir("ro");
        t.write("src", "s");
        t.write("taken", "t");
        makefifo(t.path("fifo"));
        ASSERT_TRUE(QFile::link(t.path("nowhere"), t.path("dangling")));
        // Comes after the tree is built; only the last case aims at this directory, but its
        // listing is checked in all of them.
        setreadonly(t.path("ro"));
        EXPECT_EQ(errorcode([&] { fileops().copynoreplace(t.path(c.from), t.path(c.to)); }),
                  c.code);
        EXPECT_EQ(t.entries(), QStringList({"adir", "dangling", "fifo", "ro", "src", "taken"}));
        EXPECT_EQ(t.entries("ro"), QStringList());
        EXPECT_EQ(t.read("taken"), "t");
        EXPECT_FALSE(QFileInfo::exists(t.path("nowhere")));
    }
}

// The real file system failing midway (a file size limit): nothing is left.
TEST(FileOps, ACopyFailingMidwayLeavesNoFile) {
    using namespace testing_support;
    // This body runs in two processes. The parent has no role, skips this block and starts the
    // same test again; the child finds its role here and returns before it would make a directory
    // and a child of its own.
    if (childrole() == "copy") {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        // The path the parent passed. File names are appended directly, so it has to end in a
        // slash.
        const QString dir = childvalue(0);
        const int code = errorcode([&] { fileops().copynoreplace(dir + "big", dir + "copy"); });
        // Only the fact of an error is checked, not its number.
        EXPECT_NE(code, 0);
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"big"});
        return;
    }
    TempDir t;
    // 1048576 bytes against a limit of 65536 let the copy write a sixteenth before it fails. The
    // parent makes this file because the limit applies to the child alone.
    t.write("big", QByteArray(1 << 20, 'x'));
    const ChildRun run = rerunthistest({"prlimit", "--fsize=65536", "--"}, "copy", {t.path()});
    // The child's failed expectations reach this process only through its exit code, with its
    // output as the explanation.
    EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
    EXPECT_EQ(t.entries(), QStringList{"big"});
}

TEST(FileOps, CopyOfALargeFileKeepsTheWindowServedAndTheFileWhole) {
    TempDir t;
    QByteArray big(9 << 20, '\0'); // past the size that copies on a worker thread
    // Marks one byte in each 4096 with the block's number, modulo 256, so a lost block or a swap
    // of neighbours shows without filling all 9 MiB.
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    t.write("big.bin", big);
    setmtime(t.path("big.bin"), oldstamp());
    QFile::setPermissions(t.path("big.bin"), QFile::ReadOwner | QFile::WriteOwner);

    // Posted before the copy starts: delivered only if the copy serves events.
    bool served = false;
    QTimer::singleShot(0, qApp, [&] { served = true; });
    fileops().copynoreplace(t.path("big.bin"), t.path("copy.bin"));
    // The test runs no event loop of its own, so the flag can only have been set from within the
    // copy.
    EXPECT_TRUE(served);
    EXPECT_EQ(t.read("copy.bin"), big);
    EXPECT_EQ(QFile::permissions(t.path("copy.bin")), QFile::permissions(t.path("big.bin")));
    EXPECT_EQ(QFileInfo(t.path("copy.bin")).lastModified(), oldstamp());
    EXPECT_EQ(t.entries(), QStringList({"big.bin", "copy.bin"}));
}

TEST(FileOps, MayWriteChecksTheReadOnlyBitAndTheUsersPermission) {
    using namespace testing_support;
    // The child's half, run as a user who does not own the files. It returns before the code
    // below, which would start a further child.
    if (childrole() == "maywrite") {
        const QString dir = childvalue(0);
        EXPECT_FALSE(fileops().maywrite(dir + "theirs")); // 0644, root's
        EXPECT_TRUE(fileops().maywrite(dir + "shared"));  // 0666
        EXPECT_FALSE(fileops().maywrite(dir + "missing"));
        return;
    }
    TempDir t;
    t.write("mine", "x");
    EXPECT_TRUE(fileops().maywrite(t.path("mine")));
    setreadonly(t.path("mine"));
    EXPECT_FALSE(fileops().maywrite(t.path("mine"))); // even for root
    EXPECT_FALSE(fileops().maywrite(t.path("missing")));

    // The owner of a file just made shows whether the test runs as root. The checks above need no
    // other user and have been made by now.
    if (QFileInfo(t.path("mine")).ownerId() != 0) GTEST_SKIP() << "needs root for another user";
    t.write("theirs", "x");
    t.write("shared", "x");
    // In Qt's flags the four hex digits stand for owner, user, group and others, so 0x6644 is mode
    // 0644. The directory is opened to all so that the other user can reach the files in it.
    QFile::setPermissions(t.path(), QFileDevice::Permissions(0x7777));
    QFile::setPermissions(t.path("theirs"), QFileDevice::Permissions(0x6644));
    QFile::setPermissions(t.path("shared"), QFileDevice::Permissions(0x6666));
    // Clearing the extra groups matters: a group kept from root could give the child rights that
    // come from neither its user nor its group id.
    const ChildRun run =
        rerunthistest({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
                      "maywrite", {t.path()});
    EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
}

TEST(FileOps, LinkTargetFollowsLinksFromTheirOwnDirectory) {
    TempDir t;
    t.write("real/DOC.INI", "x");
    t.mkdir("fold");
    // A relative target counts from the link's own directory: "../real" seen from "fold" is the
    // "real" beside it. Taken from the working directory it would lead elsewhere.
    ASSERT_TRUE(QFile::link("../real/DOC.INI", t.path("fold/DOC.INI"))); // relative
    ASSERT_TRUE(QFile::link(t.path("fold/DOC.INI"), t.path("chain")));   // absolute, to a link
    ASSERT_TRUE(QFile::link("loop2", t.path("loop1")));
    ASSERT_TRUE(QFile::link("loop1", t.path("loop2")));
    EXPECT_EQ(fileops().linktarget(t.path("real/DOC.INI")), t.path("real/DOC.INI"));
    // Two links have to be followed: "chain" to "fold/DOC.INI" and that to "real/DOC.INI".
    // Canonical paths are compared because a result that still contains "fold/../real" names the
    // same file.
    EXPECT_EQ(QFileInfo(fileops().linktarget(t.path("chain"))).canonicalFilePath(),
              QFileInfo(t.path("real/DOC.INI")).canonicalFilePath());
    // A path with nothing there comes back unchanged instead of as an error, which suits a caller
    // about to create the file.
    EXPECT_EQ(fileops().linktarget(t.path("missing")), t.path("missing"));
    // The two links point at each other, so following them must end in an error and not go on for
    // ever.
    EXPECT_NE(errorcode([&] { fileops().linktarget(t.path("loop1")); }), 0);
}

TEST(WriteAtomic, WritesWhereALinkPointsAndKeepsTheLink) {
    TempDir t;
    t.write("real/DOC.INI", "old");
    t.mkdir("fold");
    ASSERT_TRUE(QFile::link("../real/DOC.INI", t.path("fold/DOC.INI")));
    ASSERT_TRUE(QFile::link("../real/NEW.INI", t.path("fold/NEW.INI"))); // dangling
    writeatomic(t.path("fold/DOC.INI"), "new");
    // Through a dangling link the file is created where the link points, and the link stays a
    // link.
    writeatomic(t.path("fold/NEW.INI"), "made");
    EXPECT_TRUE(QFileInfo(t.path("fold/DOC.INI")).isSymLink());
    EXPECT_TRUE(QFileInfo(t.path("fold/NEW.INI")).isSymLink());
    EXPECT_EQ(t.read("real/DOC.INI"), "new");
    EXPECT_EQ(t.read("real/NEW.INI"), "made");
    // Both directories are listed, so a temporary left beside the link or beside the real file
    // would show.
    EXPECT_EQ(t.entries("real"), QStringList({"DOC.INI", "NEW.INI"}));
    EXPECT_EQ(t.entries("fold"), QStringList({"DOC.INI", "NEW.INI"}));
}

TEST(WriteAtomic, RefusesATargetThatIsNoRegularFile) {
    TempDir t;
    makefifo(t.path("fifo"));
    t.mkdir("dir/");
    // A rename would put a regular file in the place of a FIFO without complaint, so the kind of
    // the target has to be checked first.
    for (const char* name : {"fifo", "dir"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorcode([&] { writeatomic(t.path(name), "x"); }), 5);
    }
    EXPECT_TRUE(isfifo(t.path("fifo")));
    EXPECT_EQ(t.entries(), QStringList({"dir", "fifo"}));
}

TEST(Temporaries, AreRecognisedInTheirNewAndOldForms) {
    // Takes a name straight from temporaryname(), so the maker and the recogniser cannot drift
    // apart unnoticed.
    const QString made = namepart(temporaryname("/cab/fold/DOC.INI"));
    // Accepted are a dot, a file name and ".tmp-", followed by 16 lowercase hex digits, by two
    // numbers, or by 8 hex digits, a number and 16 hex digits. An empty part, capital hex digits,
    // a missing leading dot or a missing file name rules a name out, so that a user's own file is
    // not taken for a temporary.
    const std::pair<QString, bool> cases[] = {
        {made, true},
        {".DOC.INI.tmp-0123456789abcdef", true},
        {".FOLDER.INI.tmp-4711-12", true}, // an older version's
        {".treelook.dat.tmp-1-1", true},
        {"DOC.INI", false},
        {".DOC.INI", false},
        {"DOC.INI.tmp-4711-12", false}, // not hidden: a user's file
        {".DOC.INI.tmp-0123", false},   // too short
        {".DOC.INI.tmp-0123456789ABCDEF", false},
        {".DOC.INI.tmp-4711-", false},
        {".tmp-4711-12", false},
        {".DOC.INI.tmp-0a1b2c3d-4711-0123456789abcdef", true},
        {".DOC.INI.tmp-0a1b2c3d--0123456789abcdef", false},
        {".DOC.INI.tmp-0A1B2C3D-4711-0123456789abcdef", false},
    };
    for (const auto& [name, ours] : cases)
        EXPECT_EQ(isourtemporary(name), ours) << name.toStdString();
}

// Only what is surely left over goes: a temporary of a process of this host
// that has ended, or one unchanged for the stale limit. A fresh one may be
// another workstation's write in progress.
TEST(Temporaries, LeftoversGoOnlyUnderTheLockAndOnlyWhenSurelyLeft) {
    TempDir t;
    // Supplies a process number that surely belonged to this host and has ended. The child leaves
    // through _exit(), which runs none of the exit handlers copied from the parent.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    // Waiting also reaps the child; until then its number would still be in use by a zombie
    // process.
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    // Picks a tag that differs from this host's, whatever that is, to stand for another
    // workstation.
    const QString mine = hosttag(), other = mine == "00000000" ? "00000001" : "00000000";
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString gone = QString::number(dead);
    // These are given an old time below and go for their age alone, whichever form or host tag
    // they have.
    const QStringList aged = {".DOC.INI.tmp-0123456789abcdef", ".DOC.INI.tmp-99999-3",
                              ".treelook.dat.tmp-1-1",
                              ".DOC.INI.tmp-" + other + "-12-0123456789abcdef"};
    // Just written, and still removed: the tag says this host and the process has ended, so nobody
    // can be writing it.
    const QStringList deadones = {".DOC.INI.tmp-" + mine + "-" + gone + "-0123456789abcdef"};
    // All of these stay. The third has the ended process's number but another host's tag, and this
    // host cannot tell whether that process runs over there. The fourth belongs to this very
    // process, which is alive.
    const QStringList fresh = {".DOC.INI.tmp-fedcba9876543210", ".FOLDER.INI.tmp-4711-3",
                               ".DOC.INI.tmp-" + other + "-" + gone + "-0123456789abcdef",
                               ".DOC.INI.tmp-" + mine + "-" + self + "-0123456789abcdef"};
    // Not temporaries by their names; "notes.tmp-1-2" lacks the leading dot.
    const QStringList kept = {".hidden", "DOC.INI", "notes.tmp-1-2"};
    for (const QString& name : aged + deadones + fresh + kept)
        t.write(name, "x");
    for (const QString& name : aged)
        setmtime(t.path(name), oldstamp());
    t.mkdir(".dir.tmp-1-1"); // not a file: not ours
    QString file;
    {
        // Taking the lock is what clears the leftovers. The call also fills in the path of the
        // file to write, and the lock is given up at the end of the block, before the directory is
        // listed.
        const auto lock = lockforwrite([&] { return t.path("DOC.INI"); }, file);
        EXPECT_EQ(file, t.path("DOC.INI"));
    }
    QStringList expected = kept + fresh;
    expected << ".dir.tmp-1-1";
    expected.sort();
    EXPECT_EQ(t.entries(), expected);
}

TEST(LockDir, GivesUpAfterTheWaitServingEventsMeanwhile) {
    TempDir t;
    const auto held = fileops().lockdir(t.path()); // another open: it conflicts
    // The wait limit is shared by the whole program, so it is kept here and put back after the
    // check, or later tests would run with the short one.
    const int before = locktimeout();
    setlocktimeout(200);
    bool served = false;
    // A timer of zero fires only when events are processed, so it shows that the waiting lockdir()
    // keeps serving them.
    QTimer::singleShot(0, qApp, [&] { served = true; });
    EXPECT_EQ(errorcode([&] { fileops().lockdir(t.path()); }), 33);
    setlocktimeout(before);
    EXPECT_TRUE(served);
}

// A folder removed (here: removed and made again) while a writer waited for
// its lock: the lock is not the folder's any more, so the writer fails.
TEST(LockDir, FailsWhenTheDirectoryWentWhileWaiting) {
    // In the second round a directory of the same name exists again when the writer wakes. Finding
    // the path there is therefore not enough: it has to be the same directory that was locked.
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "made again" : "gone");
        TempDir t;
        t.mkdir("fold");
        const QString dir = t.path("fold/");
        auto held = fileops().lockdir(dir);
        // No rules are set, so calls go through to the real layer. Made after the first lock was
        // taken, it counts only the writer's call.
        ScopedFailingFileOps counting; // counts on any thread
        // Starts at a value that is not an expected result, so a writer that never stored one
        // would show.
        std::atomic<int> code{-1};
        std::thread writer([&] { code = errorcode([&] { fileops().lockdir(dir); }); });
        while (counting->calls(Op::LockDir) == 0)
            QThread::yieldCurrentThread();
        QThread::msleep(50); // let it reach the wait; the checks hold however late it gets there
        ASSERT_NO_THROW(fileops().removedir(dir)); // its lock directory first
        if (remade) t.mkdir("fold");
        // Let go only after the folder has been removed, so the writer cannot get the lock while
        // the old folder still stands.
        held.reset();
        writer.join();
        EXPECT_EQ(code, 3);
        EXPECT_EQ(t.entries(), remade ? QStringList{"fold"} : QStringList());
        if (remade) {
            // The failed writer must leave nothing of its lock in the new folder, which it never
            // held.
            EXPECT_EQ(t.entries("fold"), QStringList());
        }
    }
}
