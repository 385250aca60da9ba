// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Text out of documents: every kind through the real worker program, the
// hostile and broken ones skipped within their limits with their reason, and
// our own readers (RTF, the text's encoding) on their own.
#include "../bench/corpus.h"
#include "extractors/extractors.h"
#include "fulltext/extract.h"
#include "platform/cp1251.h"
#include "support/tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

using fulltext::ExtractStatus;
using testing_support::TempDir;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true; // the worker has no address limit there
#else
constexpr bool sanitized = false;
#endif

const char* name(ExtractStatus status) {
    static const char* const names[] = {"ok",       "unsupported", "damaged", "encrypted",
                                        "timedout", "toolarge",    "crashed"};
    return names[int(status)];
}

// The words every document of the table holds, and its text.
const QStringList words = {"Ромашка", "1187", "пам’ять", "обов’язок", "Їжак", "ґанок"};
const QString sample = QStringLiteral(
    "Рахунок-фактура ТОВ Ромашка\nСума за договором 1187 гривень\nпам’ять обов’язок Їжак ґанок\n");

// KOI8-U has neither the typographic apostrophe nor the number sign: the
// typewriter's forms stand in for them, and words are compared with either.
QString typewriter(QString text) {
    return text.replace(u'’', u'\'').replace(u'«', u'"').replace(u'»', u'"').replace(u'№', u'N');
}

QString fixture(const QString& name) {
    return QStringLiteral(FOLDARIUM_SOURCE_DIR "/tests/fixtures/extract/") + name;
}

// A maker that copies a committed fixture.
std::function<bool(const QString&)> fromfixture(const QString& name) {
    return [name](const QString& to) {
        QFile::remove(to);
        return QFile::copy(fixture(name), to);
    };
}

// A PDF of one empty page whose security handler wants a password.
QByteArray encryptedpdf() {
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
           "4 0 obj << /Filter /Standard /V 1 /R 2 /P -4\n"
           "/O <6f2a9c11a5e10c2b7d33e0d8ad9c6a0e45b5dd7f0a8f1c6b9a52c3e1d4f7b0a9>\n"
           "/U <1c0e5a9d3b7f2e6a8c4d0b9f1e3a7c5d2b8f4e0a6c1d9b3f7e5a2c8d4b0f6e1a> >> endobj\n"
           "trailer << /Root 1 0 R /Size 5 /Encrypt 4 0 R\n"
           "/ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\n"
           "%%EOF\n";
}

// The extraction workers `parent` started, by their pids.
QList<pid_t> workersof(pid_t parent) {
    QList<pid_t> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = status.readAll();
        if (text.startsWith("Name:\tfoldarium-extr") &&
            text.contains("\nPPid:\t" + QByteArray::number(parent) + '\n'))
            found << pid.toInt();
    }
    return found;
}

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// A zip of the parts given, deflated.
void writezip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    ASSERT_TRUE(archive);
    for (const auto& [part, bytes] : parts) {
        zip_source_t* source =
            zip_source_buffer(archive.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(archive.get(), part, source, 0), 0);
    }
    ASSERT_EQ(zip_close(archive.get()), 0);
    (void)archive.release();
}

// A document whose text part unpacks to 64 MB of nothing from a few kilobytes.
void writezipbomb(const QString& path) {
    const QByteArray body =
        "<w:document><w:body>" + QByteArray(64 << 20, ' ') + "</w:body></w:document>";
    writezip(path, {{"word/document.xml", body}});
}

