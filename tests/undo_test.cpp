// SPDX-License-Identifier: GPL-3.0-or-later
// Taking back a done operation: every file under the catalog as before it,
// byte for byte; refused, with nothing changed, once the catalog moved on.
#include "catalog/codename.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "storage/inifile.h"
#include "storage/trash.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/opener.h"
#include "support/outcome.h"
#include "support/tempdir.h"
#include "support/twoinstances.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace {

using namespace testing_support;
using operations::Outcome;

using Operation = std::function<Outcome(const Catalog&)>;

// The operations take a catalog as argument, so one table can run each of them on a fresh copy.
// k.x() names r.txt in folder A, the document most tests work on.
const Operation copy = [](const Catalog& k) {
    return operations::copydocument(k.x(), "Звіт X #1", k.f("D"));
};
// The move goes to C, unlike the copy, which goes to D; later steps in the tables below rely on
// where each one put the file.
const Operation move = [](const Catalog& k) {
    return operations::movedocument(k.x(), "Звіт X #1", k.f("C"));
};
// Renaming also gives the file a new name, generated from the moment m1, so its undo has to bring
// back both the description and the file name.
const Operation rename = [](const Catalog& k) {
    return operations::renamedocument(k.x(), "Звіт X #1", "Звіт X за рік #1", m1);
};
const Operation create = [](const Catalog& k) {
    return operations::createdocument(k.f("A"), k.templ(), "Бланк", m1);
};
const Operation newfolder = [](const Catalog& k) {
    return operations::newfolder(k.c(), "Нова", m1);
};
const Operation deleteE = [](const Catalog& k) { return operations::deletefolder(k.c(), "E"); };
const Operation deleteD = [](const Catalog& k) { return operations::deletefolder(k.c(), "D"); };

// Gives "done" when the undo went through, and otherwise the text of the refusal or error, so
// tests compare one string. An outcome without a record is reported apart, before the pointer is
// used.
QString undo(const Outcome& done) {
    if (!done.undo) return QStringLiteral("nothing to undo");
    return answer([&] { return operations::undo(*done.undo); });
}

