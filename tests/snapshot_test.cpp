// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
#include "storage/snapshot.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;
using testing_support::makefifo;
using testing_support::TempDir;

namespace {

// A flat, comparable copy of one tree entry. `parent` is an index into the same list, -1 for a
// root. The defaulted comparison lets a whole `std::vector<Node>` be checked with one `EXPECT_EQ`.
struct Node {
    int level;
    QString text;
    int parent;
    bool operator==(const Node&) const = default;
};

// GoogleTest finds this by argument lookup and prints a mismatch as readable text rather than as
// raw bytes. It has to stay in the namespace of `Node` for that.
std::ostream& operator<<(std::ostream& os, const Node& n) {
    return os << "{" << n.level << ", \"" << n.text.toStdString() << "\", " << n.parent << "}";
}

// Copies in index order, so a comparison covers the order of the nodes as well as their levels and
// parents.
std::vector<Node> nodesof(const TreeData& tree) {
    std::vector<Node> out;
    for (int i = 0; i < tree.size(); ++i)
        out.push_back({tree[i].level, tree.text(i).toString(), tree[i].parent});
    return out;
}

// The length is passed explicitly because a conversion from a plain literal stops at its first
// zero byte, and the cases about zero bytes need what follows it.
QByteArray bytes(const char* s, qsizetype n) {
    return QByteArray(s, n);
}

// Accounts / Contracts / Lease, Annex / Invoices.
TreeData accounts() {
    // `add` returns the index of the new node, which serves as the parent of later ones. Nodes are
    // added parent first and branch by branch, the order in which the snapshot lists its lines.
    TreeData t;
    const int root = t.add(-1, QStringLiteral("Accounts"), 0, 9);
    const int contracts = t.add(root, QStringLiteral("Contracts"), 1, 1);
    t.add(contracts, QStringLiteral("Lease"), 3, 4);
    t.add(contracts, QStringLiteral("Annex"), 3, 4);
    t.add(root, QStringLiteral("Invoices"), 1, 1);
    return t;
}

// What `nodesof(accounts())` gives, written by hand so that it does not depend on the code under
// test. Parents are positions in this list: Lease and Annex both name 1 (Contracts), Invoices
// names 0.
const std::vector<Node> accountsnodes = {
    {0, "Accounts", -1}, {1, "Contracts", 0}, {2, "Lease", 1}, {2, "Annex", 1}, {1, "Invoices", 0},
};

} // namespace

// Nodes and error are checked together, since reading stops at the faulty line and keeps those
// before it.
struct ReadCase {
    const char* name;
    QByteArray text;
    std::vector<Node> nodes; // the nodes in the tree afterwards, also after an error
    QString error;           // empty: no error
};

