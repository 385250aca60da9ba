// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// The INI layer: the text core from strings, then the file on disk.
#include "storage/inifile.h"

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "support/child.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using platform::IniText;
using platform::TIniFile;
using Op = platform::FailingFileOps::Op;
using testing_support::makefifo;
using testing_support::TempDir;

namespace {

// Text to cp1251 bytes exactly as written (line ends included).
QByteArray cp(const QString& text) {
    // Encoding fails when a character has no cp1251 form. Throwing then makes a bad test text fail
    // its own test at the spot, instead of dereferencing an empty result.
    auto bytes = platform::cp1251::encode(text);
    if (!bytes) throw std::runtime_error("test text has no cp1251 form");
    return *bytes;
}

// The answer asked for when nothing is found. It differs from every value the tests store, and
// from the empty string, so "key missing" and "key present but empty" stay two different results.
const QString def = QStringLiteral("<default>");

// A readable, unique test name from a case's description.
template <class Case> std::string casename(const testing::TestParamInfo<Case>& info) {
    // Test names may hold only ASCII letters, digits and underscores, so everything else becomes
    // an underscore: "value holds '='" turns into "value_holds____". Two descriptions can end up
    // alike after that, which is why the index goes in front.
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return std::to_string(info.index) + "_" + n;
}

// ---- reading ----

struct ReadCase {
    const char* name;
    QString text;
    QString section;
    QString key;
    std::optional<QString> expected; // nothing: the default
};

// Both Read tests run over every row, so a new row is checked through the lookup by name and
// through the lookup by position. Rows hold text, not bytes: cp() encodes it inside the test,
// where a throw is reported as that test's failure.
const std::vector<ReadCase> readcases = {
    {"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
    {"blanks around names and value", "  [ Sec ]  \r\n \t Key \t=  a value \t\r\n", "Sec", "Key",
     "a value"},
    {"asked names are trimmed too", "[Sec]\r\nKey=v\r\n", " Sec ", " Key", "v"},
    {"double quotes removed", "[s]\r\nk= \"  quoted  \" \r\n", "s", "k", "  quoted  "},
    {"single quotes removed", "[s]\r\nk='x'\r\n", "s", "k", "x"},
    {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
    {"mismatched quotes kept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
    {"one quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
    {"only the outer pair goes", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "a\"b"},
    {"empty value is not the default", "[s]\r\nk=\r\n", "s", "k", ""},
    {"blank value is empty", "[s]\r\nk=   \r\n", "s", "k", ""},
    {"missing key", "[s]\r\nk=v\r\n", "s", "other", std::nullopt},
    {"missing section", "[s]\r\nk=v\r\n", "t", "k", std::nullopt},
    {"empty text", "", "s", "k", std::nullopt},
    {"value holds '='", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
    {"latin case ignored", "[Docs]\r\nDescription=v\r\n", "DOCS", "description", "v"},
    {"cyrillic case ignored", "[Папка]\r\nОпис=v\r\n", "ПАПКА", "оПИС", "v"},
    {"yo case ignored", "[Ёлка]\r\nk=v\r\n", "ёЛКА", "K", "v"},
    {"ukrainian letters", "[Її Ґанок Єва]\r\nk=v\r\n", "її ґанок єва", "k", "v"},
    {"comment line", "[s]\r\n;k=v\r\n", "s", ";k", std::nullopt},
    {"indented comment", "[s]\r\n  ;k=v\r\n", "s", "k", std::nullopt},
    {"comment with a bracket is no header", "[s]\r\n; [t]\r\nk=v\r\n", "s", "k", "v"},
    {"first duplicate key", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
    {"first duplicate section", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
    {"later duplicate not consulted", "[s]\r\na=1\r\n[S]\r\nk=2\r\n", "s", "k", std::nullopt},
    {"CR LF", "[s]\r\na=1\r\nk=v\r\n", "s", "k", "v"},
    {"lone CR", "[s]\ra=1\rk=v\r", "s", "k", "v"},
    {"lone LF", "[s]\na=1\nk=v\n", "s", "k", "v"},
    {"mixed line ends", "[s]\ra=1\nk=v\r\n[t]\rk=w", "t", "k", "w"},
    {"no final line end", "[s]\r\nk=v", "s", "k", "v"},
    {"line without '='", "[s]\r\nk\r\n", "s", "k", std::nullopt},
    {"key before first section", "k=v\r\n[s]\r\n", "s", "k", std::nullopt},
    {"header without ']'", "[abc \r\nk=v\r\n", "abc", "k", "v"},
    {"text after ']'", "[abc] junk\r\nk=v\r\n", "abc", "k", "v"},
    {"empty key line name", "[s]\r\n=v\r\nk=w\r\n", "s", "k", "w"},
    {"blank lines between", "[s]\r\n\r\n  \r\nk=v\r\n", "s", "k", "v"},
    // Vertical tab is a blank wherever space and TAB are.
    {"vertical tabs around names and value", "\v[\vSec\v]\r\n\vKey\v=\v value\v\r\n", "Sec", "Key",
     "value"},
    {"vertical tab before a comment", "[s]\r\n\v;k=v\r\n", "s", "\v;k", std::nullopt},
    {"vertical tab line is blank", "[s]\r\n\v\r\nk=v\r\n", "s", "k", "v"},
    // An asked name loses its spaces only: a TAB or vertical tab stays in it.
    {"TAB before an asked section", "[Sec]\r\nKey=v\r\n", "\tSec", "Key", std::nullopt},
    {"TAB after an asked key", "[Sec]\r\nKey=v\r\n", "Sec", "Key\t", std::nullopt},
    {"vertical tab in an asked key", "[Sec]\r\nKey=v\r\n", "Sec", "\vKey", std::nullopt},
};

// Found by GoogleTest through the type's namespace, so it has to stay in the same one as ReadCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, Value) {
    const ReadCase& c = GetParam();
    const IniText ini(cp(c.text));
    // A row without an expected value means the lookup must hand back exactly the default it was
    // given, while a row expecting "" must not get the default.
    EXPECT_EQ(ini.value(c.section, c.key, def), c.expected.value_or(def));
}

// The fast path must agree with the lookup by name for every section,
// duplicates included.
TEST_P(Read, ValueatAgreesWithValue) {
    const ReadCase& c = GetParam();
    const IniText ini(cp(c.text));
    // valueat() takes cp1251 bytes by pointer and length, where value() takes a QString. The
    // encoded key is kept in a named variable so that the bytes outlive the calls in the loop.
    const QByteArray key = cp(c.key);
    // For "[s] k=1 [S] k=2" section 1 must answer "1", not "2": the name at position 1 matches the
    // first section, and that one wins. The row asking for " Key" also holds valueat() to the same
    // trimming of spaces as value().
    for (int i = 0; i < ini.sectioncount(); ++i)
        EXPECT_EQ(ini.valueat(i, {key.constData(), size_t(key.size())}, def),
                  ini.value(ini.sectionname(i), c.key, def))
            << "section " << i;
}

// A parameterised suite runs nothing until it is instantiated; this line ties the table to both
// tests and names each run through casename().
INSTANTIATE_TEST_SUITE_P(Ini, Read, testing::ValuesIn(readcases), casename<ReadCase>);

// A name runs from "[" to "]", or to the end of the line when the bracket is missing, so "[x"
// gives "x" and "[]" gives an empty name. Keys before a header and commented headers add no
// section, and names differing only in case are all listed, each as spelled.
TEST(IniSections, InFileOrderWithSpellingAndDuplicates) {
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"k=v\r\n; [no]\r\n", {}},
        {"[B]\r\nk=1\r\n[a]\r\n[ Ж ]\r\n[b]\r\n", {"B", "a", "Ж", "b"}},
        {"[x\r\n[]\r\n[y]", {"x", "", "y"}},
        {"[Ёж]\r[ЁЖ]\n[ёж]", {"Ёж", "ЁЖ", "ёж"}},
    };
    for (const auto& c : cases) {
        const IniText ini(cp(c.text));
        EXPECT_EQ(ini.sections(), c.expected) << c.text.toStdString();
        // Stops here on a wrong count, because the loop below indexes the expected list with the
        // parsed count and would run past its end if the parser found too many sections.
        ASSERT_EQ(ini.sectioncount(), c.expected.size());
        for (int i = 0; i < ini.sectioncount(); ++i)
            EXPECT_EQ(ini.sectionname(i), c.expected[i]);
    }
}

TEST(IniLimits, LongValueAndManySections) {
    // Each letter takes one byte in cp1251, so the value is 10000 bytes long. The key z behind it
    // shows that the parser also finds the right end of such a line.
    const QString longvalue(10000, QChar(0x0436)); // ж
    IniText one(cp("[s]\r\nk=" + longvalue + "\r\nz=1\r\n"));
    EXPECT_EQ(one.value("s", "k", def), longvalue);
    EXPECT_EQ(one.value("s", "z", def), "1");

    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += cp(QStringLiteral("[Документ%1]\r\nDescription=Опис %1\r\n").arg(i));
    // This header matches "Документ17" with case ignored, and becomes section 5000, after the
    // sections 0 to 4999. The expected count is therefore 5001.
    text += cp("[документ17]\r\nDescription=later\r\n"); // a duplicate at the very end
    const IniText many(text);
    ASSERT_EQ(many.sectioncount(), 5001);
    for (int i = 0; i < 5000; ++i) {
        // ASSERT rather than EXPECT: one wrong lookup would most likely be followed by thousands
        // more, and the first one tells enough.
        ASSERT_EQ(many.valueat(i, "Description", def), QStringLiteral("Опис %1").arg(i));
        ASSERT_EQ(many.sectionname(i), QStringLiteral("Документ%1").arg(i));
    }
    // Position 5000 is the late duplicate, whose own text says "later". The expected "Опис 17"
    // belongs to section 17, the first of that name, just as value() would answer.
    EXPECT_EQ(many.valueat(5000, "Description", def), "Опис 17");
    EXPECT_EQ(many.value("ДОКУМЕНТ4999", "description", def), "Опис 4999");
    // The names end at 4999, so this one is missing although position 5000 exists. A number in a
    // name and a position in the file are separate things.
    EXPECT_EQ(many.value("Документ5000", "Description", def), def);
    // Positions run from 0 to 5000. One past the end and a negative one both give the default, so
    // a caller's index may be out of range without reading outside the section list.
    EXPECT_EQ(many.valueat(5001, "Description", def), def);
    EXPECT_EQ(many.valueat(-1, "Description", def), def);
}

// Positions in the text are ints: a text they cannot address is refused with
// our error (it threw std::length_error past every handler).
TEST(IniLimits, TextTooLargeIsRefused) {
    // One byte over the limit, the smallest length that must be refused. The bytes stay
    // uninitialised, so the test does not spend time filling a buffer of that size.
    QByteArray huge(IniText::maxsize + 1, Qt::Uninitialized); // never touched
    // The constructor itself must throw, and with platform::Error, the type that the file layer's
    // callers catch. Any other exception type fails the check.
    EXPECT_THROW(IniText{std::move(huge)}, platform::Error);
}

// A file layer whose reads of DOC.INI give a text past the limit, as a 2 GiB
// file would, without writing one.
class HugeReads : public platform::FailingFileOps {
  public:
    using FailingFileOps::FailingFileOps;
    // Matches on the end of the path, so just DOC.INI seems huge. Every other read, and every
    // operation not overridden here, goes through the wrapped layer as usual.
    std::optional<QByteArray> readall(const QString& path) override {
        if (path.endsWith("DOC.INI")) return QByteArray(IniText::maxsize + 1, Qt::Uninitialized);
        return FailingFileOps::readall(path);
    }
};

TEST(IniFile, TooLargeFileReadsAsUnreadableAndIsNotWritten) {
    TempDir tmp;
    tmp.write("DOC.INI", cp("[a]\r\nk=1\r\n"));
    // Wraps the layer in use now, so it has to be built before setfileops() installs it; the other
    // way round it would be given itself to forward to.
    HugeReads huge(platform::fileops());
    platform::setfileops(&huge);
    // Declared after the layer, so it runs before the layer is destroyed. The global pointer is
    // thus taken back even when the test ends early, and does not dangle into the next test.
    const auto reset = qScopeGuard([] { platform::setfileops(nullptr); });
    TIniFile ini(tmp.path("DOC.INI"));
    // The old entry shows that ReadSections() replaces the contents of the list, even when there
    // is nothing to put in it.
    QStringList list{"stale"};
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(ini.ReadString("a", "k", def), def);
    QString error;
    try {
        // A write has to read the present text first. When that is too large the write must stop
        // with its usual error: going on from an empty text would replace section a with the new
        // entry alone.
        ini.WriteString("a", "k", "2");
    } catch (const platform::Error& e) {
        error = e.message();
    }
    EXPECT_EQ(error, "Unable to write to " + tmp.path("DOC.INI"));
    // The file on disk is still the small one written at the start; just the reads were made to
    // look huge. Unchanged bytes mean the failed write did not get as far as replacing it.
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[a]\r\nk=1\r\n"));
}

// ---- writing ----

struct WriteCase {
    const char* name;
    QString before;
    QString section;
    // Decides which operation runs: with a key the row calls setvalue(), without one
    // erasesection(), and then the value is ignored.
    std::optional<QString> key; // nothing: erase the section
    QString value;
    // What the call must return. False covers both refused text and an erase that finds no such
    // section, and in those rows the text after equals the text before.
    bool changed;
    QString after;
};

// The texts after are compared in full, so each row also fixes what must stay untouched: line ends
// of the lines around, comments, blank lines, unknown lines and the spelling of headers and keys.
// New lines end in CR LF even in an LF or lone CR text, while a replaced line keeps the line end
// it had.
const std::vector<WriteCase> writecases = {
    {"new file", "", "Звіт.doc", "Description", "Річний звіт", true,
     "[Звіт.doc]\r\nDescription=Річний звіт\r\n"},
    // A new section goes straight after the last line, with no blank line
    // before it, as the Windows profile functions write it.
    {"new section after a section", "[a]\r\nk=1\r\n", "b", "k", "2", true,
     "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
    {"new section after missing final line end", "[a]\r\nk=1", "b", "k", "2", true,
     "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
    {"new section after a blank last line", "[a]\r\nk=1\r\n\r\n", "b", "k", "2", true,
     "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n"},
    {"new section after a line of blanks", "[a]\r\nk=1\r\n \t\r\n", "b", "k", "2", true,
     "[a]\r\nk=1\r\n \t\r\n[b]\r\nk=2\r\n"},
    {"new section after LF text", "[a]\nk=1\n", "b", "k", "2", true, "[a]\nk=1\n[b]\r\nk=2\r\n"},
    {"new section after lone CR text", "[a]\rk=1\r", "b", "k", "2", true,
     "[a]\rk=1\r[b]\r\nk=2\r\n"},
    {"new section after a comment", "[a]\r\n; end", "b", "k", "2", true,
     "[a]\r\n; end\r\n[b]\r\nk=2\r\n"},
    {"new key before blank and comment lines", "[a]\r\nk=1\r\n\r\n; note\r\n[b]\r\nx=1\r\n", "A",
     "m", "2", true, "[a]\r\nk=1\r\nm=2\r\n\r\n; note\r\n[b]\r\nx=1\r\n"},
    {"new key in a section without keys", "[a]\r\n; c\r\n[b]\r\n", "a", "m", "2", true,
     "[a]\r\nm=2\r\n; c\r\n[b]\r\n"},
    {"new key after a header without line end", "[a]", "a", "m", "2", true, "[a]\r\nm=2\r\n"},
    {"new key after a key without line end", "[a]\r\nk=1", "a", "m", "2", true,
     "[a]\r\nk=1\r\nm=2\r\n"},
    {"new key after an unknown line stays after the last key", "[a]\r\nk=1\r\njunk\r\n", "a", "m",
     "2", true, "[a]\r\nk=1\r\nm=2\r\njunk\r\n"},
    {"preamble key is not the section's", "k=1\r\n[a]\r\n", "a", "k", "2", true,
     "k=1\r\n[a]\r\nk=2\r\n"},
    {"replace in place", "[a]\r\n  Key = old \r\nz=1\r\n", "a", "KEY", "new", true,
     "[a]\r\nKey=new\r\nz=1\r\n"},
    {"replace keeps its LF", "[a]\nk=old\nz=1\n", "a", "k", "new", true, "[a]\nk=new\nz=1\n"},
    {"replace quoted value", "[a]\r\nk=\"old\"\r\n", "a", "k", "", true, "[a]\r\nk=\r\n"},
    {"replace the first duplicate key", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3", true,
     "[a]\r\nk=3\r\nk=2\r\n"},
    {"replace without final line end gets one", "[a]\r\nk=1", "a", "k", "22", true,
     "[a]\r\nk=22\r\n"},
    {"replace keeps a lone CR", "[a]\rk=1\r", "a", "k", "2", true, "[a]\rk=2\r"},
    {"vertical tabs around a key are blanks", "[a]\r\n\vk\v=\vold\v\r\n", "a", "k", "new", true,
     "[a]\r\nk=new\r\n"},
    {"vertical tabs inside brackets are blanks", "\v[\va\v]\r\nk=1\r\n", "a", "k", "2", true,
     "\v[\va\v]\r\nk=2\r\n"},
    {"arguments lose their spaces", "[a]\r\nk=1\r\n", " a ", " k ", "2", true, "[a]\r\nk=2\r\n"},
    {"write in the first matching section", "[a]\r\nx=1\r\n[A]\r\nk=old\r\n", "a", "k", "new", true,
     "[a]\r\nx=1\r\nk=new\r\n[A]\r\nk=old\r\n"},
    {"cyrillic section matched", "[Папка]\r\nk=1\r\n", "ПАПКА", "K", "2", true,
     "[Папка]\r\nk=2\r\n"},
    {"value may hold '='", "", "a", "k", "x=y", true, "[a]\r\nk=x=y\r\n"},
    {"erase in the middle keeps other lines",
     "; head\r\n[a]\r\nk=1\r\n[b]\r\n; about b\r\nk=2\r\n\r\njunk line\r\n[c]\r\nk=3\r\n", "B",
     std::nullopt, "", true,
     "; head\r\n[a]\r\nk=1\r\n; about b\r\n\r\njunk line\r\n[c]\r\nk=3\r\n"},
    {"erase every duplicate", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n", "a", std::nullopt, "",
     true, "[b]\r\nk=2\r\n"},
    {"erase the last section without line end", "[a]\r\nk=1\r\n[b]\r\nk=2", "b", std::nullopt, "",
     true, "[a]\r\nk=1\r\n"},
    {"erase keeps lone CR lines", "[a]\rk=1\r[b]\rk=2\r", "a", std::nullopt, "", true,
     "[b]\rk=2\r"},
    {"erase cyrillic, case ignored", "[Їжак]\r\nk=1\r\n[x]\r\n", "їЖАК", std::nullopt, "", true,
     "[x]\r\n"},
    {"erase a missing section", "[a]\r\nk=1\r\n", "b", std::nullopt, "", false, "[a]\r\nk=1\r\n"},
    {"erase from empty text", "", "a", std::nullopt, "", false, ""},
    // Refusals: nothing changes.
    {"refuse CR in value", "[a]\r\n", "a", "k", "x\ry", false, "[a]\r\n"},
    {"refuse LF in value", "[a]\r\n", "a", "k", "x\ny", false, "[a]\r\n"},
    {"refuse NUL in value", "[a]\r\n", "a", "k", QString("x") + QChar(0) + "y", false, "[a]\r\n"},
    {"refuse LF in section", "", "a\nb", "k", "v", false, ""},
    {"refuse LF in key", "", "a", "k\n", "v", false, ""},
    {"refuse ']' in section", "", "a]b", "k", "v", false, ""},
    {"refuse '=' in key", "[a]\r\n", "a", "k=x", "v", false, "[a]\r\n"},
    {"refuse key starting with '['", "[a]\r\n", "a", "[k", "v", false, "[a]\r\n"},
    {"refuse key starting with '[' after blanks", "[a]\r\n", "a", "  [k", "v", false, "[a]\r\n"},
    {"refuse key starting with ';'", "[a]\r\n", "a", ";k", "v", false, "[a]\r\n"},
    {"refuse key starting with '[' after a TAB", "[a]\r\n", "a", "\t[k", "v", false, "[a]\r\n"},
    {"refuse key starting with ';' after a vertical tab", "[a]\r\n", "a", "\v;k", "v", false,
     "[a]\r\n"},
    {"refuse key of TABs", "[a]\r\n", "a", "\t\v", "v", false, "[a]\r\n"},
    {"refuse empty key", "[a]\r\n", "a", "", "v", false, "[a]\r\n"},
    {"refuse blank key", "[a]\r\n", "a", "  ", "v", false, "[a]\r\n"},
    {"refuse value without cp1251 form", "[a]\r\n", "a", "k", "łódź", false, "[a]\r\n"},
    {"refuse key without cp1251 form", "[a]\r\n", "a", "日", "v", false, "[a]\r\n"},
    {"refuse section without cp1251 form", "", "😀", "k", "v", false, ""},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class Write : public testing::TestWithParam<WriteCase> {};

TEST_P(Write, ExactTextAfter) {
    const WriteCase& c = GetParam();
    IniText ini(cp(c.before));
    // Both calls report through their result whether the text changed. Refusals do not throw at
    // this level; TIniFile turns them into an error.
    const bool changed =
        c.key ? ini.setvalue(c.section, *c.key, c.value) : ini.erasesection(c.section);
    EXPECT_EQ(changed, c.changed);
    // Compared as decoded UTF-8, so that a failure prints readable Cyrillic instead of cp1251
    // bytes.
    EXPECT_EQ(platform::cp1251::decode(ini.bytes()).toStdString(), c.after.toStdString());
    // The edited text answers like a fresh parse of its bytes.
    const IniText fresh(ini.bytes());
    // An edit changes the bytes and must also leave the section list in step with them. If it did
    // not, the next lookup in the same object would work from old positions.
    EXPECT_EQ(ini.sections(), fresh.sections());
    // A written value reads back; an erased section is gone.
    const QString expected = c.key ? c.value : def;
    // The erase rows have no key of their own, so "k" is asked for, the key their erased sections
    // held. After "erase every duplicate" just "[b] k=2" is left, and a.k gives the default. Where
    // nothing changed there is no value to read back, and the comparison passes by itself.
    const QString got = c.changed ? fresh.value(c.section, c.key.value_or("k"), def) : expected;
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Ini, Write, testing::ValuesIn(writecases), casename<WriteCase>);

// ---- the file ----

QString errortext(const std::function<void()>& action) {
    // Catches platform::Error alone, so any other exception still fails the calling test. An
    // action that succeeds gives the marker text below, which matches none of the expected
    // messages.
    try {
        action();
    } catch (const platform::Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST(IniFile, WriteCreatesExactBytesAndLeavesNoTemporary) {
    TempDir tmp;
    TIniFile ini(tmp.path("DOC.INI"));
    ini.WriteString("Звіт.doc", "Description", "Річний звіт");
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[Звіт.doc]\r\nDescription=Річний звіт\r\n"));
    // This write adds a section at the end; the next one matches the first section and its key
    // with case ignored. It replaces the value in place and keeps the spelling already in the
    // file, hence "[Звіт.doc]" and "Description" in the expected text.
    ini.WriteString("Лист.txt", "Description", "Лист");
    ini.WriteString("ЗВІТ.DOC", "description", "Новий");
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[Звіт.doc]\r\nDescription=Новий\r\n"
                                      "[Лист.txt]\r\nDescription=Лист\r\n"));
    // The listing includes dot files, so a temporary or a lock entry left in the folder would show
    // up here.
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});

    QStringList list{"stale"};
    ini.ReadSections(list);
    EXPECT_EQ(list, (QStringList{"Звіт.doc", "Лист.txt"}));
    EXPECT_EQ(ini.ReadString("лист.TXT", "DESCRIPTION", def), "Лист");
    // Read through the same object after its own writes, by position this time: section 0 is still
    // the first one written, with the new value.
    EXPECT_EQ(ini.read().valueat(0, "Description", def), "Новий");

    ini.EraseSection("звіт.doc");
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[Лист.txt]\r\nDescription=Лист\r\n"));
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
}

// A catalog copied from Windows: the file and folder spelled differently on
// disk, backslashes in the path.
TEST(IniFile, UsesTheCaseInsensitiveTwin) {
    TempDir tmp;
    tmp.write("Folder/doc.ini", cp("[a]\r\nk=1\r\n"));
    TIniFile ini(tmp.path("FOLDER\\DOC.INI"));
    EXPECT_EQ(ini.ReadString("a", "k", def), "1");
    ini.WriteString("a", "k", "2");
    // Still one file in the folder. A write that took the asked spelling literally would have made
    // a second one beside it, and later reads could then find either.
    EXPECT_EQ(tmp.entries("Folder"), QStringList{"doc.ini"});
    EXPECT_EQ(tmp.read("Folder/doc.ini"), cp("[a]\r\nk=2\r\n"));
}

TEST(IniFile, ReadersTouchNothing) {
    TempDir tmp;
    tmp.write("DOC.INI", cp("[a]\r\nk=1\r\n"));
    // Installed after the starting file is written, so the calls counted below are those of the
    // readers alone. No failure is set, and the operations work normally.
    platform::ScopedFailingFileOps ops;
    // The same three ways of reading are tried on a file that exists and on one that does not. A
    // missing file must read as an empty text, without an error and without being created.
    for (const QString name : {"DOC.INI", "MISSING.INI"}) {
        TIniFile ini(tmp.path(name));
        QStringList list{"stale"};
        ini.ReadSections(list);
        EXPECT_EQ(list.size(), name == "DOC.INI" ? 1 : 0);
        EXPECT_EQ(ini.ReadString("a", "k", def), name == "DOC.INI" ? "1" : def);
        EXPECT_EQ(ini.read().sectioncount(), name == "DOC.INI" ? 1 : 0);
    }
    // Taking the lock puts an entry into the folder, so a reader that locked would change a folder
    // it was asked only to look at. Readers rely instead on the file being replaced whole by a
    // rename.
    EXPECT_EQ(ops->calls(Op::LockDir), 0);
    EXPECT_EQ(ops->calls(Op::WriteNew), 0);
    EXPECT_EQ(ops->calls(Op::RenameReplace), 0);
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[a]\r\nk=1\r\n"));
}

TEST(IniFile, UnreadableFileReadsAsEmpty) {
    TempDir tmp;
    tmp.write("DOC.INI", cp("[a]\r\nk=1\r\n"));
    platform::ScopedFailingFileOps ops;
    // A read error shows as an empty text to readers. The writing side must not do the same: the
    // "existing file unreadable" row below expects an error, since writing over a text that could
    // not be read would lose it.
    ops->fail(Op::ReadAll, EIO);
    TIniFile ini(tmp.path("DOC.INI"));
    QStringList list{"stale"};
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(ini.ReadString("a", "k", def), def);
}

TEST(IniFile, EraseOfNothingWritesNothing) {
    TempDir tmp;
    tmp.write("DOC.INI", cp("[a]\r\nk=1\r\n"));
    platform::ScopedFailingFileOps ops;
    // Erasing a section that is not there, or from a file that is not there, counts as done and
    // raises nothing. It must also end before the write step, so that the second file is not
    // created empty.
    TIniFile(tmp.path("DOC.INI")).EraseSection("b");
    TIniFile(tmp.path("NEW.INI")).EraseSection("a");
    EXPECT_EQ(ops->calls(Op::WriteNew), 0);
    EXPECT_EQ(ops->calls(Op::RenameReplace), 0);
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[a]\r\nk=1\r\n"));
}

struct FailureCase {
    const char* name;
    // Runs when sub/DOC.INI is already written and the failing layer is installed. It can
    // therefore either set an injected failure or change real permissions on the files.
    std::function<void(TempDir&, platform::FailingFileOps&)> setup;
    bool erase; // EraseSection("a") instead of WriteString("b", "k", "v")
    // Relative to the temporary folder and written with "/"; the test turns it into backslashes.
    // The default is the file that exists, other rows name one that is missing or no file at all.
    QString file = "sub/DOC.INI";
    // When empty, the message must end right after the path. Otherwise the reason is added, with
    // this place given as a plain path with "/".
    QString refusedby = {}; // what the message names as refusing by its permissions
};

void clearownerwrite(const QString& path) {
    // Qt on Unix maps both flags to the owner's write bit, so clearing just one of them would
    // leave the bit set.
    QFile::setPermissions(path, QFile::permissions(path) & ~(QFile::WriteOwner | QFile::WriteUser));
}

// Each row stops the write at a different step, from taking the lock to the final rename, and the
// same checks follow. Only the MayWrite rows expect the added reason: a rename refused with EACCES
// and a cleared write bit give the bare message.
const std::vector<FailureCase> failurecases = {
    {"disk full on the new file", [](TempDir&, auto& ops) { ops.fail(Op::WriteNew, ENOSPC); },
     false},
    {"disk full on a file to be created",
     [](TempDir&, auto& ops) { ops.fail(Op::WriteNew, ENOSPC); }, false, "sub/NEW.INI"},
    {"rename refused", [](TempDir&, auto& ops) { ops.fail(Op::RenameReplace, EACCES); }, false},
    {"rename refused on erase", [](TempDir&, auto& ops) { ops.fail(Op::RenameReplace, EIO); },
     true},
    {"lock refused", [](TempDir&, auto& ops) { ops.fail(Op::LockDir, ENOLCK); }, false},
    {"existing file unreadable", [](TempDir&, auto& ops) { ops.fail(Op::ReadAll, EIO); }, false},
    {"file read-only", [](TempDir& t, auto&) { clearownerwrite(t.path("sub/DOC.INI")); }, false},
    {"file read-only on erase", [](TempDir& t, auto&) { clearownerwrite(t.path("sub/DOC.INI")); },
     true},
    {"directory read-only", [](TempDir& t, auto&) { clearownerwrite(t.path("sub")); }, false},
    // What another user's 0644 file tells its non-root reader (tests run as root).
    {"another user's file", [](TempDir&, auto& ops) { ops.fail(Op::MayWrite, EACCES, "DOC.INI"); },
     false, "sub/DOC.INI", "sub/DOC.INI"},
    {"another user's file on erase",
     [](TempDir&, auto& ops) { ops.fail(Op::MayWrite, EACCES, "DOC.INI"); }, true, "sub/DOC.INI",
     "sub/DOC.INI"},
    {"directory missing", [](TempDir&, auto&) {}, false, "gone/DOC.INI"},
    {"path is a directory", [](TempDir&, auto&) {}, false, "sub/"},
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, UnableToWriteLeavesTheFileAsItWas) {
    const FailureCase& c = GetParam();
    TempDir tmp;
    const QByteArray before = cp("[a]\r\nk=1\r\n");
    tmp.write("sub/DOC.INI", before);
    platform::ScopedFailingFileOps ops;
    // Must follow the write of the starting file, because some rows take away the permission which
    // that write needs.
    c.setup(tmp, ops.ops());
    // The catalog path as the catalog composes it, backslashes included.
    const QString path = tmp.path() + QString(c.file).replace('/', '\\');
    TIniFile ini(path);
    const QString error = errortext([&] {
        if (c.erase)
            ini.EraseSection("a");
        else
            ini.WriteString("b", "k", "v");
    });
    // The path appears just as the caller gave it, backslashes included, although the file is
    // looked for under its Unix form. The refusing place, when named, comes in the Unix form.
    EXPECT_EQ(error,
              "Unable to write to " + path +
                  (c.refusedby.isEmpty() ? QString()
                                         : ": немає дозволу на запис у " + tmp.path(c.refusedby)));
    // Failures still set here would also hit whatever goes through the layer from now on, so they
    // are dropped before the result is inspected.
    ops->clear();
    // One row took this bit from the folder. An ordinary user cannot remove entries from a folder
    // without it, so it is given back before the temporary folder is cleaned up.
    QFile::setPermissions(tmp.path("sub"), QFile::permissions(tmp.path("sub")) | QFile::WriteOwner);
    EXPECT_EQ(tmp.read("sub/DOC.INI"), before);
    // No half-written temporary and no lock may stay beside the file. The next line shows the same
    // one level up: the row with the missing folder must not create "gone".
    EXPECT_EQ(tmp.entries("sub"), QStringList{"DOC.INI"});
    EXPECT_EQ(tmp.entries(), QStringList{"sub"});
}

INSTANTIATE_TEST_SUITE_P(Ini, Failure, testing::ValuesIn(failurecases), casename<FailureCase>);

TEST(IniFile, RefusedTextRaisesAndCreatesNothing) {
    TempDir tmp;
    const QString path = tmp.path("DOC.INI");
    TIniFile ini(path);
    // The letters have no cp1251 form, and the key in the next call holds "=". The text layer
    // answers both with false, and here that becomes the same error as a failed write, before any
    // file is made.
    EXPECT_EQ(errortext([&] { ini.WriteString("a", "k", "łódź"); }), "Unable to write to " + path);
    EXPECT_EQ(errortext([&] { ini.WriteString("a", "k=", "v"); }), "Unable to write to " + path);
    EXPECT_TRUE(tmp.entries().isEmpty());
}

TEST(IniFile, WriteStringsIsOneWriteOfAllOrNothing) {
    TempDir tmp;
    const QString path = tmp.path("DOC.INI");
    TIniFile ini(path);
    ini.WriteString("a.txt", "Description", "A");
    {
        // No failure is set; the layer is here to count. The block ends its life before the
        // refused call further down.
        platform::ScopedFailingFileOps counting;
        ini.WriteStrings({{"b.txt", "Description", "B"},
                          {"c.txt", "Description", "C"},
                          {"A.TXT", "Description", "A2"}});
        // Three entries, one new file and one lock: the entries are applied to the text in memory
        // first. With one write for each, another process could see or change the file between two
        // of them.
        EXPECT_EQ(counting->calls(platform::FailingFileOps::Op::WriteNew), 1);
        EXPECT_EQ(counting->calls(platform::FailingFileOps::Op::LockDir), 1);
    }
    // The third entry matches the existing a.txt and replaces its value in place, so that section
    // stays first. The two new ones follow in the order given.
    const QByteArray after = cp("[a.txt]\r\nDescription=A2\r\n[b.txt]\r\nDescription=B\r\n"
                                "[c.txt]\r\nDescription=C\r\n");
    EXPECT_EQ(tmp.read("DOC.INI"), after);
    // One refused entry refuses them all.
    EXPECT_EQ(errortext([&] {
                  // The first entry is fine by itself and the second is refused for the "]" in its
                  // section. Since d.txt must not appear afterwards, entries already applied have
                  // to be dropped when a later one fails.
                  ini.WriteStrings({{"d.txt", "Description", "D"}, {"e]", "Description", "E"}});
              }),
              "Unable to write to " + path);
    EXPECT_EQ(tmp.read("DOC.INI"), after);
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
}

// Children forked at once behind a gate; each runs `work(child)`. Returns
// whether every child ended normally with status 0.
bool inchildren(int count, const std::function<void(int)>& work) {
    // Nothing is ever written to this pipe. Its end of file is the starting signal, which reaches
    // all waiting children together.
    int gate[2];
    if (pipe(gate) != 0) return false;
    std::vector<pid_t> pids;
    for (int c = 0; c < count; ++c) {
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // Each child inherits the write end. The read below returns only when the last copy is
            // closed, so a child keeping its own would wait for ever.
            close(gate[1]);
            char byte;
            (void)!read(gate[0], &byte, 1); // all start when the parent closes the gate
            int status = 0;
            // An exception must not leave the child by way of the test runner's own frames, or the
            // copy would go on running tests. It becomes exit status 1 instead. A failed EXPECT
            // inside the work does not change the status, so work has to throw to report a
            // failure.
            try {
                work(c);
            } catch (...) {
                status = 1;
            }
            // Leaves without running destructors or exit handlers. The child holds copies of the
            // parent's objects, among them the temporary folder, which is the parent's to remove.
            _exit(status);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    // Opens the gate: with the parent's copy of the write end gone, the blocked reads return and
    // the children begin.
    close(gate[1]);
    bool ok = true;
    for (const pid_t pid : pids) {
        int status = -1;
        // The earlier result stands last in the chain, so waitpid() runs for every child even
        // after one has failed, and none is left behind unreaped.
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

// Several processes append to one DOC.INI at once; the directory lock keeps
// every read-modify-write whole, so no section is lost.
TEST(IniFile, ConcurrentWritersLoseNoSection) {
    TempDir tmp;
    const QString path = tmp.path("DOC.INI");
    constexpr int children = 6;
    constexpr int each = 25;
    EXPECT_TRUE(inchildren(children, [&](int c) {
        // Made inside the child, so the processes share nothing but the path. The file does not
        // exist yet, which makes its creation part of the race.
        TIniFile ini(path);
        for (int i = 0; i < each; ++i)
            ini.WriteString(QStringLiteral("Документ%1-%2").arg(c).arg(i), "Description",
                            QStringLiteral("Опис %1-%2").arg(c).arg(i));
    }));
    const IniText ini = TIniFile(path).read();
    // 6 children with 25 sections each make 150. If two writers started from the same text, the
    // later rename would drop the earlier one's section and the count would fall short.
    EXPECT_EQ(ini.sectioncount(), children * each);
    for (int c = 0; c < children; ++c)
        for (int i = 0; i < each; ++i)
            EXPECT_EQ(ini.value(QStringLiteral("документ%1-%2").arg(c).arg(i), "description", def),
                      QStringLiteral("Опис %1-%2").arg(c).arg(i));
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
}

} // namespace

// ---- the file as other programs and users leave it ----

namespace {

// Writes an entry that the tests' starting text, with just section a, does not hold. A write that
// went through by mistake therefore shows in the file as well as in the returned text.
QString writeerror(const QString& path) {
    return errortext([&] { TIniFile(path).WriteString("b", "k", "v"); });
}

} // namespace

// The link's target gets the edit and the link stays: the two never drift apart.
TEST(IniFile, WritesThroughASymbolicLink) {
    TempDir tmp;
    tmp.write("shared/DOC.INI", cp("[a]\r\nk=1\r\n"));
    tmp.mkdir("fold");
    // A relative target is resolved from the link's own folder, so this leads from fold to
    // shared/DOC.INI. The folder holding the link and the one holding the file are different on
    // purpose of the checks below.
    ASSERT_TRUE(QFile::link("../shared/DOC.INI", tmp.path("fold/DOC.INI")));
    TIniFile ini(tmp.path("fold/DOC.INI"));
    ini.WriteString("b", "k", "2");
    ini.EraseSection("a");
    // A rename onto the link's own path would put a plain file in its place and leave the shared
    // file with the old text. Both folders are then checked for leftovers, since a temporary could
    // have been made in either.
    EXPECT_TRUE(QFileInfo(tmp.path("fold/DOC.INI")).isSymLink());
    EXPECT_EQ(tmp.read("shared/DOC.INI"), cp("[b]\r\nk=2\r\n"));
    EXPECT_EQ(tmp.entries("fold"), QStringList{"DOC.INI"});
    EXPECT_EQ(tmp.entries("shared"), QStringList{"DOC.INI"});
}

// A FIFO reads as a missing file (no hang at start-up), a device as an
// unreadable one (no endless read); neither is written or replaced.
TEST(IniFile, OnlyARegularFileIsReadOrWritten) {
    // The third kind is a link that points to itself, so the path can never be resolved. The
    // folder holds an entry named DOC.INI in all three cases, and it must neither be read as text
    // nor be replaced.
    for (const char* kind : {"fifo", "device", "link loop"}) {
        SCOPED_TRACE(kind);
        TempDir tmp;
        const QString path = tmp.path("DOC.INI");
        if (kind == std::string("fifo"))
            makefifo(path);
        else if (kind == std::string("device"))
            ASSERT_TRUE(QFile::link("/dev/zero", path));
        else
            ASSERT_TRUE(QFile::link("DOC.INI", path));
        QStringList list{"stale"};
        TIniFile(path).ReadSections(list);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(TIniFile(path).ReadString("a", "k", def), def);
        EXPECT_EQ(writeerror(path), "Unable to write to " + path);
        EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
        // isFile() follows links and is false for all three kinds. It would turn true if the write
        // had put a regular file there.
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

// Leftovers of interrupted writes, also one whose name a write of this process
// would have chosen under the old naming: the write succeeds and removes them.
TEST(IniFile, AWriteClearsLeftoverTemporariesAndNeverCollidesWithOne) {
    TempDir tmp;
    tmp.write("DOC.INI", cp("[a]\r\nk=1\r\n"));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int n = 1; n <= 1000; ++n)
        tmp.write(QStringLiteral(".DOC.INI.tmp-%1-%2").arg(pid).arg(n), "torn");
    // Belongs to another file name than the one written below, yet it must go too: the clean-up
    // covers the folder's temporaries, not just those of DOC.INI.
    tmp.write(".FOLDER.INI.tmp-0123456789abcdef", "torn");
    // Left over long ago: a fresh one may be another workstation's write.
    for (const QString& name : tmp.entries())
        if (name.contains(".tmp-"))
            testing_support::setmtime(tmp.path(name), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    // Also a dot file, but without the ".tmp-" pattern, so it is not ours to delete and must still
    // be there at the end.
    tmp.write(".mine", "user's");
    TIniFile(tmp.path("DOC.INI")).WriteString("b", "k", "2");
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[a]\r\nk=1\r\n[b]\r\nk=2\r\n"));
    EXPECT_EQ(tmp.entries(), QStringList({".mine", "DOC.INI"}));
}

// A holder that never lets go: the write gives up with the usual error and
// the window is served meanwhile.
TEST(IniFile, AWriteWaitsForTheLockOnlyAWhile) {
    TempDir tmp;
    tmp.write("DOC.INI", cp("[a]\r\nk=1\r\n"));
    // Holds the folder's lock for the whole write. The lock is refused even to the process that
    // holds it, so no second process is needed here.
    auto held = platform::fileops().lockdir(tmp.path());
    const int before = platform::locktimeout();
    // A short wait keeps the test quick. The former value is put back right after the write, as
    // the setting is not tied to this test's scope.
    platform::setlocktimeout(300);
    bool served = false;
    // The timer fires when events are processed, and the test itself never runs an event loop. If
    // served becomes true, it was the wait for the lock that let events through.
    QTimer::singleShot(0, qApp, [&] { served = true; });
    EXPECT_EQ(writeerror(tmp.path("DOC.INI")), "Unable to write to " + tmp.path("DOC.INI"));
    platform::setlocktimeout(before);
    EXPECT_TRUE(served);
    EXPECT_EQ(tmp.read("DOC.INI"), cp("[a]\r\nk=1\r\n"));
    held.reset(); // its lock directory goes with it
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
}

// Another instance deletes the folder (under its lock) while this one waits
// to write there: the write fails and makes nothing, also when a folder of
// the same name has been made again meanwhile.
TEST(IniFile, AWriterFindingItsFolderGoneFailsAndMakesNothing) {
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "made again" : "gone");
        TempDir tmp;
        tmp.write("fold/DOC.INI", cp("[a]\r\nk=1\r\n"));
        const QString path = tmp.path("fold/DOC.INI");
        auto held = platform::fileops().lockdir(tmp.path("fold/"));
        // Installed after the lock is taken, so that lock is not counted. A count above zero then
        // means that the writer thread has asked for its own.
        platform::ScopedFailingFileOps counting;
        QString error;
        // The thread stores its message in a local of the test; it is read after join(), when the
        // thread can no longer be writing it.
        std::thread writer([&] { error = writeerror(path); });
        while (counting->calls(Op::LockDir) == 0)
            QThread::yieldCurrentThread();
        QThread::msleep(50); // let it reach the wait; the checks hold however late it gets there
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_NO_THROW(
            platform::fileops().removedir(tmp.path("fold"))); // as deleting a folder does
        // The new folder has the same path but is a different directory. A writer that checked
        // just the path after its wait would create DOC.INI here and bring back a deleted cabinet
        // entry.
        if (remade) tmp.mkdir("fold");
        // Releasing the lock lets the writer go on. By now the folder it was waiting for is gone,
        // or another one stands in its place.
        held.reset();
        writer.join();
        EXPECT_EQ(error, "Unable to write to " + path);
        EXPECT_EQ(tmp.entries(), remade ? QStringList{"fold"} : QStringList());
        if (remade) {
            EXPECT_EQ(tmp.entries("fold"), QStringList());
        }
    }
}

// Another user's 0644 DOC.INI in a folder everyone may write: the write is
// refused instead of replacing the file (which would change its owner).
TEST(IniFile, AnotherUsersFileIsNotReplaced) {
    using namespace testing_support;
    // The test runs itself again as another user; this branch is that second run. A failed check
    // here shows as a non-zero exit code, which the first run looks at.
    if (childrole() == "writer") {
        const QString path = childvalue(0);
        // The file's permissions refused it, and the message says so.
        EXPECT_EQ(writeerror(path),
                  "Unable to write to " + path + ": немає дозволу на запис у " + path);
        return;
    }
    TempDir tmp;
    const QByteArray before = cp("[a]\r\nk=1\r\n");
    tmp.write("DOC.INI", before);
    if (QFileInfo(tmp.path("DOC.INI")).ownerId() != 0)
        GTEST_SKIP() << "needs root to be another user";
    // Qt's hex digits stand for owner, current user, group and others, so 0x7777 is mode 0777 and
    // 0x6644 below is 0644. With the folder open to all, the system would allow a rename over the
    // file, and the refusal has to come from checking the file's own permissions.
    QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7777));
    QFile::setPermissions(tmp.path("DOC.INI"), QFileDevice::Permissions(0x6644));
    const ChildRun run =
        rerunthistest({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
                      "writer", {tmp.path("DOC.INI")});
    EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
    EXPECT_EQ(tmp.read("DOC.INI"), before);
    // Had the file been replaced, the new one would belong to user 65534, even if its text were
    // the same.
    EXPECT_EQ(QFileInfo(tmp.path("DOC.INI")).ownerId(), 0u);
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
}

// A folder this user may not write (root's, 0755): the message says so and
// names the folder, which refused, not the file that was to be written.
TEST(IniFile, AFolderThisUserMayNotWriteIsNamed) {
    using namespace testing_support;
    if (childrole() == "writer") {
        const QString dir = childvalue(0);
        EXPECT_EQ(writeerror(dir + "/DOC.INI"),
                  "Unable to write to " + dir + "/DOC.INI: немає дозволу на запис у " + dir);
        return;
    }
    TempDir tmp;
    tmp.write("fold/DOC.INI", cp("[a]\r\nk=1\r\n"));
    if (QFileInfo(tmp.path("fold/DOC.INI")).ownerId() != 0)
        GTEST_SKIP() << "needs root to be another user";
    // Both folders are 0755, so the other user can enter them but not create anything there. The
    // file below is 0666: it would accept the write itself, which leaves the folder as the one
    // thing that refuses.
    QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(tmp.path("fold"), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(tmp.path("fold/DOC.INI"), QFileDevice::Permissions(0x6666));
    const ChildRun run =
        rerunthistest({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
                      "writer", {tmp.path("fold")});
    EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
    EXPECT_EQ(tmp.read("fold/DOC.INI"), cp("[a]\r\nk=1\r\n"));
    EXPECT_EQ(tmp.entries("fold"), QStringList{"DOC.INI"});
}

// Eight processes write distinct keys into one DOC.INI at once, into one
// shared section and into sections of their own: no key is lost.
TEST(IniFile, EightProcessesWritingDistinctKeysLoseNothing) {
    TempDir tmp;
    const QString path = tmp.path("DOC.INI");
    constexpr int children = 8, each = 12;
    EXPECT_TRUE(inchildren(children, [&](int c) {
        TIniFile ini(path);
        // Each round writes once to the section shared by all and once to the child's own, so
        // inserting a key into a section others are changing and adding separate sections are both
        // under load. In all that is 8 x 12 x 2 = 192 writes.
        for (int i = 0; i < each; ++i) {
            ini.WriteString(QStringLiteral("Спільна"), QStringLiteral("k%1-%2").arg(c).arg(i),
                            QStringLiteral("спільне %1-%2").arg(c).arg(i));
            ini.WriteString(QStringLiteral("Власна%1").arg(c), QStringLiteral("k%1").arg(i),
                            QStringLiteral("власне %1-%2").arg(c).arg(i));
        }
    }));
    const IniText ini = TIniFile(path).read();
    // Eight own sections and the shared one make 9. More would mean that two writers had each
    // created the shared section.
    EXPECT_EQ(ini.sectioncount(), children + 1);
    for (int c = 0; c < children; ++c)
        for (int i = 0; i < each; ++i) {
            EXPECT_EQ(ini.value("спільна", QStringLiteral("K%1-%2").arg(c).arg(i), def),
                      QStringLiteral("спільне %1-%2").arg(c).arg(i));
            EXPECT_EQ(
                ini.value(QStringLiteral("власна%1").arg(c), QStringLiteral("k%1").arg(i), def),
                QStringLiteral("власне %1-%2").arg(c).arg(i));
        }
    EXPECT_EQ(tmp.entries(), QStringList{"DOC.INI"});
}

// A reader takes no lock, yet never sees a torn file: every text it reads
// ends with a line end and holds, for each writer, exactly the keys that
// writer had written by then, in order, with their whole values.
TEST(IniFile, AReaderNeverSeesATornFile) {
    TempDir tmp;
    const QString path = tmp.path("DOC.INI");
    constexpr int writers = 4, each = 25;
    // 300 copies of one letter picked by writer and key: writer 1, key 3 gives 7 + 3 = 10, the
    // letter "к". Neighbouring keys of a writer get different letters, so a cut, mixed or
    // misplaced value does not compare equal.
    auto value = [](int c, int i) { return QString(300, QChar(u'а' + (c * 7 + i) % 32)); };
    // Forked before the writers, so it is already looking when the file first appears. Its loop
    // can be left only through _exit(), which keeps the copy from running the rest of the test.
    const pid_t readerpid = fork();
    ASSERT_GE(readerpid, 0);
    if (readerpid == 0) {
        // The reader: checks every text it sees until the writers are done
        // (the file then holds the last key of each); exit status 2 = torn.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (;;) {
            if (std::chrono::steady_clock::now() > deadline) _exit(4);
            QFile f(path);
            // Until the first write is finished there is no file, which is no error here. Once
            // open, the handle stays with that one file even if a writer renames a new one over
            // the path during the read.
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = f.readAll();
            f.close();
            if (bytes.isEmpty()) continue;
            if (!bytes.endsWith("\r\n")) _exit(2);
            const IniText ini(bytes);
            bool all = true;
            for (int c = 0; c < writers; ++c) {
                // Counts the unbroken run of keys from k0 on. Each writer adds its keys in order,
                // so this is how far it had come when this text was written.
                int present = 0;
                while (present < each && ini.value(QStringLiteral("w%1").arg(c),
                                                   QStringLiteral("k%1").arg(present), def) != def)
                    ++present;
                for (int i = 0; i < each; ++i) {
                    const QString got =
                        ini.value(QStringLiteral("w%1").arg(c), QStringLiteral("k%1").arg(i), def);
                    // With present at 3, k0 to k2 must hold their whole values and k3 to k24 must
                    // be missing. A key found behind a gap means that an earlier one was lost.
                    if (got != (i < present ? value(c, i) : def)) _exit(2);
                }
                all = all && present == each;
            }
            // Ends well once a single text holds all 25 keys of all four writers. Until then the
            // loop reads again, up to the deadline.
            if (all) _exit(0);
        }
    }
    EXPECT_TRUE(inchildren(writers, [&](int c) {
        TIniFile ini(path);
        for (int i = 0; i < each; ++i)
            ini.WriteString(QStringLiteral("w%1").arg(c), QStringLiteral("k%1").arg(i),
                            value(c, i));
    }));
    int status = -1;
    // Waits after the writers have finished, when the complete file is there for the reader to
    // find. Should it never be complete, the reader's own deadline ends this wait with status 4.
    ASSERT_EQ(waitpid(readerpid, &status, 0), readerpid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: a torn or mixed text was read; 4: the writes never ended";
}
