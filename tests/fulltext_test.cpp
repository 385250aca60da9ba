// SPDX-License-Identifier: GPL-3.0-or-later
// The full-text index: what a query matches, a damaged or foreign index made
// anew, a pass that reads only new and changed documents and drops the gone
// ones, the command line's search and the window's, as a user drives them.
#include "../bench/corpus.h"
#include "app/enduserfm.h"
#include "catalog/catalogcache.h"
#include "fulltext/extract.h"
#include "fulltext/indexer.h"
#include "storage/paths.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/opener.h"
#include "widgets/treeview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::CatalogBuilder;
using testing_support::TempDir;

// Keeps the order of the hits, so a test of ranking can compare the list as it stands; others sort
// it first.
QStringList pathsof(const std::vector<fulltext::Hit>& hits) {
    QStringList paths;
    for (const fulltext::Hit& h : hits)
        paths << h.path;
    return paths;
}

// The cabinet and the folder are the same for these documents, and the tests vary the path and the
// description.
fulltext::Document doc(const QString& path, const QString& description) {
    return {path, description, QStringLiteral("Шафа"), QStringLiteral("Папка")};
}

TEST(FullTextIndex, WordsMatchByPrefixCaseAndApostrophe) {
    TempDir dir;
    fulltext::Index index(dir.path("index.sqlite"));
    // The two documents hold three different apostrophes between them: the ASCII one in "м'яса",
    // the typographic one in "п’ятниця" and the modifier letter in "мʼясо". A query typed with one
    // of them must find words written with another.
    index.put(doc("/c/dohovir", QStringLiteral("Договір поставки")), {}, 0,
              QStringLiteral("Між ТОВ «Ромашка» та постачальником укладено договору умови. "
                             "Поставка м'яса і п’ятниця."));
    index.put(doc("/c/rakhunok", QStringLiteral("Рахунок 1187")), {}, 0,
              QStringLiteral("Счёт на оплату: ДОГОВІРНА ціна, мʼясо яловиче."));
    // No text at all, so this document can be found by its description alone.
    index.put(doc("/c/empty", QStringLiteral("Лист")), {}, 0, QString());
    struct Case {
        const char* words;
        QStringList expected; // in any order
    };
    // A query word matches the words that begin with it, and the query needs a match for all its
    // words in one document. So "мʼяс" finds both мʼяса and мʼясо, "мʼясо" finds just the second
    // document, and "ромашка рахунок" finds nothing because its words lie in different documents.
    const Case cases[] = {
        {"догов", {"/c/dohovir", "/c/rakhunok"}}, // договір, договору, договірна
        {"ДОГОВІР", {"/c/dohovir", "/c/rakhunok"}},
        {"договору", {"/c/dohovir"}},
        {"ромашка тов", {"/c/dohovir"}}, // any order, both needed
        {"ромашка рахунок", {}},
        {"м'яс", {"/c/dohovir", "/c/rakhunok"}}, // м'яса, мʼясо
        {"м’яс", {"/c/dohovir", "/c/rakhunok"}},
        {"мʼясо", {"/c/rakhunok"}},
        {"мʼяс", {"/c/dohovir", "/c/rakhunok"}},
        {"П'ЯТНИЦЯ", {"/c/dohovir"}},
        {"счёт", {"/c/rakhunok"}}, // Russian
        {"СЧЁТ", {"/c/rakhunok"}},
        {"1187", {"/c/rakhunok"}},    // the description
        {"поставки", {"/c/dohovir"}}, // the description
        {"лист", {"/c/empty"}},
        {"йогурт", {}},
    };
    for (const Case& c : cases) {
        QStringList found = pathsof(index.search(QString::fromUtf8(c.words), -1));
        // Sorted on both sides, since the ranking is not what this test is about.
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected) << c.words;
    }
}