// A line's level is the number of blanks and TABs before its text, and it may be at most one more
// than the level of the line before. The first line counts as level 0 however far it is indented:
// after "\t\ta" a line "\tb" is its child, but "\t\tb" is refused as level 2 under level 0.
TEST(SnapshotReader, ReadsLinesIntoTheTree) {
    // A node's parent is the latest node one level above it. In "shallower to a middle level", h
    // has two TABs and follows g at level 3; the latest level 1 node is e at index 4, so h gets
    // parent 4 and not 1, which is b.
    const std::vector<ReadCase> cases = {
        {"empty text", "", {}, {}},
        {"tabs, CR LF",
         "Accounts\r\n\tContracts\r\n\t\tLease\r\n\t\tAnnex\r\n\tInvoices\r\n",
         accountsnodes,
         {}},
        {"LF only", "Accounts\n\tContracts\n\t\tLease\n\t\tAnnex\n\tInvoices\n", accountsnodes, {}},
        {"CR only", "Accounts\r\tContracts\r\t\tLease\r\t\tAnnex\r\tInvoices\r", accountsnodes, {}},
        {"mixed line ends",
         "Accounts\r\n\tContracts\r\t\tLease\n\t\tAnnex\r\n\tInvoices",
         accountsnodes,
         {}},
        {"no final line end", "a\r\n\tb", {{0, "a", -1}, {1, "b", 0}}, {}},
        {"blanks count as levels",
         "a\n b\n  c\n \td\n\t e", //
         {{0, "a", -1}, {1, "b", 0}, {2, "c", 1}, {2, "d", 1}, {2, "e", 1}},
         {}},
        {"blanks inside the text stay", "a b \n\tc d ", {{0, "a b ", -1}, {1, "c d ", 0}}, {}},
        {"zero byte ends the text",
         bytes("a\r\n\tb\0\tc\r\n", 11),
         {{0, "a", -1}, {1, "b", 0}},
         {}},
        {"zero byte first", bytes("\0a\r\n", 4), {}, {}},
        {"first line indented is a root",
         "\t\ta\r\n\tb\r\nc", //
         {{0, "a", -1}, {1, "b", 0}, {0, "c", -1}},
         {}},
        {"first line indented, next as deep",
         "\t\ta\r\n\t\tb",
         {{0, "a", -1}},
         "Invalid level (2) for item \"b\""},
        {"empty lines are roots",
         "a\r\n\r\n\tb\r\n\r\n", //
         {{0, "a", -1}, {0, "", -1}, {1, "b", 1}, {0, "", -1}},
         {}},
        {"empty line after a child",
         "a\n\tb\n\nc",
         {{0, "a", -1}, {1, "b", 0}, {0, "", -1}, {0, "c", -1}},
         {}},
        {"lone CR then CR LF is an empty line",
         "a\r\r\nb",
         {{0, "a", -1}, {0, "", -1}, {0, "b", -1}},
         {}},
        {"only tabs: empty text at that level",
         "a\n\t\n\t\t",
         {{0, "a", -1}, {1, "", 0}, {2, "", 1}},
         {}},
        {"two deeper", "a\r\n\t\tx\r\n\tb\r\n", {{0, "a", -1}}, "Invalid level (2) for item \"x\""},
        {"three deeper after a child",
         "a\n\tb\n\t\t\t\tc\n", //
         {{0, "a", -1}, {1, "b", 0}},
         "Invalid level (4) for item \"c\""},
        {"shallower by one and by two",
         "a\n\tb\n\t\tc\n\td\nE\n\tf\n\t\tg\nh\n", //
         {{0, "a", -1},
          {1, "b", 0},
          {2, "c", 1},
          {1, "d", 0},
          {0, "E", -1},
          {1, "f", 4},
          {2, "g", 5},
          {0, "h", -1}},
         {}},
        {"shallower to a middle level",
         "a\n\tb\n\t\tc\n\t\t\td\n\te\n\t\tf\n\t\t\tg\n\t\th", //
         {{0, "a", -1},
          {1, "b", 0},
          {2, "c", 1},
          {3, "d", 2},
          {1, "e", 0},
          {2, "f", 4},
          {3, "g", 5},
          {2, "h", 4}},
         {}},
        {"cp1251 text",
         "\xD8\xC0\xD4\xC0\r\n\t\xCF\xC0\xCF\xCA\xC0 \xB9"
         "1\r\n", //
         {{0, u"ШАФА"_qs, -1}, {1, u"ПАПКА №1"_qs, 0}},
         {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TreeData tree;
        // The tree starts out filled, so every case also shows that reading replaces the old
        // content, even when the text is empty or ends in an error.
        tree.add(-1, QStringLiteral("left over"));
        QString error;
        try {
            readsnapshottext(c.text, tree);
        } catch (const Error& e) {
            // The message is kept rather than checked here, so that the nodes read before the
            // error are still compared below. Without an exception it stays empty, which is what
            // the valid cases expect.
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(nodesof(tree), c.nodes);
        // The text carries no image numbers, so nodes that were read must hold -1 in both fields.
        for (const TreeNode& n : tree.nodes()) {
            EXPECT_EQ(n.image, -1);
            EXPECT_EQ(n.selectedimage, -1);
        }
    }
}

TEST(SnapshotWriter, WritesTabsTextAndCrLf) {
    struct Case {
        const char* name;
        // A function rather than a tree, so that a case can name `accounts` or build its own tree
        // in a lambda, and the tree is made only when its case runs.
        std::function<TreeData()> tree;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"empty tree", [] { return TreeData(); }, ""},
        {"three levels", accounts,
         "Accounts\r\n\tContracts\r\n\t\tLease\r\n\t\tAnnex\r\n\tInvoices\r\n"},
        {"cp1251",
         [] {
             // The inner `add` runs first and its index becomes the parent of the outer one, so
             // the texts stand from root to child.
             TreeData t;
             t.add(t.add(-1, u"Шафа ґєії"_qs), u"Папка №1 «Ї»"_qs);
             return t;
         },
         "\xD8\xE0\xF4\xE0 \xB4\xBA\xB3\xBF\r\n\t\xCF\xE0\xEF\xEA\xE0 \xB9"
         "1 \xAB\xAF\xBB\r\n"},
        {"empty texts keep their tabs",
         [] {
             // Three nested levels with empty texts: the lines consist of zero, one and two TABs,
             // which is all that tells the reader their levels.
             TreeData t;
             t.add(t.add(t.add(-1, {}), {}), {});
             return t;
         },
         "\r\n\t\r\n\t\t\r\n"},
        {"a character without a cp1251 form is one '?'",
         [] {
             // The emoji takes two UTF-16 units but must give a single '?', so these five units
             // come out as four bytes.
             TreeData t;
             t.add(-1, u"Ω日😀x"_qs);
             return t;
         },
         "???x\r\n"},
        {"line breaks and zero inside a text cannot split the line",
         [] {
             // CR and LF would end the line for the reader and a zero byte would end the whole
             // text, so each of the three is written as '?'.
             TreeData t;
             t.add(-1, QStringLiteral("a\rb\nc") + QChar(0) + QStringLiteral("d"));
             return t;
         },
         "a?b?c?d\r\n"},
        // A leading blank or TAB would read as a level: a no-break space instead.
        {"leading blank or TAB of a text is a no-break space",
         [] {
             // Replacing the first character is enough, because the no-break space ends the indent
             // the reader counts. The TAB after it in " \tcabinet" and the second blank of "  doc
             // " therefore stay, as do blanks inside or at the end of a text.
             TreeData t;
             const int cabinet = t.add(-1, QStringLiteral(" \tcabinet"));
             t.add(t.add(cabinet, QStringLiteral("\tfolder")), QStringLiteral("  doc "));
             t.add(cabinet, QStringLiteral("inner \t blanks"));
             return t;
         },
         "\xA0\tcabinet\r\n\t\xA0"
         "folder\r\n\t\t\xA0 doc \r\n\tinner \t blanks\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshottext(c.tree()), c.expected);
    }
}

// The texts use only characters that cp1251 has and none starts with a blank; otherwise the tree
// read back would rightly differ from the one written.
TEST(SnapshotWriter, ReadsBackIntoTheSameTree) {
    TreeData tree;
    for (int c = 0; c < 3; ++c) {
        const int cabinet = tree.add(-1, QStringLiteral("Шафа %1 ҐЄІЇ").arg(c));
        // The counts vary so that branches of different sizes follow each other: cabinet 0 has one
        // folder without documents, cabinet 2 has three folders with 2, 3 and 4 documents.
        for (int f = 0; f < c + 1; ++f) {
            // Folder 1 has an empty text and still has documents below it, so a line of one TAB
            // alone must serve as a parent.
            const int folder =
                tree.add(cabinet, f == 1 ? QString() : QStringLiteral("Папка «%1» №").arg(f));
            for (int d = 0; d < f + c; ++d)
                tree.add(folder, QStringLiteral("Документ %1 – копія…").arg(d));
        }
    }
    TreeData back;
    readsnapshottext(snapshottext(tree), back);
    EXPECT_EQ(nodesof(back), nodesof(tree));
}

// Quoted descriptions keep their blanks; their lines must still read back at
// the level they were written at (they read as "Invalid level" or a level too
// deep).
TEST(SnapshotWriter, TextsStartingWithBlanksKeepTheirLevels) {
    TreeData tree;
    // Written as a no-break space, a TAB and the name. With both TABs kept, the folder below would
    // still read correctly, since a first line is a root at any indent; the later nodes are the
    // ones whose levels would go wrong.
    const int cabinet = tree.add(-1, QStringLiteral("\t\tШафа"));
    const int folder = tree.add(cabinet, QStringLiteral("   Папка"));
    tree.add(folder, QStringLiteral(" \t документ"));
    // A text that is nothing but a blank: it is written as one TAB for the level and then a
    // no-break space.
    tree.add(cabinet, QStringLiteral("\t"));
    tree.add(-1, QStringLiteral(" "));
    TreeData back;
    ASSERT_NO_THROW(readsnapshottext(snapshottext(tree), back));
    // Fatal on a mismatch, since the loop below indexes `back` with the size of `tree`.
    ASSERT_EQ(back.size(), tree.size());
    for (int i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(back[i].level, tree[i].level) << i;
        EXPECT_EQ(back[i].parent, tree[i].parent) << i;
        // The same text to the eye: the first blank became a no-break space.
        QString shown = tree.text(i).toString();
        // Each text above has at least one character and starts with a blank, so index 0 exists
        // and is the one to change.
        shown[0] = QChar(0x00A0);
        EXPECT_EQ(back.text(i), shown) << i;
    }
}

// The comparison must follow the reader's rules and not compare bytes: other line ends or blanks
// for TABs still match, while any difference in the resulting nodes does not.
TEST(SnapshotCompare, NodeForNodeAsTheReaderReadsIt) {
    using M = SnapshotMatch;
    // Accounts / Contracts / Lease, Annex / Invoices.
    const QByteArray written = snapshottext(accounts());
    struct Case {
        const char* name;
        QByteArray text;
        M expected;
    };
    // Most differing texts are made from `written`, copied first because `replace` edits in place.
    // Chopping 11 bytes takes off exactly the last line: a TAB, the eight letters of "Invoices",
    // CR and LF.
    const Case cases[] = {
        {"as written", written, M::Same},
        {"LF only", "Accounts\n\tContracts\n\t\tLease\n\t\tAnnex\n\tInvoices\n", M::Same},
        {"CR only, no final line end", "Accounts\r\tContracts\r\t\tLease\r\t\tAnnex\r\tInvoices",
         M::Same},
        {"blanks for levels", "Accounts\n Contracts\n  Lease\n \tAnnex\n Invoices\n", M::Same},
        {"the first line indented is still the root",
         "\t\tAccounts\n\tContracts\n\t\tLease\n\t\tAnnex\n\tInvoices\n", M::Same},
        {"a zero byte ends the text", written + QByteArray("\0More\r\n", 7), M::Same},
        {"a line more", written + "\tArchive\r\n", M::Different},
        {"an empty line more", written + "\r\n", M::Different},
        {"a line fewer", written.chopped(11), M::Different},
        {"ended early by a zero byte",
         QByteArray(written).replace("\tInvoices", QByteArray("\0", 1)), M::Different},
        {"another text", QByteArray(written).replace("Annex", "Annes"), M::Different},
        {"a text cut short", QByteArray(written).replace("Annex", "Anne"), M::Different},
        {"a text longer", QByteArray(written).replace("Annex", "Annex "), M::Different},
        {"another level", QByteArray(written).replace("\t\tAnnex", "\tAnnex"), M::Different},
        {"a level the reader refuses", QByteArray(written).replace("\t\tAnnex", "\t\t\tAnnex"),
         M::Different},
        {"empty", "", M::Different},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comparesnapshot(c.text, accounts()), c.expected) << c.name;

    // Text and tree are both empty here, and a leading zero byte also gives no nodes. A lone CR LF
    // does give one, a root with an empty text, so it differs.
    EXPECT_EQ(comparesnapshot("", TreeData()), M::Same);
    EXPECT_EQ(comparesnapshot(QByteArray("\0x", 2), TreeData()), M::Same);
    EXPECT_EQ(comparesnapshot("\r\n", TreeData()), M::Different);
}

// `SameAsRead` stands for a text that could not be written unchanged while the file holds exactly
// its changed form. `Same` means that nothing had to change.
TEST(SnapshotCompare, TextsThatChangeOnTheWayMatchOnlyInTheirForm) {
    using M = SnapshotMatch;
    struct Case {
        const char* name;
        QString text;
        QByteArray line;
        M expected;
    };
    // A '?' in the file is `Same` only if the tree has one too; for "Lease Ω" it is `SameAsRead`.
    // The byte D9 in the last case is the letter Щ in cp1251, so it matches neither Ω nor its
    // form.
    const Case cases[] = {
        {"cp1251", QStringLiteral("Лист ґєії"), "\xCB\xE8\xF1\xF2 \xB4\xBA\xB3\xBF", M::Same},
        {"a question mark of its own", "Lease?", "Lease?", M::Same},
        {"a character the code page lacks", QStringLiteral("Lease Ω"), "Lease ?", M::SameAsRead},
        {"one '?' for a pair of surrogates", QStringLiteral("x😀y"), "x?y", M::SameAsRead},
        {"a line break in the text", "a\rb", "a?b", M::SameAsRead},
        {"a leading blank", " Lease", "\xA0Lease", M::SameAsRead},
        {"only the first blank changes", "\t Lease", "\xA0 Lease", M::SameAsRead},
        {"a leading blank written as it is", " Lease", " Lease", M::Different},
        {"a no-break space of its own", QChar(0xA0) + QStringLiteral("Lease"), "\xA0Lease",
         M::Same},
        {"the character itself is not its form", QStringLiteral("Lease Ω"), "Lease \xD9",
         M::Different},
    };
    for (const Case& c : cases) {
        TreeData tree;
        // The tested text is a child, so its line starts with a TAB. A leading blank written as it
        // is would then add to the indent: "\t Lease" reads as level 2 directly below a root,
        // which is why that case is `Different`.
        tree.add(tree.add(-1, QStringLiteral("Шафа")), c.text);
        // In the differing cases `line` is deliberately not the form of the text, so only the
        // others are checked against `snapshotform`.
        if (c.expected != M::Different) {
            EXPECT_EQ(snapshotform(c.text), c.line) << c.name;
        }
        EXPECT_EQ(comparesnapshot("\xD8\xE0\xF4\xE0\r\n\t" + c.line + "\r\n", tree), c.expected)
            << c.name;
    }
}

TEST(SnapshotFile, WritesAndReadsAFile) {
    TempDir dir;
    writesnapshot(accounts(), dir.path("treelook.dat"));
    EXPECT_EQ(dir.read("treelook.dat"),
              "Accounts\r\n\tContracts\r\n\t\tLease\r\n\t\tAnnex\r\n\tInvoices\r\n");
    EXPECT_EQ(dir.entries(), QStringList{"treelook.dat"}); // no temporary left

    // An empty tree replaces the earlier content with a file of no bytes; the file is not removed.
    writesnapshot(TreeData(), dir.path("treelook.dat"));
    EXPECT_TRUE(dir.exists("treelook.dat"));
    EXPECT_EQ(dir.read("treelook.dat").size(), 0);

    dir.write("sub/treelook.dat", "a\r\n\tb\r\n");
    // Filled beforehand, to show that reading from a file replaces the nodes as reading from text
    // does.
    TreeData tree = accounts();
    readsnapshot(dir.path("sub\\treelook.dat"), tree); // a catalog separator
    EXPECT_EQ(nodesof(tree), (std::vector<Node>{{0, "a", -1}, {1, "b", 0}}));
}

// A file that cannot be opened is reported before the tree is touched, unlike a bad level, which
// is found only after the old nodes are gone.
TEST(SnapshotFile, MissingFileLeavesTheTree) {
    TempDir dir;
    const QString path = dir.path("treelook.dat");
    TreeData tree = accounts();
    try {
        readsnapshot(path, tree);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Cannot open file " + path);
    }
    EXPECT_EQ(nodesof(tree), accountsnodes);
}

TEST(SnapshotFile, InvalidLevelKeepsTheNodesReadSoFar) {
    TempDir dir;
    // c has three TABs after b at level 1, where two are the most allowed. Reading ends there, so
    // d is absent from the result although its own level would be valid.
    dir.write("treelook.dat", "a\r\n\tb\r\n\t\t\tc\r\n\td\r\n");
    TreeData tree = accounts();
    try {
        readsnapshot(dir.path("treelook.dat"), tree);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Invalid level (3) for item \"c\"");
    }
    EXPECT_EQ(nodesof(tree), (std::vector<Node>{{0, "a", -1}, {1, "b", 0}}));
}

TEST(SnapshotFile, WriteFailureKeepsTheOldFile) {
    struct Case {
        const char* name;
        FailingFileOps::Op op;
        int err;
    };
    // The first two cases fail while the new content is being written, the last when it is to take
    // the old file's place. The message is the same for all of them and does not tell the system's
    // reason.
    const Case cases[] = {
        {"cannot create", FailingFileOps::Op::WriteNew, EACCES},
        {"disk full", FailingFileOps::Op::WriteNew, ENOSPC},
        {"cannot replace", FailingFileOps::Op::RenameReplace, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("treelook.dat", "old\r\n");
        const QString path = dir.path("treelook.dat");
        // Made anew for each case, after the old file is in place, so the count checked below
        // belongs to this write alone.
        ScopedFailingFileOps failing;
        failing->fail(c.op, c.err);
        try {
            writesnapshot(accounts(), path);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Cannot create file " + path);
        }
        // Shows that the write really reached the failing step, and that it was not tried again.
        EXPECT_EQ(failing->calls(c.op), 1);
        EXPECT_EQ(dir.read("treelook.dat"), "old\r\n");
        // The temporary must be gone as well, also when the new content was complete and only the
        // replacing failed.
        EXPECT_EQ(dir.entries(), QStringList{"treelook.dat"});
    }
}

// A FIFO or a device in place of the snapshot: the reader neither hangs nor
// reads without end, and the writer leaves it as it is.
TEST(SnapshotFile, OnlyARegularFileIsReadOrReplaced) {
    for (const char* kind : {"fifo", "device"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const QString path = dir.path("treelook.dat");
        // One side is a `std::string`, so the texts are compared and not the addresses of two
        // literals.
        if (kind == std::string("fifo"))
            makefifo(path);
        else
            ASSERT_TRUE(QFile::link("/dev/zero", path));
        // The tree must keep these nodes: refusing the path counts as a file that cannot be
        // opened, so nothing is cleared.
        TreeData tree = accounts();
        try {
            readsnapshot(path, tree);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Cannot open file " + path);
        }
        EXPECT_EQ(nodesof(tree), accountsnodes);
        try {
            writesnapshot(accounts(), path);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Cannot create file " + path);
        }
        EXPECT_EQ(dir.entries(), QStringList{"treelook.dat"});
        // `isFile` follows links, so it would be true if the writer had put a regular file in
        // place of the FIFO or of the link to the device.
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

// Every load rewrites the snapshot, so temporaries of interrupted rewrites
// (beside the file written, the link's target) go with the next one; a
// linked snapshot stays a link.
TEST(SnapshotFile, ARewriteClearsLeftoversAndKeepsALink) {
    TempDir dir;
    // Two shapes of temporary name, one with a hexadecimal suffix and one with two numbers; both
    // have to be recognised as leftovers of this snapshot.
    dir.write("real/.treelook.dat.tmp-0123456789abcdef", "torn");
    dir.write("real/.treelook.dat.tmp-4711-1", "torn");
    // Left over long ago: a fresh one may be another workstation's write.
    for (const char* name :
         {"real/.treelook.dat.tmp-0123456789abcdef", "real/.treelook.dat.tmp-4711-1"})
        testing_support::setmtime(dir.path(name), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    dir.write("real/treelook.dat", "old\r\n");
    // The link's target is relative and is resolved from the directory the link is in, so it leads
    // to the file written just above.
    ASSERT_TRUE(QFile::link("real/treelook.dat", dir.path("treelook.dat")));
    writesnapshot(accounts(), dir.path("treelook.dat"));
    EXPECT_TRUE(QFileInfo(dir.path("treelook.dat")).isSymLink());
    EXPECT_EQ(dir.read("real/treelook.dat"),
              "Accounts\r\n\tContracts\r\n\t\tLease\r\n\t\tAnnex\r\n\tInvoices\r\n");
    // Nothing new may appear beside the link, while the directory of its target must end up with
    // the snapshot alone.
    EXPECT_EQ(dir.entries(), QStringList({"real", "treelook.dat"}));
    EXPECT_EQ(dir.entries("real"), QStringList{"treelook.dat"});
}
