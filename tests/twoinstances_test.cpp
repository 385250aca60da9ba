// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Two instances on one catalog, the cases that once lost or mislabelled a
// document: a move from an out-of-date tree, an undo after another writer,
// and an undo after an outside program moved the file.
#include "catalog/codename.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "support/child.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/interleavingfileops.h"
#include "support/outcome.h"
#include "support/twoinstances.h"

#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace testing_support;
using Op = platform::InterleavingFileOps::Op;
using When = platform::InterleavingFileOps::When;

QString changed(const QString& description) {
    return description + "\r" + operations::documentchanged;
}

// One instance moves «Звіт X» away and «Звіт Y» in under the same name; the
// other, whose tree still shows A/r.txt as «Звіт X», moves it on. It is told
// the document changed, and Y keeps its bytes, its place and its description.
TEST(TwoInstances, AMoveFromAnOutOfDateTreeIsRefused) {
    Catalog k;
    EXPECT_EQ(answer([&] { return operations::movedocument(k.x(), "Звіт X #1", k.f("C")); }),
              "done");
    EXPECT_EQ(answer([&] {
                  return operations::movedocument({k.f("B"), "r.txt"}, "Звіт Y #2", k.f("A"));
              }),
              "done");
    const FileTree before = filetree(k.dir.path());
    EXPECT_EQ(answer([&] {
                  return operations::movedocument(k.x(), "Звіт X #1", k.f("D"));
              }).toStdString(),
              changed("Звіт X #1").toStdString());
    EXPECT_EQ(filetree(k.dir.path()), before);
    EXPECT_EQ(k.dir.readtext("c/A/DOC.INI"), "[r.txt]\r\nDescription=Звіт Y #2\r\n");
    EXPECT_EQ(k.dir.read("c/A/r.txt"), "document #2");
    EXPECT_EQ(k.dir.read("c/C/r.txt"), "document #1");
    EXPECT_EQ(faults(k).toStdString(), "");
}

// A move whose rename fails is taken back while another instance waits to
// write the same DOC.INI: the old bytes go back before that write lands, so
// the document keeps its section and the other write is kept too.
TEST(TwoInstances, AnUndoComesBeforeTheOtherInstancesWrite) {
    Catalog k;
    QString theirs;
    QString ours;
    {
        platform::ScopedFailingFileOps failing;
        failing->fail(platform::FailingFileOps::Op::RenameNoReplace, EACCES, "r.txt");
        platform::ScopedInterleavingFileOps layer;
        layer->before(
            Op::RenameNoReplace, 1,
            [&] {
                theirs = answer(
                    [&] { return operations::createdocument(k.f("A"), k.templ(), "Бланк", m2); });
            },
            When::Waiting);
        ours = answer([&] { return operations::movedocument(k.x(), "Звіт X #1", k.f("D")); });
        layer->finish();
        EXPECT_TRUE(layer->fired());
        EXPECT_TRUE(layer->otherwaited());
    }
    EXPECT_EQ(ours, "ПОМИЛКА ПЕРЕМІЩЕННЯ");
    EXPECT_EQ(theirs, "done");
    const QString created = catalog::generatedname(m2) + ".txt";
    EXPECT_EQ(k.dir.readtext("c/A/DOC.INI"), "[r.txt]\r\nDescription=Звіт X #1\r\n[" + created +
                                                 "]\r\nDescription=Бланк від " +
                                                 platform::datetimetext(m2) + "\r\n");
    EXPECT_EQ(k.dir.read("c/A/" + created), "template");
    EXPECT_EQ(k.dir.read("c/A/r.txt"), "document #1");
    EXPECT_FALSE(k.dir.exists("c/D/r.txt"));
}

// A program that takes no lock (a file manager) moves the file away just
// before the operation's own rename: the operation fails, and its undo does
// not put back a section naming the file that is gone.
TEST(TwoInstances, AnUndoPutsBackNoSectionForAFileNoLongerThere) {
    struct Case {
        const char* what;
        std::function<QString(const Catalog&)> operation;
        QString told;
    };
    const std::vector<Case> cases = {
        {"move",
         [](const Catalog& k) {
             return answer([&] { return operations::movedocument(k.x(), "Звіт X #1", k.f("D")); });
         },
         "ПОМИЛКА ПЕРЕМІЩЕННЯ"},
        {"rename",
         [](const Catalog& k) {
             return answer(
                 [&] { return operations::renamedocument(k.x(), "Звіт X #1", "Нова #1", m1); });
         },
         "ПОМИЛКА ЗМІНИ НАЗВИ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Catalog k;
        QString ours;
        {
            platform::ScopedInterleavingFileOps layer;
            layer->before(
                Op::RenameNoReplace, 1,
                [&] { ASSERT_TRUE(QFile::rename(k.dir.path("c/A/r.txt"), k.dir.path("c/r.txt"))); },
                When::Stale);
            ours = c.operation(k);
            EXPECT_TRUE(layer->fired());
        }
        EXPECT_EQ(ours, c.told);
        EXPECT_EQ(k.dir.readtext("c/A/DOC.INI"), "") << "no section for the file that went";
        EXPECT_EQ(k.dir.read("c/r.txt"), "document #1");
        EXPECT_EQ(faults(k).toStdString(), "");
    }
}

// Two processes: one moves «Звіт X» between folders A and C as fast as it
// can, the other registers the arrivals of both folders meanwhile. Every
// registration decides under the folder's lock, so it never writes a
// section for a file that has just gone, nor one beside the section the move
// writes for it.
TEST(TwoInstances, RegistrationAndMovesAtOnceLeaveNoWrongSection) {
    constexpr int moves = 150;
    if (childrole() == "mover") {
        const QString c = childvalue(0);
        const QString a = c + "A/", other = c + "C/";
        for (int i = 0; i < moves; ++i) {
            const bool there = i % 2 == 0;
            const operations::Outcome done = operations::movedocument(
                {there ? a : other, "r.txt"}, "Звіт X #1", there ? other : a);
            if (!done.done()) {
                std::printf("move %d refused: %s\n", i, qPrintable(done.refusal));
                std::exit(1);
            }
        }
        std::exit(0);
    }
    Catalog k;
    std::atomic<bool> ended = false;
    ChildRun mover;
    std::thread other([&] {
        mover = rerunthistest({}, "mover", {k.c()});
        ended = true;
    });
    int passes = 0;
    QString failed;
    while (!ended) {
        for (const char* folder : {"A", "C"}) {
            try {
                operations::registerarrivals(k.f(folder));
            } catch (const platform::Error& e) {
                failed = e.message();
            }
        }
        ++passes;
    }
    other.join();
    EXPECT_EQ(mover.exitcode, 0) << mover.output.toStdString();
    EXPECT_GT(passes, 1);
    EXPECT_EQ(failed.toStdString(), "");
    // Registered as an arrival by no pass: every section is the move's own.
    EXPECT_FALSE(k.dir.readtext("c/A/DOC.INI").contains("НОВИЙ ДОКУМЕНТ"));
    EXPECT_FALSE(k.dir.readtext("c/C/DOC.INI").contains("НОВИЙ ДОКУМЕНТ"));
    EXPECT_EQ(faults(k).toStdString(), "");
}

} // namespace