// A maker of a file holding `bytes`.
std::function<bool(const QString&)> holding(const QByteArray& bytes) {
    return [bytes](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
}

struct Case {
    const char* file;
    std::function<bool(const QString&)> make;
};

class Extract : public ::testing::Test {
  protected:
    void SetUp() override { qputenv("FOLDARIUM_EXTRACT_TESTHOOKS", "1"); }
    TempDir dir;
};

TEST_F(Extract, EveryKindGivesItsWords) {
    const std::vector<Case> cases = {
        {"utf8.txt", [](const QString& p) { return corpus::writetext(p, sample); }},
        {"cp1251.txt",
         [](const QString& p) { return corpus::writetext(p, sample, corpus::Encoding::cp1251); }},
        {"koi8u.txt",
         [](const QString& p) {
             return corpus::writetext(p, typewriter(sample), corpus::Encoding::koi8u);
         }},
        {"utf8bom.txt", holding("\xEF\xBB\xBF" + sample.toUtf8())},
        {"lyst.rtf", [](const QString& p) { return corpus::writertf(p, sample); }},
        {"dohovir.docx", [](const QString& p) { return corpus::writeoffice(p, sample); }},
        {"tablytsia.xlsx", [](const QString& p) { return corpus::writeoffice(p, sample); }},
        {"slaidy.pptx", [](const QString& p) { return corpus::writeoffice(p, sample); }},
        {"dohovir.odt", [](const QString& p) { return corpus::writeoffice(p, sample); }},
        {"tablytsia.ods", [](const QString& p) { return corpus::writeoffice(p, sample); }},
        {"slaidy.odp", [](const QString& p) { return corpus::writeoffice(p, sample); }},
        {"akt.pdf", [](const QString& p) { return corpus::writepdf(p, sample); }},
        // As other programs write them (tests/fixtures/extract/README says how).
        {"RAKHUNOK.XLS", fromfixture("rakhunok.xls")},
        {"lo.doc", fromfixture("lyst.doc")},
        {"lo.docx", fromfixture("lyst.docx")},
        {"lo.odt", fromfixture("lyst.odt")},
        {"lo.pdf", fromfixture("lyst.pdf")},
        {"lo.rtf", fromfixture("lyst.rtf")},
        {"lo.xlsx", fromfixture("tablytsia.xlsx")},
        {"lo.ods", fromfixture("tablytsia.ods")},
        {"lo.xls", fromfixture("tablytsia.xls")},
        {"lo.pptx", fromfixture("slaidy.pptx")},
        {"lo.odp", fromfixture("slaidy.odp")},
        // What editors save under .doc when they mean RTF.
        {"rtfnamed.doc", [](const QString& p) { return corpus::writertf(p, sample); }},
    };
    fulltext::Extractor extractor(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.path(c.file);
        ASSERT_TRUE(c.make(path));
        EXPECT_TRUE(fulltext::extractable(path));
        const fulltext::Extraction e = extractor.extract(path);
        ASSERT_EQ(name(e.status), std::string("ok"));
        for (const QString& word : words)
            EXPECT_TRUE(typewriter(e.text).contains(typewriter(word)))
                << word.toStdString() << " not in: " << e.text.toStdString();
        // Paragraphs stay apart: the last word of one never runs into the next;
        // and a sheet's layout codes are no words.
        EXPECT_FALSE(e.text.contains(QStringLiteral("РомашкаСума"))) << e.text.toStdString();
        EXPECT_FALSE(e.text.contains(QStringLiteral("&C&"))) << e.text.toStdString();
    }
}

TEST_F(Extract, BrokenHostileAndHugeFilesAreSkippedWithTheirReason) {
    const std::vector<std::pair<Case, ExtractStatus>> cases = {
        {{"damaged.pdf", holding("%PDF-1.4\n1 0 obj << /Ty")}, ExtractStatus::damaged},
        {{"encrypted.pdf", holding(encryptedpdf())}, ExtractStatus::encrypted},
        {{"locked.pdf", fromfixture("zamknenyi.pdf")}, ExtractStatus::encrypted},
        {{"bomb.docx",
          [](const QString& p) {
              writezipbomb(p);
              return QFileInfo(p).size() < (1 << 20);
          }},
         ExtractStatus::toolarge},
        {{"huge.txt",
          [](const QString& p) {
              // 1 GB, sparse: nothing is written but its size.
              QFile f(p);
              return f.open(QIODevice::WriteOnly) && f.resize(1LL << 30);
          }},
         ExtractStatus::toolarge},
        {{"notazip.docx", holding("PK\3\4 and then nothing")}, ExtractStatus::damaged},
        // What Word saves with a password: a compound file, not a zip.
        {{"protected.docx",
          holding(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(4096, '\0'))},
         ExtractStatus::encrypted},
        {{"protected.odt",
          [](const QString& p) {
              writezip(p, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                           {"content.xml", QByteArray(300, '\x9c')},
                           {"META-INF/manifest.xml",
                            "<manifest:manifest><manifest:file-entry manifest:full-path="
                            "\"content.xml\"><manifest:encryption-data/></manifest:file-entry>"
                            "</manifest:manifest>"}});
              return true;
          }},
         ExtractStatus::encrypted},
        {{"brokenxml.odt",
          [](const QString& p) {
              writezip(p, {{"content.xml", "<office:document-content><text:p>текст</office:"}});
              return true;
          }},
         ExtractStatus::damaged},
        {{"notrtf.rtf", holding("plain words")}, ExtractStatus::damaged},
        {{"sheet.xls", holding("<html>not a workbook")}, ExtractStatus::damaged},
        {{"letter.doc", [](const QString& p) { return corpus::writetext(p, sample); }},
         ExtractStatus::damaged},
        {{"photo.jpg", holding("\xFF\xD8\xFF")}, ExtractStatus::unsupported},
        {{"gone.pdf", [](const QString&) { return true; }}, ExtractStatus::damaged},
    };
    fulltext::Extractor extractor(1);
    for (const auto& [c, expected] : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(c.make(dir.path(c.file)));
        EXPECT_EQ(name(extractor.extract(dir.path(c.file)).status), std::string(name(expected)));
    }
    EXPECT_FALSE(fulltext::extractable(dir.path("photo.jpg")));
    // The one worker is still there for a good file.
    ASSERT_TRUE(corpus::writetext(dir.path("after.txt"), sample));
    EXPECT_EQ(name(extractor.extract(dir.path("after.txt")).status), std::string("ok"));
}

