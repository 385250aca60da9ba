// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program directory is: beside the executable, or the user's data
// directory made from the installed demo.
#include "desktop/installlayout.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

using namespace platform;
using testing_support::TempDir;

// An installed prefix: usr/bin/ for the executable, usr/share/foldarium/demo/
// with a small catalog and an empty folder.
void installed(const TempDir& t) {
    // Nothing is written into usr/bin here, so it has to be made by itself; the writes below
    // create their parent folders along the way.
    t.mkdir("usr/bin");
    t.write("usr/share/foldarium/demo/bookcase.ini", "[1]\r\nDescription=Demo\r\nPath=cab\\\r\n");
    t.write("usr/share/foldarium/demo/cab/FOLDER.INI", "[F]\r\nDescription=F\r\n");
    t.write("usr/share/foldarium/demo/cab/F/DOC.INI", "[a.txt]\r\nDescription=A\r\n");
    t.write("usr/share/foldarium/demo/cab/F/a.txt", "a");
    // An empty folder has no file to bring it along, so a copy that walked only files would lose
    // it. ChoiceOfTheProgramDirectory looks for it in the result.
    t.mkdir("usr/share/foldarium/demo/cab/Empty");
    t.write("usr/share/foldarium/demo/midi/tune.mid", "MThd");
}

// Top-level names of the demo, in the order entries() returns them. Tests compare the whole list,
// and entries() shows hidden names too, so a stray temporary file fails them. A new top-level name
// in installed() has to be added here.
const QStringList demofiles = {"bookcase.ini", "cab", "midi"};

// Every row goes through both steps: chooseprogramdir picks a directory and, if one has to be
// made, a demo to make it from; makeprogramdir then acts on that choice.
TEST(InstallLayout, ChoiceOfTheProgramDirectory) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> layout;
        QString xdg, home;   // "@" stands for the temporary directory
        QString exe, expect; // relative to it
        bool madefromdemo;
    };
    const Case cases[] = {
        {"installed, with its own catalog",
         [](const TempDir& t) {
             installed(t);
             t.write("usr/bin/bookcase.ini", "");
         },
         "@xdg", "@home", "usr/bin/", "usr/bin/", false},
        {"a catalog copied from Windows, spelled in capitals",
         [](const TempDir& t) {
             installed(t);
             t.write("usr/bin/BOOKCASE.INI", "");
         },
         "@xdg", "@home", "usr/bin/", "usr/bin/", false},
        {"a build tree or an unpacked copy without a catalog",
         [](const TempDir& t) { t.mkdir("build"); }, "@xdg", "@home", "build/", "build/", false},
        {"installed, first start", installed, "@xdg", "@home", "usr/bin/", "xdg/foldarium/", true},
        {"installed, XDG_DATA_HOME unset", installed, "", "@home", "usr/bin/",
         "home/.local/share/foldarium/", true},
        {"installed, a relative XDG_DATA_HOME is ignored", installed, "xdg", "@home", "usr/bin/",
         "home/.local/share/foldarium/", true},
    };
    for (const Case& c : cases) {
        TempDir t;
        c.layout(t);
        // Only a leading "@" is replaced: "@xdg" becomes the absolute path of xdg in the temporary
        // directory, while "" and "xdg" pass as they are. That is how the unset and the relative
        // XDG_DATA_HOME reach chooseprogramdir.
        auto at = [&](const QString& v) { return v.startsWith('@') ? t.path(v.mid(1)) : v; };
        const ProgramDirChoice choice = chooseprogramdir(t.path(c.exe), at(c.xdg), at(c.home));
        EXPECT_EQ(choice.dir, t.path(c.expect)) << c.what;
        // A non-empty demo is what marks a choice whose directory has still to be made.
        EXPECT_EQ(!choice.demo.isEmpty(), c.madefromdemo) << c.what;
        // Called for the rows without a demo as well, where it must succeed and create nothing
        // under xdg.
        makeprogramdir(choice);
        if (c.madefromdemo) {
            EXPECT_EQ(t.entries(c.expect), demofiles) << c.what;
            EXPECT_EQ(t.read(c.expect + "cab/F/a.txt"), "a") << c.what;
            EXPECT_TRUE(QFileInfo(t.path(c.expect + "cab/Empty")).isDir()) << c.what;
        }
        // Counts only for rows that stay beside the executable: there xdg must not have appeared.
        // With madefromdemo set the condition is false whatever exists.
        EXPECT_FALSE(t.exists("xdg") && !c.madefromdemo) << c.what;
    }
}

