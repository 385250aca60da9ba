// SPDX-License-Identifier: GPL-3.0-or-later
// Two instances on one catalog: another instance's operation lands just
// before a step of the operation under test, either while the window still
// shows the old tree (it ran to its end before our locks were taken) or
// while our operation holds its locks (it must wait for our end). Each row
// checks what the user is told, that the disk ends exactly as the two
// operations run one after the other would leave it, and that no section
// names a missing file or another document's bytes.
#include "operations/operations.h"
#include "platform/datetime.h"
#include "support/files.h"
#include "support/interleavingfileops.h"
#include "support/outcome.h"
#include "support/twoinstances.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testing_support;
using operations::DocumentRef;
using Op = platform::InterleavingFileOps::Op;
using When = platform::InterleavingFileOps::When;

using Action = std::function<QString(const Catalog&)>;

// Joins the answers of an action made of two operations. The expected columns are built with it
// too, so both("done", "done") matches "done; done" whatever the separator.
QString both(const QString& first, const QString& second) {
    return first + "; " + second;
}

// ---- the other instance's actions ----

const Action createsinA = [](const Catalog& k) {
    // Changes A's DOC.INI but leaves X alone, so an operation on X must still succeed after it.
    return answer([&] { return operations::createdocument(k.f("A"), k.templ(), "Бланк", m2); });
};
const Action movesaway = [](const Catalog& k) {
    return answer([&] { return operations::movedocument(k.x(), "Звіт X #1", k.f("C")); });
};
const Action movesanotherin = [](const Catalog& k) {
    // X has to leave A first, because the document from B then takes over its file name. The
    // answer is kept in a variable since the order in which a call's arguments are evaluated is
    // not fixed; two calls written inside both() could run the wrong way round.
    const QString first = movesaway(k);
    return both(first, answer([&] {
                    return operations::movedocument({k.f("B"), "r.txt"}, "Звіт Y #2", k.f("A"));
                }));
};
const Action renames = [](const Catalog& k) {
    // The document stays in A under a new description, so the one our window still shows no longer
    // fits.
    return answer(
        [&] { return operations::renamedocument(k.x(), "Звіт X #1", "Звіт X, нова #1", m2); });
};
const Action deleteslast = [](const Catalog& k) {
    // X is A's only document, so this leaves the folder empty; deletesfolderA builds on that.
    return answer([&] { return operations::deletedocument(k.x(), "Звіт X #1"); });
};
const Action createsatm1 = [](const Catalog& k) {
    // Uses the moment m1, the same as our own operation in the Create and Rename tests, so that
    // both want the same file name.
    return answer([&] { return operations::createdocument(k.f("A"), k.templ(), "Інший", m1); });
};
const Action samenameatD = [](const Catalog& k) {
    // Puts a file into D under the name X would get there, so whichever of the two comes second
    // finds the name taken.
    return answer([&] {
        return operations::copydocument({k.f("B"), "r.txt"}, "Звіт Y #2", k.f("D"));
    });
};

// The outcomes told.
const QString done = QStringLiteral("done");
// The answer when a document is no longer what the window showed: its description, a carriage
// return, then the message.
QString changed(const QString& description) {
    return description + "\r" + operations::documentchanged;
}
const QString xchanged = changed("Звіт X #1");

// One interleaving: what the other instance does, at which step of ours, and what each side must
// be told.
struct Row {
    const char* what;
    Action other;
    When when;
    Op op; // the step before which the other instance acts (its first call)
    // Counts the calls of op within our operation, from 1: WriteNew with 2 means just before the
    // second new file is written.
    int nth;
    // Texts as answer() gives them, compared character by character, carriage returns included.
    QString ours, theirs;
};

