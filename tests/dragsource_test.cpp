// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dragsource.h"

#include "storage/paths.h"
#include "support/tempdir.h"

#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;
using namespace widgets;
using testing_support::TempDir;

namespace {

// Checks what a file drag hands to its receiver and which disk path it starts with. The first test
// reads the mime data from makefiledragdata directly. The fixture puts a recorder in place of the
// drag starter, so Execute runs up to the point of starting and its widget and paths land in
// starts. The later tests set Files or leave it empty, call Execute and read that record, with a
// temporary directory as the program directory.
TEST(FileDragData, CarriesTheOneFileAsURLAndText) {
    const QStringList paths = {
        QStringLiteral("/srv/docs/plain.txt"),
        QStringLiteral("/srv/Шафа/Папка 1/звіт за рік.doc"),
        QStringLiteral("/srv/docs/100% #2?.txt"), // would be cut at '#' or '?' if left unencoded
        QStringLiteral("/srv/docs/-x;$(y) 'q'.txt"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        std::unique_ptr<QMimeData> data(makefiledragdata({path}));
        ASSERT_TRUE(data->hasUrls());
        ASSERT_EQ(data->urls().size(), 1);
        EXPECT_TRUE(data->urls()[0].isLocalFile());
        EXPECT_EQ(data->urls()[0].toLocalFile(), path);
        // What a receiver reads from the raw list must still be the same file.
        const QList<QByteArray> lines = data->data("text/uri-list").split('\n');
        ASSERT_FALSE(lines.isEmpty());
        // trimmed() takes off the '\r' that splitting at '\n' leaves on a CRLF line. Strict mode
        // makes a wrongly encoded URL invalid instead of repairing it.
        const QUrl raw = QUrl::fromEncoded(lines[0].trimmed(), QUrl::StrictMode);
        EXPECT_TRUE(raw.isValid());
        EXPECT_EQ(raw.scheme(), QStringLiteral("file"));
        EXPECT_EQ(raw.toLocalFile(), path);
        EXPECT_EQ(data->text(), path);
    }
}

class DragSource : public ::testing::Test {
  protected:
    void SetUp() override {
        setprogramdir(tmp.path());
        TDropFileSource::setstarter([this](QWidget* source, const QStringList& diskpaths) {
            starts.push_back({source, diskpaths});
        });
    }
    void TearDown() override {
        // The starter's lambda holds this fixture's address, so it must go before the fixture
        // does.
        TDropFileSource::setstarter({});
        setprogramdir({});
    }

    struct Start {
        QWidget* source;
        QStringList diskpaths;
    };
    TempDir tmp;
    std::vector<Start> starts;
};

TEST_F(DragSource, OffersTheDiskPathOfTheCatalogPath) {
    tmp.write("cabinet/folder/Report.doc", "x");
    struct Case {
        const char* what;
        QString file;     // as the catalog has it
        QString expected; // relative to the program directory
    };
    const std::vector<Case> cases = {
        {"absolute, backslashes", tmp.path() + "cabinet\\folder\\Report.doc",
         "cabinet/folder/Report.doc"},
        {"relative, backslashes", "cabinet\\folder\\Report.doc", "cabinet/folder/Report.doc"},
        {"another case than on disk", "CABINET\\Folder\\report.DOC", "cabinet/folder/Report.doc"},
        {"a file that is gone is still offered", "cabinet\\folder\\gone.doc",
         "cabinet/folder/gone.doc"},
    };
    QWidget tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one record; without clearing it the size check would fail from the
        // second case on.
        starts.clear();
        TDropFileSource source;
        source.Files = {c.file};
        source.Execute(&tree);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].source, &tree);
        // The spelling comes from the disk: report.DOC in the catalog becomes Report.doc, while
        // gone.doc has no match there and stays as written.
        EXPECT_EQ(starts[0].diskpaths, QStringList{tmp.path(c.expected)});
        EXPECT_EQ(source.Files, QStringList{c.file}); // the catalog path is kept as it was
    }
}

TEST_F(DragSource, NoFilesStartNoDrag) {
    QWidget tree;
    TDropFileSource source;
    source.Execute(&tree);
    EXPECT_TRUE(starts.empty());
}

} // namespace