TEST(InstallLayout, AnExistingUserDirectoryIsNeverOverwritten) {
    TempDir t;
    installed(t);
    t.write("xdg/foldarium/bookcase.ini", "mine");
    t.write("xdg/foldarium/note.txt", "kept");
    // The bookcase.ini already in xdg/foldarium makes the choice come back without a demo. The
    // executable's directory is given without its final slash here and with one in the table
    // above; both forms have to work.
    const ProgramDirChoice choice = chooseprogramdir(t.path("usr/bin"), t.path("xdg"), {});
    EXPECT_EQ(choice.dir, t.path("xdg/foldarium/"));
    EXPECT_TRUE(choice.demo.isEmpty());
    makeprogramdir(choice);
    // Even when the demo is asked for (a second start racing the first).
    makeprogramdir({choice.dir, t.path("usr/share/foldarium/demo/")});
    // The full listing shows that the demo was not merged in either: cab and midi would appear
    // beside the user's two files.
    EXPECT_EQ(t.entries("xdg/foldarium"), QStringList({"bookcase.ini", "note.txt"}));
    EXPECT_EQ(t.read("xdg/foldarium/bookcase.ini"), "mine");
}

TEST(InstallLayout, NoDataDirectoryIsAClearError) {
    TempDir t;
    installed(t);
    try {
        // With neither a data directory nor a home there is nothing to build the user's path from,
        // so the choice itself throws, before makeprogramdir is reached.
        chooseprogramdir(t.path("usr/bin"), {}, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("XDG_DATA_HOME")) << e.what();
    }
}

TEST(InstallLayout, AFailedFirstStartLeavesNothingAndNamesTheDirectory) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        FailingFileOps::Op op;
        QString because;
    };
    const Case cases[] = {
        {"a file cannot be copied", [](const TempDir&) {}, FailingFileOps::Op::CopyNoReplace,
         "Access denied"},
        {"the directory cannot be made", [](const TempDir&) {}, FailingFileOps::Op::MakeDir,
         "Access denied"},
        {"the copy cannot be put in place", [](const TempDir&) {},
         FailingFileOps::Op::RenameNoReplace, "Access denied"},
        {"a file stands where the directory goes",
         [](const TempDir& t) { t.write("xdg/foldarium", "file"); }, FailingFileOps::Op::Stat,
         "це не каталог"},
        {"the installed demo is gone",
         [](const TempDir& t) { QDir(t.path("usr/share/foldarium/demo")).removeRecursively(); },
         FailingFileOps::Op::Stat, "демонстраційного"},
    };
    for (const Case& c : cases) {
        TempDir t;
        installed(t);
        t.mkdir("xdg");
        c.prepare(t);
        // Chosen after prepare, so the row with the demo removed must still settle on
        // xdg/foldarium/ and fail only in makeprogramdir. Chosen before the failing operations are
        // set up, so the injected error hits the making alone.
        const ProgramDirChoice choice = chooseprogramdir(t.path("usr/bin"), t.path("xdg"), {});
        // Taken after prepare, so a file planted at xdg/foldarium counts as there before and must
        // survive.
        const QStringList before = t.entries("xdg");
        // Declared after the TempDir and therefore destroyed before it: the temporary directory is
        // cleaned up once the injection is over.
        ScopedFailingFileOps failing;
        // Stat never fails here: it stands for "nothing injected".
        if (c.op != FailingFileOps::Op::Stat) failing->fail(c.op, EACCES);
        try {
            makeprogramdir(choice);
            // ADD_FAILURE rather than FAIL, which would return from the test and skip the
            // remaining rows.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            // The message has to name the final directory, even when the step that failed was
            // working on a temporary copy.
            EXPECT_TRUE(e.message().contains(t.path("xdg/foldarium/"))) << c.what << e.what();
            EXPECT_TRUE(e.message().contains(c.because)) << c.what << e.what();
        }
        EXPECT_EQ(t.entries("xdg"), before) << c.what;
    }
}