class Interleaving : public ::testing::Test {
  public:
    // Fixed formats keep texts with dates the same whatever was set before; TearDown clears them
    // again for other tests.
    void SetUp() override {
        platform::setdateformats(QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"));
    }
    void TearDown() override { platform::setdateformats({}, {}); }

    // Runs every row against `ours` (or the row's own), then the same two
    // operations one after the other on a fresh catalog, in the order the
    // locks allow: the other's first when it came before our locks, ours
    // first when it had to wait.
    void table(const std::vector<Row>& rows, const Action& ours) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            // Declared outside the layer's block, because the action registered below works on it
            // and it is inspected after the layer has gone.
            Catalog real;
            QString gotours, gottheirs;
            bool fired = false, waited = false;
            {
                // Installed only after the catalog is built, so the calls that build it are not
                // counted towards nth.
                platform::ScopedInterleavingFileOps layer;
                layer->before(
                    row.op, row.nth, [&] { gottheirs = row.other(real); }, row.when);
                gotours = ours(real);
                // A waiting action may end only after ours has released its locks. finish()
                // therefore comes before gottheirs is read and before the flags are taken from the
                // layer, which ends with this block.
                layer->finish();
                fired = layer->fired();
                waited = layer->otherwaited();
            }
            // Without this check a row whose step is never reached could pass without any
            // interleaving at all.
            EXPECT_TRUE(fired) << "the step never came";
            if (row.when == When::Waiting) {
                EXPECT_TRUE(waited) << "the other instance wrote while ours held its locks";
            }
            EXPECT_EQ(gotours.toStdString(), row.ours.toStdString());
            EXPECT_EQ(gottheirs.toStdString(), row.theirs.toStdString());

            // The reference catalog, worked on without the layer, so its two operations cannot
            // overlap.
            Catalog serial;
            QString s1, s2;
            if (row.when == When::Stale) {
                s2 = row.other(serial);
                s1 = ours(serial);
            } else {
                s1 = ours(serial);
                s2 = row.other(serial);
            }
            // The expected texts are checked above against the interleaved run; this ties the
            // serial run to the same answers.
            EXPECT_EQ(s1, gotours);
            EXPECT_EQ(s2, gottheirs);
            const FileTree got = filetree(real.dir.path()), want = filetree(serial.dir.path());
            EXPECT_EQ(got, want) << treediff(want, got).toStdString();
            // Equal trees could still share the same damage, so the catalog is also checked for
            // consistency by itself.
            EXPECT_EQ(faults(real).toStdString(), "");
        }
    }
};

constexpr When stale = When::Stale;
constexpr When waiting = When::Waiting;

// Every operation on document X, finding X changed once it has its locks by
// what the other instance did just before: the same five answers.
std::vector<Row> beforelocks() {
    // All of these act before our first lock. The first leaves X alone, so ours goes through; the
    // other four move, replace, rename or delete X, and ours must then refuse. The other instance
    // always succeeds, having come first.
    return {
        {"writes the same DOC.INI", createsinA, stale, Op::LockDir, 1, done, done},
        {"moves the document away", movesaway, stale, Op::LockDir, 1, xchanged, done},
        {"moves another in under its name", movesanotherin, stale, Op::LockDir, 1, xchanged,
         both(done, done)},
        {"renames it", renames, stale, Op::LockDir, 1, xchanged, done},
        {"deletes the folder's last document", deleteslast, stale, Op::LockDir, 1, xchanged, done},
    };
}

// An operation whose step under the locks renames X's file (move, delete,
// rename), the other instance waiting for them: the same five answers, its
// rename the `renamestep`-th file write.
std::vector<Row> waitingforrename(int renamestep) {
    // The answers are the reverse of beforelocks(): ours is done, and the other finds X changed.
    // movesanotherin gets both(xchanged, done): its first half fails, but our operation has freed
    // X's file name, so the second half succeeds. renames steps in at WriteNew rather than at the
    // rename, hence the parameter for which write it is.
    return {
        {"writes the same DOC.INI, waiting", createsinA, waiting, Op::RenameNoReplace, 1, done,
         done},
        {"moves it away, waiting", movesaway, waiting, Op::RenameNoReplace, 1, done, xchanged},
        {"moves another in, waiting", movesanotherin, waiting, Op::RenameNoReplace, 1, done,
         both(xchanged, done)},
        {"renames it, waiting", renames, waiting, Op::WriteNew, renamestep, done, xchanged},
        {"deletes it, waiting", deleteslast, waiting, Op::RenameNoReplace, 1, done, xchanged},
    };
}

