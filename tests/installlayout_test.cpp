// Where the program directory is: beside the executable, or the user's data
// directory made from the installed demo.
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/installlayout.h"
#include "platform/paths.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace platform;
using testing_support::TempDir;

// An installed prefix: usr/bin/ for the executable, usr/share/foldarium/demo/
// with a small catalog and an empty folder.
void installed(const TempDir& t) {
    t.mkdir("usr/bin");
    t.write("usr/share/foldarium/demo/bookcase.ini", "[1]\r\nDescription=Demo\r\nPath=cab\\\r\n");
    t.write("usr/share/foldarium/demo/cab/FOLDER.INI", "[F]\r\nDescription=F\r\n");
    t.write("usr/share/foldarium/demo/cab/F/DOC.INI", "[a.txt]\r\nDescription=A\r\n");
    t.write("usr/share/foldarium/demo/cab/F/a.txt", "a");
    t.mkdir("usr/share/foldarium/demo/cab/Empty");
    t.write("usr/share/foldarium/demo/midi/tune.mid", "MThd");
}

const QStringList demofiles = {"bookcase.ini", "cab", "midi"};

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
        auto at = [&](const QString& v) { return v.startsWith('@') ? t.path(v.mid(1)) : v; };
        const ProgramDirChoice choice = chooseprogramdir(t.path(c.exe), at(c.xdg), at(c.home));
        EXPECT_EQ(choice.dir, t.path(c.expect)) << c.what;
        EXPECT_EQ(!choice.demo.isEmpty(), c.madefromdemo) << c.what;
        makeprogramdir(choice);
        if (c.madefromdemo) {
            EXPECT_EQ(t.entries(c.expect), demofiles) << c.what;
            EXPECT_EQ(t.read(c.expect + "cab/F/a.txt"), "a") << c.what;
            EXPECT_TRUE(QFileInfo(t.path(c.expect + "cab/Empty")).isDir()) << c.what;
        }
        EXPECT_FALSE(t.exists("xdg") && !c.madefromdemo) << c.what;
    }
}

TEST(InstallLayout, AnExistingUserDirectoryIsNeverOverwritten) {
    TempDir t;
    installed(t);
    t.write("xdg/foldarium/bookcase.ini", "mine");
    t.write("xdg/foldarium/note.txt", "kept");
    const ProgramDirChoice choice = chooseprogramdir(t.path("usr/bin"), t.path("xdg"), {});
    EXPECT_EQ(choice.dir, t.path("xdg/foldarium/"));
    EXPECT_TRUE(choice.demo.isEmpty());
    makeprogramdir(choice);
    // Even when the demo is asked for (a second start racing the first).
    makeprogramdir({choice.dir, t.path("usr/share/foldarium/demo/")});
    EXPECT_EQ(t.entries("xdg/foldarium"), QStringList({"bookcase.ini", "note.txt"}));
    EXPECT_EQ(t.read("xdg/foldarium/bookcase.ini"), "mine");
}

TEST(InstallLayout, NoDataDirectoryIsAClearError) {
    TempDir t;
    installed(t);
    try {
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
        const ProgramDirChoice choice = chooseprogramdir(t.path("usr/bin"), t.path("xdg"), {});
        const QStringList before = t.entries("xdg");
        ScopedFailingFileOps failing;
        // Stat never fails here: it stands for "nothing injected".
        if (c.op != FailingFileOps::Op::Stat) failing->fail(c.op, EACCES);
        try {
            makeprogramdir(choice);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(t.path("xdg/foldarium/"))) << c.what << e.what();
            EXPECT_TRUE(e.message().contains(c.because)) << c.what << e.what();
        }
        EXPECT_EQ(t.entries("xdg"), before) << c.what;
    }
}

TEST(InstallLayout, TestsAndBuildTreesKeepTheDirectoryBesideTheExecutable) {
    setprogramdir({});
    const QString exe = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() + "/";
    EXPECT_EQ(settleprogramdir(), exe);
    EXPECT_EQ(programdir(), exe);
    setprogramdir({});
}

} // namespace