// Two first starts at the same moment, with none of XDG_DATA_HOME there yet:
// both succeed, with one catalog and nothing hidden left beside it.
TEST(InstallLayout, FirstStartsAtTheSameMomentBothSucceed) {
    // One round could pass by lucky timing, so the race is run 40 times, each in a fresh directory
    // where data does not exist yet.
    for (int round = 0; round < 40; ++round) {
        TempDir t;
        installed(t);
        // Chosen once, before the threads start, so both carry the same demo and both try to make
        // the directory. They only read it.
        const ProgramDirChoice choice =
            chooseprogramdir(t.path("usr/bin"), t.path("data/local/share"), {});
        // Holds each thread until the other has arrived, so the two calls overlap as closely as
        // possible. A latch cannot be reset, hence a new one each round.
        std::latch go(2);
        QString errors[2];
        auto start = [&](int i) {
            go.arrive_and_wait();
            // An exception leaving a thread function would end the whole program, so the message
            // is kept in the thread's own slot and read after the joins.
            try {
                makeprogramdir(choice);
            } catch (const Error& e) {
                errors[i] = e.message();
            }
        };
        std::thread first(start, 0), second(start, 1);
        first.join();
        second.join();
        ASSERT_EQ(errors[0], QString()) << "round " << round;
        ASSERT_EQ(errors[1], QString()) << "round " << round;
        ASSERT_EQ(t.entries("data/local/share"), QStringList{"foldarium"}) << "round " << round;
        ASSERT_EQ(t.entries("data/local/share/foldarium"), demofiles) << "round " << round;
    }
}

// What a killed first start left: a hidden copy that only a start that has
// the directory's lock removes; what is not such a copy of ours stays.
TEST(InstallLayout, AKilledFirstStartsCopyIsRemovedByTheNextStart) {
    const QString copy = ".foldarium.tmp-0123456789abcdef";
    const QStringList others = {".foldarium.tmp-0123456789abcdee", ".foldarium.tmp-linked",
                                ".other.tmp-0123456789abcdef", "keep"};
    auto leftovers = [&](const TempDir& t) {
        t.write("xdg/" + copy + "/bookcase.ini", "half");
        // Nested folders, so removing the copy has to go down the tree.
        t.mkdir("xdg/" + copy + "/cab/F");
        t.write("xdg/.other.tmp-0123456789abcdef/a", "another program's");
        t.write("xdg/keep/a", "the user's");
        t.write("xdg/.foldarium.tmp-0123456789abcdee", "a file of that name");
        // A link of such a name, to a directory of the user's: neither goes.
        QFile::link(t.path("xdg/keep"), t.path("xdg/.foldarium.tmp-0123456789abcdef0"));
    };
    {
        TempDir t;
        installed(t);
        leftovers(t);
        // No foldarium directory exists yet, so this start makes one from the demo and clears the
        // old copy on the way.
        makeprogramdir(chooseprogramdir(t.path("usr/bin"), t.path("xdg"), {}));
        EXPECT_EQ(
            t.entries("xdg"),
            QStringList({".foldarium.tmp-0123456789abcdee", ".foldarium.tmp-0123456789abcdef0",
                         ".other.tmp-0123456789abcdef", "foldarium", "keep"}));
        EXPECT_EQ(t.entries("xdg/foldarium"), demofiles);
        // Would be gone if the removal had followed the link into keep.
        EXPECT_EQ(t.read("xdg/keep/a"), "the user's");
    }
    {
        // The catalog is there already (another start finished it).
        TempDir t;
        installed(t);
        leftovers(t);
        t.write("xdg/foldarium/bookcase.ini", "mine");
        const QString dir = t.path("xdg/foldarium/");
        // While another start holds the lock, its copy may be in use: it stays.
        setlocktimeout(50);
        {
            // The lock is on the parent, xdg, where the copies lie, and lasts until the end of
            // this block.
            const auto other = fileops().lockdir(t.path("xdg"));
            // The call must give up after the short timeout and return normally, since an
            // exception would end the program from this thread.
            std::thread([&] { removeabandonedcopies(dir); }).join();
            EXPECT_TRUE(t.exists("xdg/" + copy));
        }
        setlocktimeout(5000);
        // The lock is free again, so the same call now removes the copy.
        removeabandonedcopies(dir);
        EXPECT_FALSE(t.exists("xdg/" + copy));
        EXPECT_EQ(t.read("xdg/foldarium/bookcase.ini"), "mine");
        EXPECT_EQ(t.read("xdg/keep/a"), "the user's");
        EXPECT_TRUE(t.exists("xdg/.foldarium.tmp-0123456789abcdee"));
    }
}

