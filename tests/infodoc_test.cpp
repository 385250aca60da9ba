// SPDX-License-Identifier: GPL-3.0-or-later
// The properties window: what it shows for each kind of node, the size texts,
// a document whose file is gone, and the lines hidden again on every close.
#include "app/enduserfm.h"
#include "dialogs/infodoc.h"
#include "platform/datetime.h"
#include "support/appfixture.h"
#include "support/files.h"
#include "support/modal.h"
#include "widgets/dispatch.h"
#include "widgets/labeleffect.h"
#include "widgets/treeview.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

// What the window showed while it was open.
struct Shown {
    QString kind, description, path, date, size;
    bool documentlines = false;
    bool linesconsistent = true; // labels 3 to 6 all shown or all hidden
};

class Properties : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
    }
    // Presses the properties button with node `index` selected and closes the
    // window with the close box (or its button).
    Shown open(int index, bool button = false) {
        Shown shown;
        WhenModal look(Form7, [&] {
            shown.kind = Form7->LabelEffect1->text();
            shown.description = Form7->Label1->text();
            shown.path = Form7->Label2->text();
            shown.date = Form7->Label3->text();
            shown.size = Form7->Label4->text();
            shown.documentlines = Form7->Label3->isVisible();
            for (QLabel* l : {Form7->Label4, Form7->Label5, Form7->Label6})
                shown.linesconsistent &= l->isVisible() == shown.documentlines;
            if (button)
                QTest::mouseClick(Form7->Button1, Qt::LeftButton);
            else
                Form7->Close();
        });
        Form1->TreeView1->select(index);
        widgets::dispatch([] { Form1->ToolButton2Click(); });
        EXPECT_EQ(look.times(), 1);
        EXPECT_FALSE(Form7->isVisible());
        for (QLabel* l : {Form7->Label3, Form7->Label4, Form7->Label5, Form7->Label6})
            EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();
        return shown;
    }
};

TEST_F(Properties, ADocumentThenAFolderThenACabinet) {
    const QDateTime written(QDate(2021, 6, 7), QTime(8, 9, 10));
    dir.write("cab1/F1/a.txt", QByteArray(1234, 'x'));
    setmtime(dir.path("cab1/F1/a.txt"), written);

    Shown doc = open(s::docA);
    EXPECT_EQ(doc.kind, QStringLiteral("Документ"));
    EXPECT_EQ(doc.description, QStringLiteral("Річний звіт"));
    EXPECT_EQ(doc.path, dir.path("cab1/F1/a.txt"));
    EXPECT_EQ(doc.date, QStringLiteral("07.06.2021 08:09:10"));
    EXPECT_EQ(doc.size, QStringLiteral("1 Kb"));
    EXPECT_TRUE(doc.documentlines);
    EXPECT_TRUE(doc.linesconsistent);

    // Closed with the close box: the folder shows no date or size lines.
    Shown folder = open(s::folderF1, true);
    EXPECT_EQ(folder.kind, QStringLiteral("Папка"));
    EXPECT_EQ(folder.description, QStringLiteral("Звіти"));
    EXPECT_EQ(folder.path, dir.path("cab1/F1/"));
    EXPECT_FALSE(folder.documentlines);
    EXPECT_TRUE(folder.linesconsistent);

    Shown cabinet = open(s::cabinet2);
    EXPECT_EQ(cabinet.kind, QStringLiteral("Шафа"));
    EXPECT_EQ(cabinet.description, QStringLiteral("Кадри"));
    EXPECT_EQ(cabinet.path, dir.path("cab2/"));
    EXPECT_FALSE(cabinet.documentlines);

    // Nothing was reloaded: the selection stays.
    EXPECT_EQ(Form1->TreeView1->selected(), s::cabinet2);
}

TEST_F(Properties, SizeTextsCountWholeThousands) {
    const struct {
        int bytes;
        const char* text;
    } cases[] = {{0, "0 b"}, {999, "999 b"}, {1000, "1 Kb"}, {1999, "1 Kb"}, {2000, "2 Kb"}};
    for (const auto& c : cases) {
        QFile::remove(dir.path("cab1/F1/b.txt"));
        dir.write("cab1/F1/b.txt", QByteArray(c.bytes, 'x'));
        EXPECT_EQ(open(s::docB).size, QString::fromUtf8(c.text)) << c.bytes;
    }
    EXPECT_EQ(TForm7::sizetext(123456789), QStringLiteral("123456 Kb"));
}

TEST_F(Properties, AMissingFileShowsTheDateErrorAndLeavesTheLinesBlank) {
    setmtime(dir.path("cab1/F1/b.txt"), QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    EXPECT_FALSE(open(s::docB).date.isEmpty());

    QFile::remove(dir.path("cab1/F1/a.txt"));
    boxes->expect(BoxKind::Error, QStringLiteral("Invalid argument to date encode."));
    Shown gone = open(s::docA);
    EXPECT_EQ(gone.kind, QStringLiteral("Документ"));
    EXPECT_EQ(gone.description, QStringLiteral("Річний звіт"));
    EXPECT_EQ(gone.path, dir.path("cab1/F1/a.txt"));
    EXPECT_TRUE(gone.documentlines);
    EXPECT_TRUE(gone.linesconsistent);
    // Not the date and size of the document looked at before.
    EXPECT_EQ(gone.date, QString());
    EXPECT_EQ(gone.size, QString());
}

TEST_F(Properties, NothingSelectedOpensNothing) {
    WhenModal never(Form7, [] { Form7->Close(); });
    widgets::dispatch([] { Form1->ToolButton2Click(); });
    EXPECT_EQ(never.times(), 0);
}

} // namespace