TEST(FullTextIndex, QuerySyntaxIsOnlyWords) {
    TempDir dir;
    fulltext::Index index(dir.path("index.sqlite"));
    // The text holds the English words near, or, and, not and body, so that a query using them as
    // plain words has something to match.
    index.put(doc("/c/a", QStringLiteral("Акт")), {}, 0, QStringLiteral("near or and not body"));
    // FTS5's own syntax in the user's words is taken as words or ignored, never as a query.
    const char* hostile[] = {"\"",      "*",           "near(", "body:секрет", "^акт",     "a OR b",
                             "NOT акт", "акт\" OR \"", "(((",   "-акт",        "{body}: x"};
    for (const char* words : hostile)
        EXPECT_NO_THROW(index.search(QString::fromUtf8(words), 10)) << words;
    // Taken as words, both are present: "not" in the text and "Акт" in the description. As an
    // operator, NOT would not have found this document.
    EXPECT_EQ(pathsof(index.search(QStringLiteral("NOT акт"), 10)), QStringList{"/c/a"});
    EXPECT_EQ(pathsof(index.search(QStringLiteral("near(body"), 10)), QStringList{"/c/a"});
    // This needs акт, or and nothing together, and "nothing" is not in the document. Had OR worked
    // as an operator, акт alone would have matched.
    EXPECT_TRUE(index.search(QStringLiteral("акт\" OR \"nothing"), 10).empty());
    // Separators without a word in them give an empty result, not the whole index.
    EXPECT_TRUE(index.search(QStringLiteral("  ,;  "), 10).empty());
    // The words are quoted, which takes away their meaning as syntax, and the star after the
    // quotes asks for a prefix. FTS5 joins neighbouring terms with AND. The apostrophe becomes the
    // modifier letter, while letter case stays as typed.
    EXPECT_EQ(fulltext::matchquery(QStringLiteral("Договір  м'ясо")),
              QStringLiteral("\"Договір\"* \"мʼясо\"*"));
}

// Both documents match the prefix, one by "накладну" in a longer text and one by "Накладна" in its
// description; the description has to come first.
TEST(FullTextIndex, DescriptionOutranksText) {
    TempDir dir;
    fulltext::Index index(dir.path("index.sqlite"));
    index.put(doc("/c/text", QStringLiteral("Лист")), {}, 0,
              QStringLiteral("У тексті згадано накладну серед багатьох інших слів про все."));
    index.put(doc("/c/named", QStringLiteral("Накладна 17")), {}, 0, QStringLiteral("Товар."));
    EXPECT_EQ(pathsof(index.search(QStringLiteral("накладн"), -1)),
              (QStringList{"/c/named", "/c/text"}));
    // Only the first matches asked for come with a line of context, its words marked.
    const std::vector<fulltext::Hit> hits = index.search(QStringLiteral("накладн"), -1, 1);
    ASSERT_EQ(hits.size(), 2u);
    // The control characters \x02 and \x03 enclose the matched word, so a reader of the hit can
    // replace them with its own marking. The description can serve as the context too, as it does
    // here.
    EXPECT_EQ(hits[0].context, QStringLiteral("\x02Накладна\x03 17"));
    EXPECT_TRUE(hits[1].context.isEmpty());
}

// Opening must succeed whatever lies at the path, and the index must work afterwards. The content
// can be given up because a pass builds it again from the documents.
TEST(FullTextIndex, DamagedOrForeignFileIsMadeAnew) {
    TempDir dir;
    const QString file = dir.path("index.sqlite");
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"garbage", [&] { dir.write("index.sqlite", QByteArray(8192, '\x5a')); }},
        {"empty", [&] { dir.write("index.sqlite", QByteArray()); }},
        {"another program's database",
         [&] {
             // The file of the previous case is removed, so that SQLite creates a new database
             // here instead of opening the old one.
             QFile::remove(file);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
             sqlite3_exec(db, "CREATE TABLE docs(x); INSERT INTO docs VALUES(1)", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         }},
        {"a truncated index",
         [&] {
             {
                 // The inner block closes the index before the file is cut, so that what it wrote
                 // is in the file by then.
                 fulltext::Index index(file);
                 for (int i = 0; i < 200; ++i)
                     index.put(doc(QStringLiteral("/c/%1").arg(i), QStringLiteral("Док")), {}, 0,
                               corpus::ukrainian(quint32(i), 2000));
             }
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // The first third keeps the start of a real database while later pages are missing,
             // which is harder to notice than garbage from the first byte on.
             f.resize(f.size() / 3);
         }},
    };
    for (const Case& c : cases) {
        // The cases share one path and run in turn; the index opened in the previous round is
        // closed by now, because its pointer ends with the round.
        c.spoil();
        std::unique_ptr<fulltext::Index> index;
        ASSERT_NO_THROW(index = std::make_unique<fulltext::Index>(file)) << c.what;
        // Whatever the file held is gone or unreadable; a pass puts it right.
        fulltext::PassControl control;
        fulltext::Extractor extractor(1);
        // The document does not exist on disk, so it enters the index by its description, and the
        // pass still counts as finished.
        const fulltext::PassCounts counts =
            fulltext::updateindex(*index, extractor, 1, {doc("/nowhere/x.bin", "Новий")}, control);
        EXPECT_TRUE(counts.finished) << c.what;
        EXPECT_EQ(pathsof(index->search(QStringLiteral("новий"), 10)),
                  QStringList{"/nowhere/x.bin"})
            << c.what;
        // One document and no more: nothing from the spoiled file may be carried over.
        EXPECT_EQ(index->count(), 1) << c.what;
    }
}