TEST_F(Extract, AHangACrashAndAHogCostOnlyTheirWorker) {
    fulltext::ExtractLimits limits;
    limits.milliseconds = 1000;
    limits.memorybytes = 512LL << 20;
    fulltext::Extractor extractor(1, limits);
    ASSERT_TRUE(corpus::writetext(dir.path("good.txt"), sample));
    std::vector<std::pair<const char*, ExtractStatus>> cases = {
        {"x.hang.txt", ExtractStatus::timedout},
        {"x.crash.pdf", ExtractStatus::crashed},
    };
    if (!sanitized) cases.push_back({"x.hog.txt", ExtractStatus::toolarge});
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(corpus::writetext(dir.path(file), sample));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(name(extractor.extract(dir.path(file)).status), std::string(name(expected)));
        // Not a speed goal: a hang must end, with the limit and a worker's start.
        EXPECT_LT(timer.elapsed(), 30000);
        const fulltext::Extraction next = extractor.extract(dir.path("good.txt"));
        EXPECT_EQ(name(next.status), std::string("ok"));
        EXPECT_TRUE(next.text.contains(u"Ромашка"));
    }
}

// Whether a process runs that was started as `argv` (NULs between).
bool running(const QByteArray& argv) {
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(argv)) return true;
    }
    return false;
}

// A catdoc of the test's own, first on PATH: one that hangs and leaves a
// child holding its output open, fails, or writes without end.
TEST_F(Extract, ALegacyToolIsHeldToItsLimits) {
    const struct {
        const char* script;
        const char* status;
        const char* text;
    } cases[] = {
        {"sleep 613 &\nexec sleep 613\n", "timedout", ""},
        {"echo half a word\nexit 3\n", "damaged", ""},
        {"echo Договір з ТОВ Ромашка\n", "ok", "Договір з ТОВ Ромашка"},
        {"exec yes Ромашка\n", "ok", "Ромашка\nРомашка\n"},
    };
    dir.mkdir("bin");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path("bin")) + ':' + path);
    fulltext::ExtractLimits limits;
    limits.milliseconds = 1000;
    limits.outputbytes = 1000;
    fulltext::Extractor extractor(1, limits);
    dir.write("lyst.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        dir.write("bin/catdoc", QByteArray("#!/bin/sh\n") + c.script);
        QFile::setPermissions(dir.path("bin/catdoc"), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther);
        QElapsedTimer timer;
        timer.start();
        const fulltext::Extraction e = extractor.extract(dir.path("lyst.doc"));
        EXPECT_EQ(name(e.status), std::string(c.status));
        EXPECT_TRUE(e.text.startsWith(QString::fromUtf8(c.text))) << e.text.toStdString();
        EXPECT_LE(e.text.toUtf8().size(), limits.outputbytes);
        EXPECT_LT(timer.elapsed(), 30000);
    }
    qputenv("PATH", path);
    // The hung tool's child went with its group.
    EXPECT_FALSE(running(QByteArray("sleep") + '\0' + "613"));
}

