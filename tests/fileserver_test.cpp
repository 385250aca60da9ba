// SPDX-License-Identifier: GPL-3.0-or-later
// What the file layer does where a file server's mount lacks what a local
// disk has: each fallback run here through the failing layer, which makes
// the real services lack the feature.
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/fileops_posix.h"
#include "storage/fileserver_posix.h"
#include "storage/inifile.h"
#include "support/failingfileops.h"
#include "support/outcome.h"
#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::errorcode;
using testing_support::TempDir;
using Op = FailingFileOps::Op;

namespace {

// Runs `action` on another thread after `ms` milliseconds.
class Later {
  public:
    Later(int ms, std::function<void()> action)
        : m_thread(QThread::create([ms, action = std::move(action)] {
              QThread::msleep(ms);
              action();
          })) {
        m_thread->start();
    }
    ~Later() {
        m_thread->wait();
        delete m_thread;
    }

  private:
    QThread* m_thread;
};

} // namespace

// Without unnamed files the copy goes to a hidden temporary, then to its
// name by the no-replace step: the same result, an existing target kept.
TEST(FileServer, CopyWithoutUnnamedFilesOrAtomicRename) {
    const unsigned kinds[] = {
        posix::LacksTmpFile, posix::LacksTmpFile | posix::LacksRenameNoReplace,
        posix::LacksTmpFile | posix::LacksRenameNoReplace | posix::LacksHardLinks};
    for (const unsigned lacking : kinds) {
        SCOPED_TRACE(lacking);
        TempDir t;
        t.write("a.doc", "contents");
        QFile::setPermissions(t.path("a.doc"), QFile::ReadOwner | QFile::ReadGroup);
        t.write("taken.doc", "other");
        ScopedFailingFileOps ops;
        ops->lack(lacking);
        fileops().copynoreplace(t.path("a.doc"), t.path("b.doc"));
        EXPECT_EQ(t.read("b.doc"), "contents");
        EXPECT_EQ(QFileInfo(t.path("b.doc")).permissions(),
                  QFileInfo(t.path("a.doc")).permissions());
        EXPECT_EQ(QFileInfo(t.path("b.doc")).lastModified(),
                  QFileInfo(t.path("a.doc")).lastModified());
        EXPECT_EQ(errorcode([&] { fileops().copynoreplace(t.path("a.doc"), t.path("taken.doc")); }),
                  183);
        EXPECT_EQ(t.read("taken.doc"), "other");
        EXPECT_EQ(t.entries(), QStringList({"a.doc", "b.doc", "taken.doc"})); // no temporary left
    }
}

// The no-replace rename by link and unlink, and by a check and a rename
// where there are no hard links either: files and directories move, an
// existing target is never replaced.
TEST(FileServer, NoReplaceRenameFallbacks) {
    for (const unsigned lacking : {unsigned(posix::LacksRenameNoReplace),
                                   posix::LacksRenameNoReplace | posix::LacksHardLinks}) {
        SCOPED_TRACE(lacking);
        TempDir t;
        t.write("a", "1");
        t.write("b", "2");
        t.mkdir("d");
        ScopedFailingFileOps ops;
        ops->lack(lacking);
        EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("a"), t.path("b")); }), 183);
        EXPECT_EQ(t.read("a"), "1");
        EXPECT_EQ(t.read("b"), "2");
        fileops().renamenoreplace(t.path("a"), t.path("c"));
        fileops().renamenoreplace(t.path("d"), t.path("e"));
        EXPECT_EQ(t.entries(), QStringList({"b", "c", "e"}));
        EXPECT_EQ(t.read("c"), "1");
    }
}

// A lost exclusive create answered with EPERM, as sshfs does: read as
// "exists" once a look finds the name taken.
TEST(FileServer, ALostExclusiveCreateAnsweredEpermIsExists) {
    TempDir t;
    t.write("a", "1");
    ScopedFailingFileOps ops;
    ops->lack(posix::LacksExclusiveError);
    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("a"), "2"); }), 183);
    EXPECT_EQ(t.read("a"), "1");
    EXPECT_EQ(errorcode([&] { fileops().writenew(t.path("b"), "3"); }), 0);
    // An atomic write still finds a free temporary name and replaces.
    writelocked(t.path("a"), "4");
    EXPECT_EQ(t.read("a"), "4");
}