// A catalog of one cabinet and two folders with documents of several kinds.
struct Catalog {
    // Declared before builder, which is constructed from it; members are initialised in the order
    // of their declaration.
    TempDir dir;
    CatalogBuilder builder{dir};

    // Returns nothing because the ASSERT macros leave a function with a plain return. A failure in
    // here ends make() and is recorded, but does not by itself stop the caller.
    void make() {
        builder.bookcase({{QStringLiteral("Господарство"), dir.path("cab/")}});
        builder.descriptions("cab/FOLDER.INI",
                             {{"F1", QStringLiteral("Договори")}, {"F2", QStringLiteral("Акти")}});
        // Four documents here and three in the second folder. The tests count on these seven: six
        // with a text that can be read and one picture.
        builder.descriptions("cab/F1/DOC.INI", {{"romashka.docx", QStringLiteral("Договір 1")},
                                                {"lyst.txt", QStringLiteral("Лист")},
                                                {"vidpovid.txt", QStringLiteral("Відповідь")},
                                                {"skan.jpg", QStringLiteral("Скан паспорта")}});
        builder.descriptions("cab/F2/DOC.INI", {{"akt.odt", QStringLiteral("Акт звірки")},
                                                {"rakhunok.pdf", QStringLiteral("Рахунок")},
                                                {"nakaz.rtf", QStringLiteral("Наказ")}});
        ASSERT_TRUE(corpus::writeoffice(dir.path("cab/F1/romashka.docx"),
                                        QStringLiteral("Постачальник ТОВ Ромашка зобовʼязується")));
        // Written in cp1251, so that a text which is not in Unicode has to be recognised as well.
        ASSERT_TRUE(corpus::writetext(dir.path("cab/F1/lyst.txt"),
                                      QStringLiteral("Прошу розглянути заяву про лебідку"),
                                      corpus::Encoding::cp1251));
        ASSERT_TRUE(corpus::writetext(dir.path("cab/F1/vidpovid.txt"),
                                      QStringLiteral("Відмовлено через брак коштів")));
        dir.write("cab/F1/skan.jpg", "\xff\xd8\xff\xe0 not really a picture");
        ASSERT_TRUE(
            corpus::writeoffice(dir.path("cab/F2/akt.odt"),
                                QStringLiteral("Звірка розрахунків за рахунком 17 за квітень")));
        ASSERT_TRUE(corpus::writepdf(dir.path("cab/F2/rakhunok.pdf"),
                                     QStringLiteral("Рахунок-фактура 1187 на оплату")));
        ASSERT_TRUE(corpus::writertf(dir.path("cab/F2/nakaz.rtf"),
                                     QStringLiteral("Наказ про відрядження до Полтави")));
    }

    // Loads the catalog from disk with a new cache at each call, so a pass after an edit of
    // DOC.INI gets the changed list.
    std::vector<fulltext::Document> documents() {
        platform::TreeData tree;
        catalog::PathIndex paths;
        catalog::CatalogCache cache;
        cache.load(dir.path(), tree, paths);
        return fulltext::documentsof(tree, paths);
    }
};

// One catalog, one index and one extractor kept for a whole test, so that passes can follow each
// other over the same index.
class FullTextPass : public ::testing::Test {
  protected:
    void SetUp() override {
        catalog.make();
        platform::setprogramdir(catalog.dir.path());
    }
    // The control is new for each call, so a pass run this way begins neither paused nor stopped,
    // whatever an earlier pass went through.
    fulltext::PassCounts pass() {
        fulltext::PassControl control;
        return fulltext::updateindex(index, extractor, 2, catalog.documents(), control);
    }
    // Reduces the hits to sorted file names, which makes the expectations independent of the
    // temporary directory and of the ranking.
    QStringList found(const char* words) {
        QStringList names;
        for (const fulltext::Hit& h : index.search(QString::fromUtf8(words), -1))
            names << platform::namepart(h.path);
        names.sort();
        return names;
    }

