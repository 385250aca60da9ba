// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Long copies watched: progress reported on the application's thread, and a
// stop at any moment that leaves nothing behind, in the file layer and in the
// copy and move operations.
#include "operations/operations.h"
#include "storage/copywatch.h"
#include "storage/fileops.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/outcome.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;

constexpr qint64 megabyte = qint64(1) << 20;

// A file of `size` bytes that takes no room: zeros, but for a mark at its
// start and end, so a copy that stopped early differs from the source.
void sparsefile(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("start");
    ASSERT_TRUE(file.resize(size));
    file.seek(size - 3);
    file.write("end");
}

using Reports = std::vector<std::pair<qint64, qint64>>;

TEST(CopyWatch, ALargeCopyReportsItsProgressOnTheApplicationThread) {
    TempDir dir;
    const qint64 size = 24 * megabyte;
    sparsefile(dir.path("big.bin"), size);
    Reports reports;
    bool onapp = true;
    {
        platform::CopyWatch watch([&](qint64 done, qint64 total) {
            reports.emplace_back(done, total);
            onapp = onapp && QThread::currentThread() == qApp->thread();
        });
        platform::fileops().copynoreplace(dir.path("big.bin"), dir.path("copy.bin"));
    }
    EXPECT_TRUE(onapp);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::make_pair(qint64(0), size));
    EXPECT_EQ(reports.back(), std::make_pair(size, size));
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    EXPECT_EQ(QFileInfo(dir.path("copy.bin")).size(), size);
    QFile copy(dir.path("copy.bin"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.read(5), "start");
    copy.seek(size - 3);
    EXPECT_EQ(copy.read(3), "end");
}

TEST(CopyWatch, AStoppedCopyLeavesNothingAtItsTarget) {
    TempDir dir;
    sparsefile(dir.path("big.bin"), 200 * megabyte);
    sparsefile(dir.path("less.bin"), 24 * megabyte);
    const QStringList before = dir.entries();
    struct Case {
        const char* when;
        const char* source;
        std::function<void(platform::CopyWatch&, qint64 done, qint64 total)> report;
        bool cancelfirst;
    };
    const Case cases[] = {
        {"before it starts", "big.bin", {}, true},
        {"at its first report", "big.bin",
         [](platform::CopyWatch& w, qint64, qint64) { w.cancel(); }, false},
        {"with every byte copied", "less.bin",
         [](platform::CopyWatch& w, qint64 done, qint64 total) {
             if (done == total) w.cancel();
         },
         false},
    };
    for (const Case& c : cases) {
        platform::CopyWatch* self = nullptr;
        platform::CopyWatch watch([&](qint64 done, qint64 total) {
            if (c.report) c.report(*self, done, total);
        });
        self = &watch;
        if (c.cancelfirst) watch.cancel();
        EXPECT_THROW(platform::fileops().copynoreplace(dir.path(c.source), dir.path("copy.bin")),
                     platform::CopyCancelled)
            << c.when;
        EXPECT_EQ(dir.entries(), before) << c.when; // no copy, no hidden leftover
    }
}

// Another program writes the source while it is copied (here at the copy's
// first report, after the source was looked at): the copy is refused, never
// left torn at its target, in the file layer and in the copy and the drop.
TEST(CopyWatch, ASourceThatChangesWhileItIsCopiedIsRefused) {
    TempDir dir;
    CatalogBuilder catalog(dir);
    catalog.descriptions("c/A/DOC.INI", {{"big.bin", "Великий архів"}});
    catalog.descriptions("c/B/DOC.INI", {{"z.txt", "Зміст"}});
    catalog.file("c/B/z.txt");
    dir.mkdir("drop");
    struct Case {
        const char* what;
        QString source;
        std::function<QString()> copy;
        QString expected;
    };
    const Case cases[] = {
        {"the file layer", dir.path("drop/big.bin"),
         [&] {
             try {
                 platform::fileops().copynoreplace(dir.path("drop/big.bin"),
                                                   dir.path("c/B/big.bin"));
             } catch (const platform::IOError& e) {
                 return QString::number(e.code());
             }
             return QStringLiteral("copied");
         },
         QStringLiteral("32")},
        {"a copy of a document", dir.path("c/A/big.bin"),
         [&] {
             return answer([&] {
                 return operations::copydocument({dir.path("c/A/"), "big.bin"}, "Великий архів",
                                                 dir.path("c/B/"));
             });
         },
         QStringLiteral("ПОМИЛКА КОПІЮВАННЯ")},
        {"a drop", dir.path("drop/big.bin"),
         [&] {
             return answer([&] {
                 return operations::copyfilesin(dir.path("c/B/"), {dir.path("drop/big.bin")});
             });
         },
         QStringLiteral("ПОМИЛКА КОПІЮВАННЯ")},
    };
    for (const Case& c : cases) {
        sparsefile(c.source, 24 * megabyte);
        const FileTree before = filetree(dir.path("c/B"));
        bool written = false;
        platform::CopyWatch watch([&](qint64, qint64) {
            if (std::exchange(written, true)) return;
            QFile source(c.source);
            ASSERT_TRUE(source.open(QIODevice::Append));
            source.write("more");
        });
        EXPECT_EQ(c.copy(), c.expected) << c.what;
        EXPECT_TRUE(written) << c.what;
        EXPECT_EQ(filetree(dir.path("c/B")), before) << c.what; // nothing filed there
    }
}

TEST(CopyWatch, ASmallCopyIsNeitherReportedNorStopped) {
    TempDir dir;
    dir.write("small.txt", QByteArray(4096, 'x'));
    int reports = 0;
    platform::CopyWatch watch([&](qint64, qint64) { ++reports; });
    watch.cancel();
    platform::fileops().copynoreplace(dir.path("small.txt"), dir.path("copy.txt"));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(dir.read("copy.txt"), dir.read("small.txt"));
}

// The operations: a stopped copy or move throws with the catalog as it was.
TEST(CopyWatch, AStoppedCopyOrMoveLeavesTheCatalogAsItWas) {
    TempDir dir;
    CatalogBuilder catalog(dir);
    catalog.descriptions("c/A/DOC.INI", {{"big.bin", "Великий архів"}});
    catalog.descriptions("c/B/DOC.INI", {{"z.txt", "Зміст"}});
    catalog.file("c/B/z.txt");
    sparsefile(dir.path("c/A/big.bin"), 24 * megabyte);
    const operations::DocumentRef doc{dir.path("c/A/"), QStringLiteral("big.bin")};
    const FileTree before = filetree(dir.path());
    const QString stopped = QStringLiteral("error: Копіювання скасовано");
    {
        platform::CopyWatch watch([](qint64, qint64) {});
        watch.cancel();
        EXPECT_EQ(answer([&] {
                      return operations::copydocument(doc, "Великий архів", dir.path("c/B/"));
                  }),
                  stopped);
        EXPECT_EQ(filetree(dir.path()), before);
        // A move within one file system renames, with nothing to watch; across
        // two it copies, and that copy is stopped.
        platform::ScopedFailingFileOps failing;
        failing->fail(platform::FailingFileOps::Op::RenameNoReplace, EXDEV);
        EXPECT_EQ(answer([&] {
                      return operations::movedocument(doc, "Великий архів", dir.path("c/B/"));
                  }),
                  stopped);
    }
    const FileTree after = filetree(dir.path());
    EXPECT_EQ(after, before) << qPrintable(treediff(before, after));
}

} // namespace