// The workers of a program killed outright, one of them hung in a format
// library, do not outlive it.
TEST_F(Extract, WorkersEndWithTheirProgram) {
    ASSERT_TRUE(corpus::writetext(dir.path("x.hang.txt"), sample));
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        fulltext::ExtractLimits limits;
        limits.milliseconds = 600000;
        fulltext::Extractor extractor(1, limits);
        extractor.extract(dir.path("x.hang.txt"));
        ::_exit(0);
    }
    QList<pid_t> workers;
    for (int i = 0; i < 1000 && workers.isEmpty(); ++i) {
        QThread::msleep(10);
        workers = workersof(program);
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_EQ(workers.size(), 1);
    // Gone, or a zombie its new parent has yet to reap.
    auto alive = [](pid_t pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        return status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ");
    };
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        QThread::msleep(10);
        gone = !alive(workers.front());
    }
    EXPECT_TRUE(gone) << "worker " << workers.front() << " outlived its program";
}

// A worker runs at a low priority, within its address space and without
// core files.
TEST_F(Extract, AWorkerLimitsItself) {
    fulltext::ExtractLimits limits;
    limits.memorybytes = 700LL << 20;
    fulltext::Extractor extractor(1, limits);
    ASSERT_TRUE(corpus::writetext(dir.path("a.txt"), sample));
    ASSERT_EQ(name(extractor.extract(dir.path("a.txt")).status), std::string("ok"));
    const QList<pid_t> workers = workersof(::getpid());
    ASSERT_EQ(workers.size(), 1);
    QFile limitsfile(QStringLiteral("/proc/%1/limits").arg(workers.front()));
    ASSERT_TRUE(limitsfile.open(QIODevice::ReadOnly));
    const QString table = QString::fromLatin1(limitsfile.readAll());
    const auto limit = [&](const QString& what) {
        const qsizetype at = table.indexOf(what);
        return at < 0 ? QString() : table.mid(at + what.size()).simplified().section(' ', 0, 0);
    };
    EXPECT_EQ(limit("Max core file size"), "0");
    if (!sanitized) {
        EXPECT_EQ(limit("Max address space"), QString::number(700LL << 20));
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(workers.front()));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    // The fields after the name in parentheses; niceness is the 19th of all.
    const QList<QByteArray> fields = stat.readAll().split(')').last().simplified().split(' ');
    ASSERT_GT(fields.size(), 16);
    EXPECT_GE(fields[16].toInt(), 10);
}

TEST_F(Extract, AMissingWorkerIsNamedAndNoFileIsBlamedForIt) {
    ASSERT_TRUE(corpus::writetext(dir.path("a.txt"), sample));
    fulltext::Extractor missing(1, {}, dir.path("nowhere/foldarium-extract"));
    EXPECT_EQ(name(missing.extract(dir.path("a.txt")).status), std::string("crashed"));
    EXPECT_TRUE(missing.unavailable().contains(dir.path("nowhere/foldarium-extract")))
        << missing.unavailable().toStdString();
    fulltext::Extractor present(1);
    EXPECT_EQ(name(present.extract(dir.path("a.txt")).status), std::string("ok"));
    EXPECT_TRUE(present.unavailable().isEmpty());
}

TEST_F(Extract, TextIsCutAtItsLimitOnACharacter) {
    fulltext::ExtractLimits limits;
    limits.outputbytes = 10001; // odd: a Cyrillic letter would be split in two
    fulltext::Extractor extractor(1, limits);
    const QString text = corpus::ukrainian(7, 100000);
    for (const char* file : {"long.txt", "long.rtf", "long.docx"}) {
        SCOPED_TRACE(file);
        const QString path = dir.path(file);
        ASSERT_TRUE(QString(file).endsWith("txt")   ? corpus::writetext(path, text)
                    : QString(file).endsWith("rtf") ? corpus::writertf(path, text)
                                                    : corpus::writeoffice(path, text));
        const fulltext::Extraction e = extractor.extract(path);
        EXPECT_EQ(name(e.status), std::string("ok"));
        const QByteArray utf8 = e.text.toUtf8();
        EXPECT_LE(utf8.size(), limits.outputbytes);
        EXPECT_GT(utf8.size(), limits.outputbytes - 8);
        EXPECT_FALSE(e.text.contains(QChar::ReplacementCharacter));
        EXPECT_TRUE(text.startsWith(e.text.left(40)));
    }
}