    Catalog catalog;
    // A directory apart from the catalog, so that the index file does not lie among the documents.
    // It is declared before the index and so destroyed after it, when the file is closed.
    TempDir cache;
    fulltext::Index index{cache.path("index.sqlite")};
    fulltext::Extractor extractor{2};
};

// Follows one index through three passes: everything new, nothing changed, and then one document
// rewritten, one removed and one described anew.
TEST_F(FullTextPass, EveryKindFoundThenOnlyChangesRead) {
    fulltext::PassCounts first = pass();
    EXPECT_TRUE(first.finished);
    EXPECT_EQ(first.read, 6);
    EXPECT_EQ(first.described, 1); // the picture, by its description
    EXPECT_EQ(first.skipped, 0);
    struct Case {
        const char* words;
        QStringList names;
    };
    // One query for each of the seven documents, with words that come from its text, or from its
    // description in the case of the picture.
    const Case cases[] = {
        {"ромашк зобовʼязується", {"romashka.docx"}},
        {"лебідку", {"lyst.txt"}},
        {"коштів", {"vidpovid.txt"}},
        {"паспорт", {"skan.jpg"}},
        {"розрахунків квітень", {"akt.odt"}},
        {"1187", {"rakhunok.pdf"}},
        {"полтав", {"nakaz.rtf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.words), c.names) << c.words;

    // Nothing changed: nothing is read again.
    const fulltext::PassCounts again = pass();
    EXPECT_EQ(again.read, 0);
    // The seven include the picture, which was not read the first time either.
    EXPECT_EQ(again.unchanged, 7);

    // A changed document is found by its new words and not by its old ones.
    QThread::msleep(20);
    // The short wait before this gives the rewritten file a later time than the one the index saw,
    // so the change can be noticed.
    ASSERT_TRUE(corpus::writetext(catalog.dir.path("cab/F1/lyst.txt"),
                                  QStringLiteral("Нова редакція: прошу виділити екскаватор")));
    // A deleted one leaves the index.
    QFile::remove(catalog.dir.path("cab/F1/vidpovid.txt"));
    // The new list leaves out the deleted document and changes the description of romashka.docx,
    // whose file stays the same.
    catalog.builder.descriptions("cab/F1/DOC.INI",
                                 {{"romashka.docx", QStringLiteral("Договір з Ромашкою")},
                                  {"lyst.txt", QStringLiteral("Лист")},
                                  {"skan.jpg", QStringLiteral("Скан паспорта")}});
    const fulltext::PassCounts third = pass();
    // One read for the rewritten text. The new description counts as relabelled and does not cause
    // the file to be read again.
    EXPECT_EQ(third.read, 1);
    EXPECT_EQ(third.removed, 1);
    EXPECT_EQ(third.relabelled, 1);
    EXPECT_EQ(found("екскаватор"), QStringList{"lyst.txt"});
    EXPECT_TRUE(found("лебідку").isEmpty());
    EXPECT_TRUE(found("коштів").isEmpty());
    // This word was the removed document's description, so the description must leave the index
    // together with the text.
    EXPECT_TRUE(found("відповідь").isEmpty());
    EXPECT_EQ(found("ромашкою"), QStringList{"romashka.docx"}); // the new description
    EXPECT_EQ(index.count(), 6);
}

// A pass is stopped before it has read a file, and the next one over the same index must do the
// whole of the reading.
TEST_F(FullTextPass, StoppedPassGoesOnWhereItStopped) {
    fulltext::PassControl control;
    control.paused = true; // nothing is read while paused
    // A thread of its own, because updateindex does not return until the pass ends, and a paused
    // pass ends when somebody stops it.
    std::thread stopper([&] {
        // The picture needs no reading and is done even while paused, so a count of 1 shows that
        // the pass is under way.
        while (control.done < 1)
            QThread::msleep(5);
        // Leaves time for a read that should not happen, which would then show in the counts.
        QThread::msleep(50);
        control.stop = true;
        // Taking the mutex before notifying matters: a waiter that looked at stop just before it
        // was set holds the mutex until it sleeps, so the wake-up cannot fall between its look and
        // its sleep.
        std::lock_guard lock(control.mutex);
        control.wake.notify_all();
    });
    const fulltext::PassCounts stopped =
        fulltext::updateindex(index, extractor, 2, catalog.documents(), control);
    // Joined before the checks, since the thread uses the local control and a std::thread
    // destroyed unjoined ends the program.
    stopper.join();
    EXPECT_FALSE(stopped.finished);
    EXPECT_EQ(stopped.read, 0);
    // A later pass (another run of the program) reads what is left.
    const fulltext::PassCounts rest = pass();
    EXPECT_TRUE(rest.finished);
    EXPECT_EQ(rest.read, 6);
    EXPECT_EQ(found("полтав"), QStringList{"nakaz.rtf"});
}

TEST_F(FullTextPass, PausedIndexerReadsNothingUntilResumed) {
    fulltext::BackgroundIndexer indexer(cache.path("paused.sqlite"), 2);
    // Paused before it is given documents, so there is no moment in which a file could be read.
    indexer.setpaused(true);
    indexer.update(catalog.documents());
    // The picture is indexed by its description at once; no file is read.
    QElapsedTimer waited;
    waited.start();
    // The limit of ten seconds turns a stuck indexer into a failed check instead of a test that
    // hangs.
    while (indexer.progress().done < 1 && waited.elapsed() < 10000)
        QThread::msleep(5);
    // Time enough for a wrongly started read to raise the count above 1.
    QThread::msleep(100);
    fulltext::BackgroundIndexer::Progress paused = indexer.progress();
    // A paused pass still counts as running: one of seven is done and the rest wait.
    EXPECT_TRUE(paused.running);
    EXPECT_EQ(paused.done, 1);
    EXPECT_EQ(paused.total, 7);
    indexer.setpaused(false);
    indexer.wait();
    const fulltext::BackgroundIndexer::Progress done = indexer.progress();
    EXPECT_FALSE(done.running);
    EXPECT_EQ(done.done, 7);
    EXPECT_TRUE(done.error.isEmpty());
}

TEST_F(FullTextPass, TwoIndexersOnOneIndex) {
    // Two instances of the program keep the same cache at once, from its start.
    const QString file = cache.path("fresh.sqlite");
    // Both are given the same file, which does not exist yet, so creating the index is part of
    // what they do side by side.
    fulltext::BackgroundIndexer one(file, 1), two(file, 1);
    const std::vector<fulltext::Document> documents = catalog.documents();
    // Both are started before either is waited for, so that their passes can overlap.
    one.update(documents);
    two.update(documents);
    one.wait();
    two.wait();
    EXPECT_TRUE(one.progress().error.isEmpty()) << qPrintable(one.progress().error);
    EXPECT_TRUE(two.progress().error.isEmpty()) << qPrintable(two.progress().error);
    fulltext::Index both(file);
    // Seven and not fourteen: a document put in by both indexers is still one entry.
    EXPECT_EQ(both.count(), 7);
    EXPECT_EQ(pathsof(both.search(QStringLiteral("1187"), -1)),
              QStringList{catalog.dir.path("cab/F2/rakhunok.pdf")});
}

// The program itself, copied with its extraction worker beside a catalog, so
// that the catalog is its program directory.
struct Ran {
    // Stays -1 when the program could not be started for want of a pipe, and is -1 as well when a
    // signal ended it, so it differs from the exit codes the tests expect.
    int code = -1;
    QString out, err;
};

// Reads until the other end is closed, then closes its own end. It returns only when no process
// holds the write end any more, so the parent must have closed its copy first.
QByteArray drain(int fd) {
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

Ran runprogram(const QString& exe, const QStringList& args, const QString& cachehome) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    // Owns the bytes that argv points into. It must be complete before the pointers are taken, and
    // must live until the program is started.
    std::vector<QByteArray> argv8{QFile::encodeName(exe)};
    for (const QString& a : args)
        argv8.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argv8)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const QByteArray cache = QFile::encodeName(cachehome);
    // The child puts the pipes in place of its standard outputs and takes the display variables
    // out of its environment, so the search has to manage without a screen. If the program cannot
    // be started it exits with 127, which the tests tell apart from the program's own 0, 1 and 2.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::setenv("XDG_CACHE_HOME", cache.constData(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The outputs are a few lines: stdout first, then stderr, cannot fill a pipe.
    Ran ran;
    // The parent's copies of the write ends are closed by now, so this ends when the program does.
    // The exit status is collected after both outputs are read.
    ran.out = QString::fromUtf8(drain(out[0]));
    ran.err = QString::fromUtf8(drain(err[0]));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(FullTextCommandLine, PrintsMatchesBestFirstWithExitCodes) {
    Catalog catalog;
    catalog.make();
    const QString exe = catalog.dir.path("foldarium");
    const QString built = QStringLiteral(FOLDARIUM_EXE);
    ASSERT_TRUE(QFile::copy(built, exe));
    ASSERT_TRUE(QFile::copy(QFileInfo(built).absolutePath() + "/foldarium-extract",
                            catalog.dir.path("foldarium-extract")));
    // One cache for the runs of this test, so later runs find the index made by the first and have
    // to notice what changed since.
    TempDir cache;

    // The prefix matches the description "Рахунок" and the word "рахунком" in the text of akt.odt.
    // "Розрахунків" in that text holds the same letters but does not begin with them.
    const Ran found = runprogram(exe, {"--search", "рахун"}, cache.path());
    EXPECT_EQ(found.code, 0) << qPrintable(found.err);
    // The description's match first, then the text's.
    EXPECT_EQ(found.out.toStdString(),
              QStringLiteral("Господарство / Акти / Рахунок\t%1\n"
                             "Господарство / Акти / Акт звірки\t%2\n")
                  .arg(catalog.dir.path("cab/F2/rakhunok.pdf"), catalog.dir.path("cab/F2/akt.odt"))
                  .toStdString());
    EXPECT_TRUE(found.err.isEmpty()) << qPrintable(found.err); // no terminal, no progress

    // The other spelling of the option, with the words in the opposite order to the text.
    const Ran two = runprogram(exe, {"--search=Ромашка ТОВ"}, cache.path());
    EXPECT_EQ(two.code, 0);
    EXPECT_EQ(two.out.toStdString(), QStringLiteral("Господарство / Договори / Договір 1\t%1\n")
                                         .arg(catalog.dir.path("cab/F1/romashka.docx"))
                                         .toStdString());

    const Ran none = runprogram(exe, {"--search", "екскаватор"}, cache.path());
    // Finding nothing is not an error: the code is 1 and standard output stays empty.
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.out.isEmpty());

    // The next run sees the change on disk.
    QThread::msleep(20);
    ASSERT_TRUE(corpus::writetext(catalog.dir.path("cab/F1/vidpovid.txt"),
                                  QStringLiteral("Погоджено оренду: екскаватор")));
    // The search brings the index up to date before it answers, so the new word is found without a
    // separate command.
    const Ran changed = runprogram(exe, {"--search", "екскаватор"}, cache.path());
    EXPECT_EQ(changed.code, 0);
    EXPECT_TRUE(changed.out.startsWith(QStringLiteral("Господарство / Договори / Відповідь\t")));
    // The word from the replaced text must not be found any more.
    const Ran old = runprogram(exe, {"--search", "коштів"}, cache.path());
    EXPECT_EQ(old.code, 1);

    // No words at all, words made of separators alone, and an unknown option: these are mistakes
    // in the call, answered with code 2 and a message on standard error, so that a script can tell
    // them from an empty result.
    for (const QStringList& bad : {QStringList{"--search"}, QStringList{"--search", " ;- "},
                                   QStringList{"--search", "x", "--bogus"}}) {
        const Ran ran = runprogram(exe, bad, cache.path());
        EXPECT_EQ(ran.code, 2) << qPrintable(bad.join(' '));
        EXPECT_TRUE(ran.out.isEmpty());
        EXPECT_FALSE(ran.err.isEmpty());
    }
}

// Letters as the keyboard sends them (QTest::keyClicks knows only ASCII).
void type(QWidget* widget, const QString& text) {
    // Sends a press and a release for each character. The key code stays unknown and the letter
    // travels as the event's text, which is where a line edit takes it from.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The window's search, as a user types it.
class FullTextWindow : public testing_support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The switch is static and so outlives the window; it is set before a test calls start().
        TForm1::setfulltextindexing(true);
    }
    void TearDown() override {
        AppFixture::TearDown();
        // Turned off again after the window is torn down, so that tests which run later in this
        // process start without indexing.
        TForm1::setfulltextindexing(false);
    }
    void waitindexed() {
        QElapsedTimer t;
        t.start();
        // The indexer appears some time after start(), from the event loop. The wait therefore has
        // to handle events; a plain sleep would hold up what it is waiting for.
        while (!Form1->fulltextindexer() && t.elapsed() < 10000)
            QTest::qWait(10);
        ASSERT_NE(Form1->fulltextindexer(), nullptr);
        // From here on the first pass is over, and the tests can count on its result.
        Form1->fulltextindexer()->wait();
    }
    // The rows are drawn by labels with markup in them, so the plain line is taken from the item's
    // accessible text.
    QStringList listed() const {
        QStringList lines;
        for (int i = 0; i < Form1->FullTextList1->count(); ++i)
            lines << Form1->FullTextList1->item(i)->data(Qt::AccessibleTextRole).toString();
        return lines;
    }
};

TEST_F(FullTextWindow, TypedWordsListMatchesEnterSelectsThenOpens) {
    catalog.standard();
    // The stem ромаш stands in a.txt as "Ромашці" and in c.txt as "ромашками", in different
    // cabinets; b.txt has neither.
    dir.write("cab1/F1/a.txt", QStringLiteral("Прибуток зріс завдяки Ромашці").toUtf8());
    dir.write("cab1/F1/b.txt", QStringLiteral("Активи і пасиви").toUtf8());
    dir.write("cab2/G1/c.txt", QStringLiteral("Прошу надати відпустку з ромашками").toUtf8());
    // In place before the window is used, to record what would be opened.
    testing_support::RecordingOpener opener;
    start();
    waitindexed();

    QTest::keyClick(Form1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(Form1->FullTextEdit1, nullptr);
    EXPECT_TRUE(Form1->FullTextEdit1->isVisible());
    EXPECT_TRUE(Form1->FullTextEdit1->hasFocus());
    type(Form1->FullTextEdit1, QStringLiteral("ромаш"));
    // Taken straight after the last key with no wait in between: the list follows the typing at
    // once.
    const QStringList two = listed();
    ASSERT_EQ(two.size(), 2) << qPrintable(two.join('\n'));
    EXPECT_TRUE(two.join('\n').contains(QStringLiteral("Річний звіт — Бухгалтерія / Звіти")));
    EXPECT_TRUE(two.join('\n').contains(QStringLiteral("Заява на відпустку — Кадри / Заяви")));
    // The found word is marked in the line of context.
    const auto* label =
        qobject_cast<QLabel*>(Form1->FullTextList1->itemWidget(Form1->FullTextList1->item(0)));
    ASSERT_NE(label, nullptr);
    // Either document may rank first, so both letter cases are accepted. The quote and bracket
    // before the word are the end of the tag that marks it.
    EXPECT_TRUE(label->text().contains(QStringLiteral("\">Ромаш")) ||
                label->text().contains(QStringLiteral("\">ромаш")))
        << qPrintable(label->text());

    // A second word narrows the list to c.txt, which alone has both.
    type(Form1->FullTextEdit1, QStringLiteral(" відпуст"));
    ASSERT_EQ(listed().size(), 1);
    // Enter in the field takes the match without a step into the list. It selects the document in
    // the tree and expands the folder that holds it.
    QTest::keyClick(Form1->FullTextEdit1, Qt::Key_Return);
    EXPECT_EQ(Form1->TreeView1->selected(), testing_support::standard::docC);
    EXPECT_TRUE(Form1->TreeView1->isexpanded(testing_support::standard::folderG1));

    // Down into the list and a double-click choose too.
    QTest::keyClick(Form1->FullTextEdit1, Qt::Key_A, Qt::ControlModifier);
    // The old words are selected by now, so the first letter typed replaces them.
    type(Form1->FullTextEdit1, QStringLiteral("пасив"));
    ASSERT_EQ(listed().size(), 1);
    QTest::keyClick(Form1->FullTextEdit1, Qt::Key_Down);
    EXPECT_TRUE(Form1->FullTextList1->hasFocus());
    QListWidget* list = Form1->FullTextList1;
    const QRect at = list->visualItemRect(list->item(0));
    // Sent to the viewport, because visualItemRect gives its rectangle in the viewport's
    // coordinates.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(Form1->TreeView1->selected(), testing_support::standard::docB);

    // A second Enter opens the document.
    if (testing_support::RecordingOpener::available()) {
        // The double-click has already selected this document in the tree, so Enter now opens it.
        QTest::keyClick(list, Qt::Key_Return);
        const QStringList record = opener.waitforrecord();
        ASSERT_FALSE(record.isEmpty());
        EXPECT_TRUE(record.first().endsWith(QStringLiteral("b.txt"))) << qPrintable(record.first());
    }

    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(Form1->FullText1->isVisible());
}

// A load through a file server lets timers run while it waits for an answer,
// with the tree emptied for the new nodes: the first question of the load on
// the application's thread handles events here, once.
class EventsMidLoad : public platform::ForwardingFileOps {
  public:
    // The base class is given the layer in force before this object takes its place, so calls are
    // passed on to that layer and not back to this one. The previous layer is kept to be restored
    // by the destructor.
    explicit EventsMidLoad(std::function<void()> then)
        : ForwardingFileOps(platform::fileops()), m_then(std::move(then)),
          m_previous(platform::setfileops(this)) {}
    ~EventsMidLoad() override { platform::setfileops(m_previous); }

  protected:
    // Runs ahead of a file operation; returning true lets the operation go on as usual.
    bool before(Call call, const QString&, const QString&) override {
        // The indexer works on other threads, and their file calls must not handle the window's
        // events, hence the test of the thread. The flag is set before the events are handled, so
        // a file call made by one of them does not come in here again.
        if ((call == Call::Stat || call == Call::ReadWithInfo) &&
            QThread::currentThread() == qApp->thread() && !std::exchange(m_done, true)) {
            QCoreApplication::processEvents();
            m_then();
        }
        return true;
    }

  private:
    std::function<void()> m_then;
    bool m_done = false;
    platform::FileOps* m_previous;
};

// If the hand-over left from the first rebuild ran during the second, it would find the tree
// empty, and a pass over an empty list would remove every document from the index.
TEST_F(FullTextWindow, ATimerOfOneLoadNeverHandsOverTheTreeOfTheNext) {
    catalog.standard();
    dir.write("cab1/F1/a.txt", QStringLiteral("Звіт про оренду").toUtf8());
    start();
    waitindexed();
    // A second connection to the indexer's own file, for counting what it holds at a given moment.
    fulltext::Index index(Form1->fulltextindexer()->indexfile());
    ASSERT_EQ(index.count(), 3);
    // A rebuild, whose hand-over to the indexer waits for the events; then
    // another, during which they come.
    Form1->updatetree();
    // Stays -1 if the hook does not run, so the check for 3 also proves that events were handled
    // during the load.
    qint64 midload = -1;
    {
        // Bound to the block, so the usual file layer is back before the rest of the test.
        EventsMidLoad layer([&] {
            // Waits for a pass that the events may have started; the count taken next would show
            // its damage.
            Form1->fulltextindexer()->wait();
            midload = index.count();
        });
        Form1->updatetree();
    }
    EXPECT_EQ(midload, 3); // no pass over an empty catalog took everything out
    // Lets the second rebuild's own hand-over run, after which its pass can be waited for.
    QTest::qWait(50);
    Form1->fulltextindexer()->wait();
    EXPECT_EQ(index.count(), 3);
    Form1->fulltextopen();
    Form1->FullTextEdit1->setText(QStringLiteral("оренд"));
    EXPECT_EQ(listed().size(), 1);
}

TEST_F(FullTextWindow, RebuildAfterACommandTakesTheNewList) {
    catalog.standard();
    dir.write("cab1/F1/a.txt", QStringLiteral("Звіт про оренду").toUtf8());
    start();
    waitindexed();
    Form1->fulltextopen();
    Form1->FullTextEdit1->setText(QStringLiteral("оренд"));
    EXPECT_EQ(listed().size(), 1);
    // A document that arrived on disk and the rebuild after it.
    dir.write("cab1/F1/a.txt", QStringLiteral("Звіт про продаж").toUtf8());
    // The new list names a.txt alone, and the rebuild must take both this change and the new text
    // into the index.
    catalog.descriptions("cab1/F1/DOC.INI", {{"a.txt", QStringLiteral("Річний звіт")}});
    Form1->updatetree();
    // The hand-over after a rebuild comes from the event loop. Without this, wait() could return
    // before the new pass had begun, and the search would see the old text.
    QTest::qWait(50);
    Form1->fulltextindexer()->wait();
    Form1->FullTextEdit1->setText(QStringLiteral("продаж"));
    EXPECT_EQ(listed().size(), 1);
    Form1->FullTextEdit1->setText(QStringLiteral("оренд"));
    EXPECT_TRUE(listed().isEmpty());
    // The menu's way in.
    Form1->fulltextclose();
    // The panel was closed just before, so its being visible afterwards is the work of the menu
    // action.
    Form1->NFullText->trigger();
    EXPECT_TRUE(Form1->FullTextEdit1->isVisible());
}

} // namespace