std::vector<Row> join(std::initializer_list<std::vector<Row>> parts) {
    std::vector<Row> rows;
    for (const std::vector<Row>& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

TEST_F(Interleaving, Copy) {
    // A copy refused for a taken name puts a carriage return after the description. The same
    // refusal from a move, in the Move test, has only a space.
    const QString taken = "Звіт X #1\r /Документ вже існує/";
    // waitingforrename() does not fit here: a copy leaves X where it was, so the waiting instance
    // still finds it and is told "done".
    table(
        join({beforelocks(),
              {
                  {"same name at the destination", samenameatD, stale, Op::LockDir, 1, taken, done},
                  {"writes the same DOC.INI, waiting", createsinA, waiting, Op::CopyNoReplace, 1,
                   done, done},
                  {"moves it away, waiting", movesaway, waiting, Op::CopyNoReplace, 1, done, done},
                  {"moves another in, waiting", movesanotherin, waiting, Op::CopyNoReplace, 1, done,
                   both(done, done)},
                  {"renames it, waiting", renames, waiting, Op::WriteNew, 1, done, done},
                  {"deletes it, waiting", deleteslast, waiting, Op::CopyNoReplace, 1, done, done},
                  {"same name at the destination, waiting", samenameatD, waiting, Op::CopyNoReplace,
                   1, done, "Звіт Y #2\r /Документ вже існує/"},
              }}),
        [](const Catalog& k) {
            return answer([&] { return operations::copydocument(k.x(), "Звіт X #1", k.f("D")); });
        });
}

TEST_F(Interleaving, Move) {
    // The waiting samenameatD is itself a copy, so its refusal has the carriage return although
    // ours is a move.
    table(join({beforelocks(),
                {{"same name at the destination", samenameatD, stale, Op::LockDir, 1,
                  "Звіт X #1 /Документ вже існує/", done}},
                waitingforrename(2),
                {{"same name at the destination, waiting", samenameatD, waiting,
                  Op::RenameNoReplace, 1, done, "Звіт Y #2\r /Документ вже існує/"}}}),
          [](const Catalog& k) {
              return answer([&] { return operations::movedocument(k.x(), "Звіт X #1", k.f("D")); });
          });
}

// The delete's last step is the move of its file into the trash.
TEST_F(Interleaving, Delete) {
    // D plays no part in a delete, so the file put there changes nothing. For the renaming row the
    // step is the first write, not the second as in Move and Rename.
    table(join({beforelocks(),
                {{"same name elsewhere", samenameatD, stale, Op::LockDir, 1, done, done}},
                waitingforrename(1)}),
          [](const Catalog& k) {
              return answer([&] { return operations::deletedocument(k.x(), "Звіт X #1"); });
          });
}

TEST_F(Interleaving, Rename) {
    // A taken file name is no error here, unlike in Copy and Move: both sides are told "done", and
    // the comparison with the serial run settles which file ends up with which name.
    table(join({beforelocks(),
                {{"its new name taken meanwhile", createsatm1, stale, Op::LockDir, 1, done, done}},
                waitingforrename(2),
                {{"its new name taken, waiting", createsatm1, waiting, Op::RenameNoReplace, 1, done,
                  done}}}),
          [](const Catalog& k) {
              return answer([&] {
                  // The moment m1 is shared with createsatm1, which is what makes the two file
                  // names clash.
                  return operations::renamedocument(k.x(), "Звіт X #1", "Звіт X за рік #1", m1);
              });
          });
}

// The second step needs the first, since only an empty folder can be deleted. If our new document
// has come into A meanwhile, the delete of the folder is refused while X is deleted all the same.
const Action deletesfolderA = [](const Catalog& k) {
    const QString first = deleteslast(k);
    return both(first, answer([&] { return operations::deletefolder(k.c(), "A"); }));
};

TEST_F(Interleaving, Create) {
    // A new document does not depend on X, so whatever happens to X leaves ours "done". Only the
    // loss of folder A itself stops it, and then the answer is about the folder, not about a
    // document.
    table(
        {
            {"writes the same DOC.INI", createsinA, stale, Op::LockDir, 1, done, done},
            {"moves a document away", movesaway, stale, Op::LockDir, 1, done, done},
            {"moves another in", movesanotherin, stale, Op::LockDir, 1, done, both(done, done)},
            {"renames one", renames, stale, Op::LockDir, 1, done, done},
            {"makes a file of the same name", createsatm1, stale, Op::LockDir, 1, done, done},
            {"deletes the last document and the folder", deletesfolderA, stale, Op::LockDir, 1,
             operations::folderchanged, both(done, done)},
            {"writes the same DOC.INI, waiting", createsinA, waiting, Op::CopyNoReplace, 1, done,
             done},
            {"makes a file of the same name, waiting", createsatm1, waiting, Op::CopyNoReplace, 1,
             done, done},
            {"deletes the folder, waiting", deletesfolderA, waiting, Op::CopyNoReplace, 1, done,
             both(done, "ПАПКА НЕ ПУСТА")},
        },
        [](const Catalog& k) {
            return answer(
                [&] { return operations::createdocument(k.f("A"), k.templ(), "Бланк", m1); });
        });
}

TEST_F(Interleaving, NewFolder) {
    const Action makesone = [](const Catalog& k) {
        return answer([&] {
            operations::newfolder(k.c(), "Інша", m2);
            // newfolder's result is not used; an empty Outcome is what answer() turns into "done",
            // while a thrown error becomes the "error: ..." text.
            return operations::Outcome{};
        });
    };
    const Action makessamename = [](const Catalog& k) {
        return answer([&] {
            // The caption differs from ours, "Нова"; it is the shared moment m1 that makes both
            // ask for the same directory name.
            operations::newfolder(k.c(), "Тезка", m1);
            return operations::Outcome{};
        });
    };
    const Action deletesD = [](const Catalog& k) {
        return answer([&] { return operations::deletefolder(k.c(), "D"); });
    };
    // Whoever comes second gets this error: unlike createdocument, newfolder does not settle for
    // another name.
    const QString existing = "error: I/O error 183";
    table(
        {
            {"writes FOLDER.INI", makesone, stale, Op::LockDir, 1, done, done},
            {"makes the same name", makessamename, stale, Op::LockDir, 1, existing, done},
            {"deletes a folder", deletesD, stale, Op::LockDir, 1, done, done},
            {"writes FOLDER.INI, waiting", makesone, waiting, Op::MakeDir, 1, done, done},
            {"makes the same name, waiting", makessamename, waiting, Op::MakeDir, 1, done,
             existing},
            {"deletes a folder, waiting", deletesD, waiting, Op::MakeDir, 1, done, done},
        },
        [](const Catalog& k) {
            return answer([&] {
                operations::newfolder(k.c(), "Нова", m1);
                return operations::Outcome{};
            });
        });
}

TEST_F(Interleaving, DeleteFolder) {
    // E holds no document at first, so deleting it works unless the other instance puts one in
    // before our locks are taken.
    const Action createsinE = [](const Catalog& k) {
        return answer([&] { return operations::createdocument(k.f("E"), k.templ(), "Бланк", m2); });
    };
    const Action movesintoE = [](const Catalog& k) {
        return answer([&] { return operations::movedocument(k.x(), "Звіт X #1", k.f("E")); });
    };
    const Action deletesE = [](const Catalog& k) {
        return answer([&] { return operations::deletefolder(k.c(), "E"); });
    };
    const QString notempty = "ПАПКА НЕ ПУСТА";
    const QString gone = operations::folderchanged;
    // When ours comes first the folder is gone, and the late operation says so in its own way:
    // create and delete report the changed folder, a move reports a failed move.
    table(
        {
            {"writes its DOC.INI", createsinE, stale, Op::LockDir, 1, notempty, done},
            {"moves a document in", movesintoE, stale, Op::LockDir, 1, notempty, done},
            {"deletes the folder", deletesE, stale, Op::LockDir, 1, gone, done},
            {"writes its DOC.INI, waiting", createsinE, waiting, Op::RemoveDir, 1, done, gone},
            {"moves a document in, waiting", movesintoE, waiting, Op::RemoveDir, 1, done,
             "ПОМИЛКА ПЕРЕМІЩЕННЯ"},
            {"deletes the folder, waiting", deletesE, waiting, Op::RemoveDir, 1, done, gone},
        },
        [](const Catalog& k) {
            return answer([&] { return operations::deletefolder(k.c(), "E"); });
        });

    // The folder's last document deleted by the other instance.
    const Action deletesF = [](const Catalog& k) {
        return answer([&] {
            return operations::deletedocument({k.f("F"), "f.txt"}, "Останній #4");
        });
    };
    // Deleted in time, the document no longer stands in the way. In the waiting row ours finds the
    // folder occupied and refuses, so it never gets to RemoveDir; the other instance is therefore
    // brought in at ListDir, and its own delete then succeeds.
    table(
        {
            {"deletes its last document", deletesF, stale, Op::LockDir, 1, done, done},
            {"deletes its last document, waiting", deletesF, waiting, Op::ListDir, 1, notempty,
             done},
        },
        [](const Catalog& k) {
            return answer([&] { return operations::deletefolder(k.c(), "F"); });
        });
}

} // namespace