TEST(InstallLayout, ALinkToNothingWhereTheDirectoryGoesIsNamedForWhatItIs) {
    const struct {
        const char* what;
        std::function<void(const TempDir&)> link;
        QString says;
    } cases[] = {
        {"a link to a missing directory",
         [](const TempDir& t) { QFile::link(t.path("xdg/gone"), t.path("xdg/foldarium")); },
         "символьне посилання на @xdg/gone, якого немає"},
        {"a link to a link to a missing directory",
         [](const TempDir& t) {
             // The message must name the end of the chain, xdg/gone, and not the link in between.
             QFile::link(t.path("xdg/gone"), t.path("xdg/between"));
             QFile::link(t.path("xdg/between"), t.path("xdg/foldarium"));
         },
         "символьне посилання на @xdg/gone, якого немає"},
        {"a link to itself",
         [](const TempDir& t) { QFile::link(t.path("xdg/foldarium"), t.path("xdg/foldarium")); },
         "по колу"},
        {"two links in a loop",
         [](const TempDir& t) {
             QFile::link(t.path("xdg/other"), t.path("xdg/foldarium"));
             QFile::link(t.path("xdg/foldarium"), t.path("xdg/other"));
         },
         "по колу"},
    };
    for (const auto& c : cases) {
        TempDir t;
        installed(t);
        t.mkdir("xdg");
        c.link(t);
        const QStringList before = t.entries("xdg");
        // The choice does not throw on a broken link; the error is expected from makeprogramdir.
        const ProgramDirChoice choice = chooseprogramdir(t.path("usr/bin"), t.path("xdg"), {});
        try {
            makeprogramdir(choice);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(t.path("xdg/foldarium/"))) << c.what << e.what();
            // "@xdg/gone" becomes the full path of xdg/gone, as path({}) gives the temporary
            // directory with its final slash. The loop rows have no "@" and stay as they are.
            EXPECT_TRUE(e.message().contains(QString(c.says).replace("@", t.path({}))))
                << c.what << e.what();
        }
        // The link is left in place, and its missing target is not created: "gone" would show in
        // the listing.
        EXPECT_EQ(t.entries("xdg"), before) << c.what;
    }
}

TEST(InstallLayout, AHelperProgramIsBesideTheExecutableOrWhereThePackagePutsIt) {
    TempDir t;
    installed(t);
    const QString bin = t.path("usr/bin");
    // Neither there: the place beside, so the failure to start it names it.
    EXPECT_EQ(helperprogram(bin, "foldarium-extract"), bin + "/foldarium-extract");
    t.write("usr/libexec/foldarium/foldarium-extract", "#!");
    EXPECT_EQ(helperprogram(bin, "foldarium-extract"),
              t.path("usr/libexec/foldarium/foldarium-extract"));
    // A build tree or portable copy: the one beside wins.
    t.write("usr/bin/foldarium-extract", "#!");
    // The copy under libexec is still there, so this checks precedence. The extra slash on bin
    // must not be doubled in the result.
    EXPECT_EQ(helperprogram(bin + "/", "foldarium-extract"), bin + "/foldarium-extract");
}

TEST(InstallLayout, TestsAndBuildTreesKeepTheDirectoryBesideTheExecutable) {
    // Clears any directory set earlier in this process, so that settleprogramdir has to work it
    // out.
    setprogramdir({});
    const QString exe = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() + "/";
    EXPECT_EQ(settleprogramdir(), exe);
    // settleprogramdir also stores what it returns, for later programdir() calls.
    EXPECT_EQ(programdir(), exe);
    // The setting outlives the test, so it is cleared again for those that follow.
    setprogramdir({});
}

} // namespace