class Undo : public ::testing::Test {
  public:
    void SetUp() override {
        // Descriptions of created documents contain a date, so fixed formats keep the texts
        // independent of the machine's settings.
        platform::setdateformats(QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"));
    }
    // The formats are not tied to the fixture object, so they are reset here for the tests that
    // follow.
    void TearDown() override { platform::setdateformats({}, {}); }
};

TEST_F(Undo, PutsEveryFileBackAsItWas) {
    const std::vector<std::pair<const char*, Operation>> rows = {
        {"copy", copy},
        {"move", move},
        {"rename", rename},
        {"create", create},
        {"new folder", newfolder},
        {"delete folder", deleteE},
        {"delete folder without DOC.INI", deleteD},
    };
    for (const auto& [what, operation] : rows) {
        SCOPED_TRACE(what);
        // A new catalog for each row, so a failed undo cannot spoil the rows after it.
        Catalog k;
        const FileTree before = filetree(k.dir.path());
        const Outcome done = operation(k);
        ASSERT_TRUE(done.done());
        // Guards the comparison below: if the operation had changed nothing, an undo that does
        // nothing would pass too.
        EXPECT_NE(filetree(k.dir.path()), before);
        EXPECT_EQ(undo(done), "done");
        const FileTree after = filetree(k.dir.path());
        EXPECT_EQ(after, before) << treediff(before, after).toStdString();
    }
}

// A document deleted into the trash (the tests' own, in their XDG_DATA_HOME)
// comes back out of it: the catalog and the trash both as before.
class UndoDelete : public Undo {
  public:
    void SetUp() override {
        // The base class sets the date formats and is not called by itself once this method
        // overrides it.
        Undo::SetUp();
        ASSERT_TRUE(platform::hometrash()); // made once, as the first delete makes it
        // Taken after the trash exists. Taken earlier, it would lack the directories that the
        // first delete creates, and no undo could match it again.
        trashbefore = trash();
    }
    static FileTree trash() { return filetree(platform::hometrashdir()); }
    // Deletes r.txt of folder A into the trash.
    static operations::DeleteOutcome deleted(const Catalog& k) {
        operations::DeleteOutcome done = operations::deletedocument(k.x(), "Звіт X #1");
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(done.done()) << done.refusal.toStdString();
        EXPECT_TRUE(done.trashed);
        EXPECT_FALSE(k.dir.exists("c/A/r.txt"));
        return done;
    }
    // The trash is shared by the tests of this class, so each of them has to leave it in this
    // state.
    FileTree trashbefore;
};

TEST_F(UndoDelete, BringsTheFileBackOutOfTheTrash) {
    Catalog k;
    const FileTree before = filetree(k.dir.path());
    const operations::DeleteOutcome done = deleted(k);
    // Shows that the delete did go through the trash, so the final comparison with the old state
    // means something.
    EXPECT_NE(trash(), trashbefore);
    EXPECT_EQ(undo(done), "done");
    const FileTree after = filetree(k.dir.path());
    EXPECT_EQ(after, before) << treediff(before, after).toStdString();
    EXPECT_EQ(trash(), trashbefore);
}

// Another writer's section in the same DOC.INI meanwhile: kept, and the
// deleted document's section comes back after it.
TEST_F(UndoDelete, KeepsAnotherWritersSection) {
    Catalog k;
    const operations::DeleteOutcome done = deleted(k);
    ASSERT_TRUE(operations::copydocument({k.f("C"), "s.txt"}, "Інше #3", k.f("A")).done());
    EXPECT_EQ(undo(done), "done");
    // The restored section is appended and not put at its old place, so the other writer's section
    // now comes first.
    EXPECT_EQ(k.dir.readtext("c/A/DOC.INI"),
              "[s.txt]\r\nDescription=Інше #3\r\n[r.txt]\r\nDescription=Звіт X #1\r\n");
    EXPECT_EQ(k.dir.read("c/A/r.txt"), "document #1");
    EXPECT_EQ(trash(), trashbefore);
    EXPECT_EQ(faults(k).toStdString(), "");
}

// Each step failing in turn: the file back in the trash, its section gone
// again, and the undo still possible afterwards.
TEST_F(UndoDelete, AFailingStepTakesTheUndoBack) {
    using Op = platform::FailingFileOps::Op;
    // The path part limits each failure to one file, so the undo gets through its other steps. In
    // the last row the file and its section are already back when the step fails, and both have to
    // be taken out again.
    const std::vector<std::tuple<const char*, Op, const char*>> rows = {
        {"the file out of the trash", Op::RenameNoReplace, "r.txt"},
        {"the section back", Op::WriteNew, "c/A/"},
        {"the .trashinfo removed", Op::RemoveFile, ".trashinfo"},
    };
    for (const auto& [what, op, pathpart] : rows) {
        SCOPED_TRACE(what);
        Catalog k;
        const FileTree before = filetree(k.dir.path());
        const operations::DeleteOutcome done = deleted(k);
        // The state between delete and undo. A failed undo must return to exactly this, not to the
        // state before the delete.
        const FileTree deletedtree = filetree(k.dir.path()), trashnow = trash();
        {
            // The inner scope ends the failures before the second undo, which uses the same record
            // and has to succeed.
            platform::ScopedFailingFileOps failing;
            failing->fail(op, EIO, pathpart);
            EXPECT_TRUE(undo(done).startsWith("error: "));
        }
        EXPECT_EQ(filetree(k.dir.path()), deletedtree);
        EXPECT_EQ(trash(), trashnow);
        EXPECT_EQ(undo(done), "done");
        EXPECT_EQ(filetree(k.dir.path()), before);
        EXPECT_EQ(trash(), trashbefore);
    }
}

TEST_F(UndoDelete, APermanentDeleteRecordsNothing) {
    Catalog k;
    // The document is destroyed instead of moved, so the operation succeeds but carries no record:
    // there is nothing to bring the file back from.
    const Outcome done =
        operations::deletedocument(k.x(), "Звіт X #1", operations::DeleteMode::Permanently);
    ASSERT_TRUE(done.done());
    EXPECT_FALSE(done.undo);
    EXPECT_EQ(trash(), trashbefore);
}

TEST_F(UndoDelete, RefusedWhenUnsafe) {
    using platform::TrashedFile;
    struct Row {
        const char* what;
        // Runs between the delete and its undo. An ASSERT in it ends only the callback, not the
        // test, so the test goes on to the undo.
        std::function<void(const Catalog&, const TrashedFile&)> then;
        QString told;
    };
    // A refusal is the document's description, a carriage return and the reason.
    const auto with = [](const QString& text) { return QStringLiteral("Звіт X #1\r") + text; };
    const std::vector<Row> rows = {
        {"restored from the trash by a file manager",
         [](const Catalog&, const TrashedFile& t) {
             // Moving the file back and removing its .trashinfo leaves the document in its folder
             // but unknown to the catalog. The undo finds nothing in the trash and must not touch
             // the file in the folder.
             ASSERT_TRUE(QFile::rename(t.file, t.original));
             ASSERT_TRUE(QFile::remove(t.info));
         },
         with(operations::undonotintrash)},
        {"the trash emptied",
         [](const Catalog&, const TrashedFile& t) {
             ASSERT_TRUE(QFile::remove(t.file));
             ASSERT_TRUE(QFile::remove(t.info));
         },
         with(operations::undonotintrash)},
        {"another document under its name",
         [](const Catalog& k, const TrashedFile&) {
             // Here the name is taken by a registered document with a section of its own; in the
             // next row there is just a file. Both must be refused, or a document would be
             // overwritten or described wrongly.
             ASSERT_TRUE(
                 operations::movedocument({k.f("B"), "r.txt"}, "Звіт Y #2", k.f("A")).done());
         },
         with(operations::undonametaken)},
        {"a new file of its name, not yet registered",
         [](const Catalog& k, const TrashedFile&) { k.dir.write("c/A/r.txt", "arrived"); },
         with(operations::undonametaken)},
        {"its folder deleted",
         [](const Catalog& k, const TrashedFile&) {
             ASSERT_TRUE(operations::deletefolder(k.c(), "A").done());
         },
         with(operations::undofolderchanged)},
        {"its folder's section gone",
         [](const Catalog& k, const TrashedFile&) {
             // Removes folder A's section from FOLDER.INI and leaves the directory on disk, so the
             // undo has to check the catalog's entry and not just the directory.
             platform::TIniFile(k.c() + "FOLDER.INI").Change({"A"}, {});
         },
         with(operations::undofolderchanged)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Catalog k;
        const operations::DeleteOutcome done = deleted(k);
        ASSERT_TRUE(done.trashed);
        row.then(k, *done.trashed);
        // Recorded after the interfering step, so the comparison covers the undo alone: a refusal
        // must change neither the catalog nor the trash.
        const FileTree before = filetree(k.dir.path()), trashnow = trash();
        EXPECT_EQ(undo(done).toStdString(), row.told.toStdString());
        EXPECT_EQ(filetree(k.dir.path()), before);
        EXPECT_EQ(trash(), trashnow);
        // What this row left in the trash goes, for the next one.
        QFile::remove(done.trashed->file);
        QFile::remove(done.trashed->info);
    }
}

TEST_F(Undo, AMoveAcrossFileSystemsIsCopiedBack) {
    Catalog k;
    const FileTree before = filetree(k.dir.path());
    platform::ScopedFailingFileOps failing;
    // EXDEV is what a rename between two file systems returns, so the move has to copy. The
    // failure stays in force for the rest of the test, and the way back must be a copy too.
    failing->fail(platform::FailingFileOps::Op::RenameNoReplace, EXDEV, "r.txt");
    const Outcome done = move(k);
    ASSERT_TRUE(done.done());
    EXPECT_EQ(undo(done), "done");
    EXPECT_EQ(filetree(k.dir.path()), before);
}

// Another writer's change to the same DOC.INI is not a reason to refuse: the
// copy's section goes, the other's stays.
TEST_F(Undo, KeepsAnotherWritersSection) {
    Catalog k;
    const Outcome done = copy(k);
    // The second copy writes to the DOC.INI that the first one created. The undo can therefore
    // neither remove that file nor put back its earlier state.
    ASSERT_TRUE(operations::copydocument({k.f("C"), "s.txt"}, "Інше #3", k.f("D")).done());
    EXPECT_EQ(undo(done), "done");
    EXPECT_EQ(k.dir.readtext("c/D/DOC.INI"), "[s.txt]\r\nDescription=Інше #3\r\n");
    // The copied file is gone along with its section, and the other writer's document is
    // untouched.
    EXPECT_EQ(k.dir.entries("c/D"), QStringList({"DOC.INI", "s.txt"}));
    EXPECT_EQ(faults(k).toStdString(), "");
}

TEST_F(Undo, RefusedOnceTheCatalogMovedOn) {
    struct Row {
        const char* what;
        Operation operation;
        std::function<void(const Catalog&)> then; // another instance, or a program
        QString told;
    };
    // The description is the one the operation gave the document, so a refused undo of a rename
    // names the new one.
    const auto with = [](const char* description, const QString& text) {
        return QString::fromUtf8(description) + "\r" + text;
    };
    const std::vector<Row> rows = {
        {"the copy moved on", copy,
         [](const Catalog& k) {
             // The copy is no longer where the record says it was made, so the undo must not
             // follow it to C.
             operations::movedocument({k.f("D"), "r.txt"}, "Звіт X #1", k.f("C"));
         },
         with("Звіт X #1", operations::undochanged)},
        {"the copy written to", copy,
         [](const Catalog& k) { k.dir.write("c/D/r.txt", "document #1, changed"); },
         with("Звіт X #1", operations::undochanged)},
        {"the moved document moved again", move,
         [](const Catalog& k) {
             operations::movedocument({k.f("C"), "r.txt"}, "Звіт X #1", k.f("D"));
         },
         with("Звіт X #1", operations::undochanged)},
        {"another document in its old place", move,
         [](const Catalog& k) {
             // The moved document is still in C as the move left it; what blocks the undo is its
             // old name in A, now used by «Звіт Y».
             operations::movedocument({k.f("B"), "r.txt"}, "Звіт Y #2", k.f("A"));
         },
         with("Звіт X #1", operations::undonametaken)},
        {"renamed again by another workstation", rename,
         [](const Catalog& k) {
             // The first rename named the file after m1, and this step has to find it under that
             // name. The second rename uses m2, so the file the record refers to is gone.
             const QString name = catalog::generatedname(m1) + ".txt";
             operations::renamedocument({k.f("A"), name}, "Звіт X за рік #1", "Інша #1", m2);
         },
         with("Звіт X за рік #1", operations::undochanged)},
        {"the new folder no longer empty", newfolder,
         [](const Catalog& k) {
             // The new folder's directory is also named from m1. With a document in it, removing
             // the folder would lose that document.
             operations::createdocument(k.c() + catalog::generatedname(m1) + "/", k.templ(),
                                        "Бланк", m2);
         },
         with("Нова", operations::undofoldernotempty)},
        {"the new folder deleted", newfolder,
         [](const Catalog& k) { operations::deletefolder(k.c(), catalog::generatedname(m1)); },
         with("Нова", operations::undofolderchanged)},
        {"a folder of that name made again", deleteE, [](const Catalog& k) { k.dir.mkdir("c/E"); },
         with("Порожня", operations::undofoldertaken)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Catalog k;
        const Outcome done = row.operation(k);
        ASSERT_TRUE(done.done());
        // The step runs on the finished operation and before the snapshot, so the test sees
        // whether the refused undo itself changed anything.
        row.then(k);
        const FileTree before = filetree(k.dir.path());
        EXPECT_EQ(undo(done).toStdString(), row.told.toStdString());
        EXPECT_EQ(filetree(k.dir.path()), before);
    }
}

TEST_F(Undo, AFailingStepTakesTheUndoBack) {
    Catalog k;
    const Outcome done = move(k);
    // This is the state after the move, which the failed undo has to restore.
    const FileTree before = filetree(k.dir.path());
    {
        platform::ScopedFailingFileOps failing;
        // Undoing the move writes the section back into folder A's DOC.INI. The failure there, as
        // on a full disk, must also leave the document in C with its section.
        failing->fail(platform::FailingFileOps::Op::WriteNew, ENOSPC, "c/A/");
        EXPECT_EQ(undo(done), "error: Unable to write to " + k.f("A") + "DOC.INI");
    }
    EXPECT_EQ(filetree(k.dir.path()), before);
    EXPECT_EQ(undo(done), "done") << "still possible afterwards";
}

// A file the command made (the copy, the created document, a dropped file),
// edited in place since in a way that kept its size and time: the undo puts
// it into the trash with the edit, never destroys it.
const Operation drop = [](const Catalog& k) {
    // The source lies outside the catalog's folders but inside the temporary directory, so it
    // shows up in the file tree and the tests remove it before comparing.
    k.dir.write("outside/x.txt", "document #9");
    const Outcome copied = operations::copyfilesin(k.f("D"), {k.dir.path("outside/x.txt")});
    if (!copied.done()) return copied;
    Outcome registered = operations::registerarrivals(k.f("D"));
    // A drop is two operations, the copying and the registering. Joining their records makes one
    // undo take back both, the file as well as its section.
    registered.undo = operations::joined(copied.undo, registered.undo);
    return registered;
};

// Writes `bytes` over the start of the file, its size and time kept to the nanosecond.
void editinplace(const QString& path, const QByteArray& bytes) {
    // Read before the file is opened, since writing changes it.
    const auto time = std::filesystem::last_write_time(path.toStdString());
    QFile f(path);
    // ReadWrite does not truncate, so bytes beyond the new ones stay. The size is kept as long as
    // `bytes` is no longer than the file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    // Set after the file is closed, because buffered bytes written on closing would change the
    // time again.
    std::filesystem::last_write_time(path.toStdString(), time);
}

struct MadeRow {
    const char* what;
    Operation operation;
    QString made; // the file it made, relative to the catalog's directory
};

// A function and not a constant, so the names from m1 are generated when a test asks for them.
const std::vector<MadeRow> madefiles() {
    return {
        {"copy", copy, "c/D/r.txt"},
        {"create", create, "c/A/" + catalog::generatedname(m1) + ".txt"},
        {"drop", drop, "c/D/x.txt"},
    };
}

TEST_F(Undo, AFileItMadeGoesIntoTheTrashWithAnEditThatKeptItsSizeAndTime) {
    for (const MadeRow& row : madefiles()) {
        SCOPED_TRACE(row.what);
        Catalog k;
        const FileTree before = filetree(k.dir.path());
        const Outcome done = row.operation(k);
        ASSERT_TRUE(done.done()) << done.refusal.toStdString();
        // The first six bytes are replaced and the rest kept: "document #1" becomes "EDITEDnt #1",
        // 11 bytes in both cases.
        const QByteArray edited = "EDITED" + k.dir.read(row.made).mid(6);
        editinplace(k.dir.path(row.made), edited);
        // Size and time match the record, so the undo goes ahead without noticing the edit; that
        // is why the file must go to the trash.
        EXPECT_EQ(undo(done), "done");
        QFile::remove(k.dir.path("outside/x.txt")); // the drop's source, outside the catalog
        QDir().rmdir(k.dir.path("outside"));
        const FileTree after = filetree(k.dir.path());
        EXPECT_EQ(after, before) << treediff(before, after).toStdString();
        // The edit is in the trash, under the file's own name (or one with a number).
        const QString name = QFileInfo(row.made).completeBaseName();
        const QString files = platform::hometrashdir() + "files/";
        QString found;
        // The trash may hold other files whose names start the same way, so the edited one is
        // recognised by its bytes.
        for (const QString& f : QDir(files).entryList({name + "*"}, QDir::Files)) {
            QFile file(files + f);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == edited) found = f;
        }
        EXPECT_FALSE(found.isEmpty()) << "the edit in the trash";
        // File and .trashinfo are removed as a pair, so the next row starts without leftovers of
        // this one.
        QFile::remove(files + found);
        QFile::remove(platform::hometrashdir() + "info/" + found + ".trashinfo");
    }
}

// Without a trash that can take it, the file goes only when it holds the very
// bytes written (its checksum); an edit that kept its size and time refuses.
TEST_F(Undo, WithoutATrashAFileItMadeGoesOnlyAsWritten) {
    for (const MadeRow& row : madefiles()) {
        for (const bool edit : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (edit ? ", edited" : ", as written"));
            Catalog k;
            TempDir home;
            // A plain file stands where the trash directory belongs, so no trash can be made there
            // and the undo has to do without one.
            home.write("Trash", "a file where the trash should be");
            ScopedEnv env;
            env.set("XDG_DATA_HOME", home.path());
            const FileTree before = filetree(k.dir.path());
            const Outcome done = row.operation(k);
            ASSERT_TRUE(done.done()) << done.refusal.toStdString();
            // The same kind of edit as in the test above. With no trash to keep it, going ahead
            // would destroy it, so now the checksum decides.
            if (edit) editinplace(k.dir.path(row.made), "EDITED");
            const FileTree edited = filetree(k.dir.path());
            const QString told = undo(done);
            if (edit) {
                // The refusal starts with the record's own description, as the three rows name
                // different documents.
                EXPECT_EQ(told.toStdString(),
                          (done.undo->what + "\r" + operations::undonotrash).toStdString());
                EXPECT_EQ(filetree(k.dir.path()), edited);
            } else {
                EXPECT_EQ(told, "done");
                QFile::remove(k.dir.path("outside/x.txt"));
                QDir().rmdir(k.dir.path("outside"));
                EXPECT_EQ(filetree(k.dir.path()), before);
            }
        }
    }
}

// The history of commands: the newest 100, or 64 MiB of records, the oldest
// dropped first; a command that cannot be taken back ends it.
TEST(UndoHistory, KeepsTheNewestWithinItsBoundsAndEndsAtAnIrreversibleCommand) {
    operations::UndoHistory history;
    // The records are numbered by age. With 100 kept out of 150, numbers 0 to 49 are dropped and
    // 149 is the first one taken.
    for (int i = 0; i < 150; ++i) {
        auto r = std::make_shared<operations::UndoRecord>();
        r->what = QString::number(i);
        history.done(r);
    }
    EXPECT_EQ(history.count(), operations::UndoHistory::maxcount);
    EXPECT_EQ(history.take()->what, "149");
    // A null record stands for a command that cannot be taken back. Earlier ones go too, since
    // undoing them would skip over it.
    history.done(nullptr);
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(history.take());

    auto big = std::make_shared<operations::UndoRecord>();
    // A character takes two bytes, so each text is a third of the bound: 11,184,810 characters or
    // 22,369,620 bytes for 64 MiB. Three texts stay 4 bytes below it, and what else a record
    // counts for takes them over.
    big->what = QString(operations::UndoHistory::maxbytes / 6, QLatin1Char('x'));
    for (int i = 0; i < 3; ++i)
        history.done(big);
    // The third record pushes out the first, though the count is far from its limit. The same
    // object was added three times and counts each time.
    EXPECT_EQ(history.count(), 2);
    EXPECT_LE(history.bytes(), operations::UndoHistory::maxbytes);
}

// The section of a document whose file was already gone: its delete is taken
// back only while no file has come under its name, which a section would
// otherwise name with the old description.
TEST_F(UndoDelete, ASectionWithoutItsFileComesBackOnlyWhileTheNameIsFree) {
    for (const bool arrived : {false, true}) {
        SCOPED_TRACE(arrived ? "a file arrived under its name" : "the name still free");
        Catalog k;
        // The file is removed before the snapshot, so the delete has just the section to take away
        // and the undo just the section to restore.
        ASSERT_TRUE(QFile::remove(k.dir.path("c/A/r.txt")));
        const FileTree before = filetree(k.dir.path());
        const Outcome done = operations::deletedocument(k.x(), "Звіт X #1");
        ASSERT_TRUE(done.done());
        // A record exists although no file went into the trash.
        ASSERT_TRUE(done.undo);
        if (arrived) k.dir.write("c/A/r.txt", "another document");
        // Taken after the possible arrival, so a refusal is shown to leave the new file and the
        // missing section as they are.
        const FileTree then = filetree(k.dir.path());
        if (arrived) {
            EXPECT_EQ(undo(done), "Звіт X #1\r" + operations::undonametaken);
            EXPECT_EQ(filetree(k.dir.path()), then);
        } else {
            EXPECT_EQ(undo(done), "done");
            EXPECT_EQ(filetree(k.dir.path()), before);
        }
    }
}

} // namespace