TEST_F(Extract, SeveralThreadsShareThePool) {
    fulltext::Extractor extractor(2);
    constexpr int files = 24;
    for (int n = 0; n < files; ++n)
        ASSERT_TRUE(corpus::writetext(dir.path(QStringLiteral("%1.txt").arg(n)),
                                      corpus::markerof(n) + u' ' + corpus::ukrainian(n, 3000)));
    std::vector<std::thread> threads;
    std::vector<int> right(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int n = t; n < files; n += 4) {
                const auto e = extractor.extract(dir.path(QStringLiteral("%1.txt").arg(n)));
                if (e.status == ExtractStatus::ok && e.text.startsWith(corpus::markerof(n) + u' '))
                    ++right[size_t(t)];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(right[size_t(t)], files / 4) << "thread " << t;
}

// Our RTF reader on what editors write and what a hostile file may hold.
TEST(ExtractRtf, TheBodysTextAndNothingElse) {
    struct Row {
        const char* rtf;
        const char* text;
    };
    const Row rows[] = {
        {R"({\rtf1\ansi Hello {\b bold} world\par next})", "Hello bold world\nnext"},
        // Code page of the document and of a font; \uN with its substitute skipped.
        {R"({\rtf1\ansi\ansicpg1251 \'c4\'ee\'e3\'ee\'e2\'b3\'f0})", "Договір"},
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial Cyr;}}\f1\'cf\'e0\'ec'\'ff\'f2\'fc\f0\'e9})",
         "Пам'ятьé"},
        // A font of the ANSI set takes the document's code page; \plain goes back
        // to the default font's.
        {R"({\rtf1\ansi\ansicpg1251\deff1{\fonttbl{\f0\fcharset0 Times;}{\f1\fcharset238 CE;}}\f0\'c0\plain\'c0})",
         "А\u00C0"},
        {R"({\rtf1\uc1\u1111?\u1169?\uc2\u1028xy\u-1001?? end})", "їґЄ\uFC17 end"},
        // Destinations that are not the body.
        {R"({\rtf1{\fonttbl{\f0 Times;}}{\colortbl;\red0;}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}}{\*\generator Word;}{\pict\pngblip 89504e47}body})",
         "body"},
        {R"({\rtf1 a\tab b\cell c\row d\line e\~f\_g\-h\{\}\\})", "a\tb\tc\nd\ne f-gh{}\\"},
        {R"({\rtf1 x\bin3 {}} z})", "x z"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}} after})", "link after"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rtf);
        extractors::Sink sink(1 << 20);
        extractors::rtftext(QByteArray(row.rtf), sink);
        EXPECT_EQ(sink.text().toStdString(), QString::fromUtf8(row.text).toStdString());
    }
}

TEST(ExtractRtf, DeepNestingAndEndlessInputStayBounded) {
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(1 << 20, '{') + "deep" + QByteArray(1 << 20, '}') + " after}";
    extractors::Sink sink(1 << 20);
    extractors::rtftext(deep, sink);
    EXPECT_EQ(sink.text().toStdString(), "deep after");
    // Unbalanced and cut anywhere: never more text than the sink takes.
    extractors::Sink small(100);
    extractors::rtftext("{\\rtf1 " + QByteArray(100000, 'a') + "\\u", small);
    EXPECT_EQ(small.text().size(), 100);
    EXPECT_TRUE(small.full());
}

// Our reader of office XML parts: the words, in lines and cells, and not
// what only looks like words.
TEST(ExtractXml, ThePartsWordsAndNothingElse) {
    struct Row {
        const char* xml;
        const char* text;
        bool complete;
    };
    const Row rows[] = {
        {"<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Ром</w:t></w:r><w:r><w:t>ашка</w:t>"
         "</w:r><w:r><w:tab/><w:t>1187</w:t><w:br/><w:t>кінець</w:t></w:r></w:p><w:p><w:r><w:t>"
         "другий</w:t></w:r></w:p></w:body></w:document>",
         "Ромашка\t1187\nкінець\nдругий\n", true},
        // Field codes, deleted text and a drawing's fallback copy are left out.
        {"<w:p xmlns:w=\"w\" xmlns:mc=\"m\"><w:r><w:instrText>HYPERLINK x</w:instrText><w:t>"
         "посилання</w:t><w:delText>стерте</w:delText></w:r><mc:AlternateContent><mc:Choice>"
         "<w:t>напис</w:t></mc:Choice><mc:Fallback><w:t>напис</w:t></mc:Fallback>"
         "</mc:AlternateContent></w:p>",
         "посиланнянапис\n", true},
        // A sheet: a shared string's index and a formula are no words, a number is.
        {"<worksheet><sheetData><row><c t=\"s\"><v>17</v></c><c><f>SUM(A1:A3)</f><v>1187</v>"
         "</c></row></sheetData><headerFooter><oddHeader>&amp;C&amp;A</oddHeader>"
         "</headerFooter></worksheet>",
         "1187\n", true},
        {"<office:text xmlns:office=\"o\" xmlns:text=\"t\"><text:p>один<text:s/>два<text:tab/>"
         "три<text:line-break/>чотири</text:p><text:h>Заголовок &amp; ще</text:h></office:text>",
         "один два\tтри\nчотири\nЗаголовок & ще\n", true},
        {"<a><b>обірвано</a>", "обірвано", false},
        {"<a>без кінця<b>", "без кінця", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xml);
        extractors::Sink sink(1 << 20);
        EXPECT_EQ(extractors::xmltext(QByteArray(row.xml), sink), row.complete);
        EXPECT_EQ(sink.text().toStdString(), row.text);
    }
}