// A file another workstation holds open: the step is tried again for a
// while and succeeds once it is closed, or fails with nothing changed.
TEST(FileServer, AFileOpenElsewhereIsTriedAgainThenRefused) {
    TempDir t;
    t.write("a.doc", "1");
    t.write("b.doc", "2");
    const int before = posix::busytimeout();
    ScopedFailingFileOps ops;
    ops->openelsewhere("a.doc", 3); // closed after three tries
    fileops().renamenoreplace(t.path("a.doc"), t.path("c.doc"));
    EXPECT_EQ(t.entries(), QStringList({"b.doc", "c.doc"}));

    posix::setbusytimeout(100);
    ops->openelsewhere("b.doc", 1000000); // never closed
    const int code = errorcode([&] { fileops().removefile(t.path("b.doc")); });
    EXPECT_NE(code, 0);
    EXPECT_EQ(errorcode([&] { fileops().renamenoreplace(t.path("b.doc"), t.path("d.doc")); }),
              code);
    EXPECT_EQ(errorcode([&] { fileops().renamereplace(t.path("c.doc"), t.path("b.doc")); }), code);
    EXPECT_EQ(t.entries(), QStringList({"b.doc", "c.doc"}));
    EXPECT_EQ(t.read("b.doc"), "2");
    posix::setbusytimeout(before);
    ops->clear();
    fileops().removefile(t.path("b.doc"));
    EXPECT_EQ(t.entries(), QStringList({"c.doc"}));
}

// Seen by another client of a file server, a file being replaced may be
// missing for a moment: a lock-free read of a file known to be there asks
// again before taking it as missing; one never seen is not waited for.
TEST(FileServer, AKnownFileMissingForAMomentIsReadOnceBack) {
    TempDir t;
    ScopedFailingFileOps ops;
    ops->lack(posix::LacksOneStepReplace);
    {
        t.write("aside", "back");
        Later back(30, [&] { QFile::rename(t.path("aside"), t.path("DOC.INI")); });
        EXPECT_EQ(readsettled(t.path("DOC.INI"), true), QByteArray("back"));
    }
    EXPECT_EQ(readsettled(t.path("NONE.INI"), false), std::nullopt);
    EXPECT_EQ(readsettled(t.path("NONE.INI"), true),
              std::nullopt); // gone for good: after the retries
    EXPECT_EQ(statsettled(t.path("missing/DOC.INI"), true), std::nullopt); // no directory: at once
    ASSERT_TRUE(QFile::remove(t.path("DOC.INI")));
    Later back(30, [&] { t.write("DOC.INI", "again"); });
    EXPECT_TRUE(statsettled(t.path("DOC.INI"), true).has_value());
}

// A write on a file server never starts a catalog file from empty because
// it was missing for a moment: it is looked for again under the lock.
TEST(FileServer, AWriteNeverStartsAFileMissingForAMomentFromEmpty) {
    TempDir t;
    t.write("DOC.INI", "[old]\r\nk=1\r\n");
    TIniFile ini(t.path("DOC.INI"));
    ScopedFailingFileOps ops;
    ops->lack(posix::LacksOneStepReplace);
    ASSERT_TRUE(QFile::rename(t.path("DOC.INI"), t.path("aside")));
    {
        Later back(30, [&] { QFile::rename(t.path("aside"), t.path("DOC.INI")); });
        ini.WriteString("new", "k", "2");
    }
    EXPECT_EQ(t.read("DOC.INI"), "[old]\r\nk=1\r\n[new]\r\nk=2\r\n");
}

// Whether sshfs answers each look-up from the server, by its command line.
TEST(Mounts, SshfsAsksTheServerOnlyWithItsCacheOff) {
    struct Case {
        QStringList arguments;
        bool asks;
    };
    const Case cases[] = {
        {{"sshfs", "u@h:/srv", "/mnt/x"}, false},
        {{"sshfs", "-o", "reconnect,dir_cache=no", "u@h:/srv", "/mnt/x"}, true},
        {{"sshfs", "u@h:/srv", "/mnt/x", "-odir_cache=no"}, true},
        {{"sshfs", "u@h:/srv", "/mnt/x", "-o", "cache=no"}, true},
        {{"sshfs", "u@h:/srv", "/mnt/x", "-o", "dir_cache=yes"}, false},
        {{"sshfs", "u@h:/dir_cache=no", "/mnt/x"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(posix::sshfsasksserver(c.arguments), c.asks)
            << c.arguments.join(' ').toStdString();
}

// A local directory: its mount is found, and nothing refuses writing there.
TEST(Mounts, ALocalDirectoryIsFoundAndSafe) {
    TempDir t;
    const auto mount = posix::mountof(t.path());
    ASSERT_TRUE(mount.has_value());
    EXPECT_TRUE(QFileInfo(t.path()).canonicalFilePath().startsWith(
        QFileInfo(mount->point).canonicalFilePath()));
    EXPECT_FALSE(mount->type.isEmpty());
    EXPECT_FALSE(posix::unsafemount(t.path()).has_value());
    EXPECT_FALSE(posix::mountof(t.path("missing")).has_value());
}