// Read from its file a megabyte at a time, the text is what the whole bytes
// give, with escapes and control words across the pieces' edges.
TEST(ExtractRtf, AFileReadInPiecesGivesTheSameText) {
    TempDir dir;
    ASSERT_TRUE(corpus::writertf(dir.path("long.rtf"), corpus::ukrainian(11, 3 << 20)));
    extractors::Limits limits;
    limits.outputbytes = 64 << 20;
    const extractors::Result piecewise = extractors::rtffile(dir.path("long.rtf"), limits);
    ASSERT_EQ(int(piecewise.status), int(extractors::Status::ok));
    extractors::Sink whole(limits.outputbytes);
    extractors::rtftext(dir.read("long.rtf"), whole);
    EXPECT_GT(piecewise.text.size(), 1 << 20);
    EXPECT_TRUE(piecewise.text == whole.text());
}

TEST(ExtractEncoding, EachEncodingIsToldApart) {
    const QStringList texts = {
        QStringLiteral("Заява"),
        QStringLiteral("Наказ про відпустку"),
        QStringLiteral("Договір поставки між ТОВ «Ромашка» та ПП Їжак, з’єднання"),
        corpus::ukrainian(3, 4000),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(30).toStdString());
        const QByteArray utf8 = text.toUtf8();
        const QByteArray cp =
            platform::cp1251::encode(QString(text).replace(u'’', u'\'')).value_or(QByteArray());
        ASSERT_FALSE(cp.isEmpty());
        QByteArray koi;
        TempDir dir;
        ASSERT_TRUE(corpus::writetext(dir.path("k"), typewriter(text), corpus::Encoding::koi8u));
        koi = dir.read("k");
        using E = extractors::Encoding;
        EXPECT_EQ(int(extractors::detectencoding(utf8)), int(E::utf8));
        EXPECT_EQ(int(extractors::detectencoding(cp)), int(E::cp1251));
        EXPECT_EQ(int(extractors::detectencoding(koi)), int(E::koi8u));
        EXPECT_EQ(extractors::decodetext(cp, E::cp1251), QString(text).replace(u'’', u'\''));
        // A sample cut inside a character is still UTF-8.
        EXPECT_EQ(int(extractors::detectencoding(utf8.first(utf8.size() - 1))), int(E::utf8));
    }
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"Заява"), 10);
    EXPECT_EQ(int(extractors::detectencoding(utf16)), int(extractors::Encoding::utf16le));
    EXPECT_EQ(extractors::decodetext(utf16, extractors::Encoding::utf16le),
              QStringLiteral("Заява"));
}

} // namespace

namespace {

TEST(ExtractSink, ControlCharactersAndLineEndsAndTheCap) {
    extractors::Sink sink(1 << 20);
    sink.append(QStringView(u"a\0b\fc\r\nd\re\tf", 12));
    EXPECT_EQ(sink.text(), QStringLiteral("a b c\nd\ne\tf"));
    // A pair is four bytes of UTF-8 and never split; a lone half counts three.
    extractors::Sink pair(5);
    EXPECT_FALSE(pair.append(QStringLiteral("ж\U0001F600ж")));
    EXPECT_EQ(pair.text(), QStringLiteral("ж"));
    extractors::Sink lone(3);
    const QChar half[] = {QChar(0xD83D), QChar(u'x')};
    EXPECT_FALSE(lone.append(QStringView(half, 2)));
    EXPECT_EQ(lone.text().size(), 1); // counted as three, the most UTF-8 gives it
}

} // namespace
