// SPDX-License-Identifier: GPL-3.0-or-later
// The rename window: what it shows, when it closes, and what a closing with a
// changed text leaves on disk or tells the user.
#include "app/enduserfm.h"
#include "dialogs/newnamedoc.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/outcome.h"
#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

const QDateTime moment1(QDate(2022, 12, 19), QTime(10, 15, 30)); // QNM34Q

class Rename : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
        platform::setnow(moment1);
    }
    // Chooses the command on node `index`; while the window is open, runs
    // `act` (which types and closes it). Returns what the window showed.
    QString rename(int index, const std::function<void()>& act) {
        QString shown;
        WhenModal typing(Form8, [&] {
            shown = Form8->Label1->text();
            EXPECT_EQ(Form8->Edit1->text(), shown);
            act();
            // A closing that failed keeps the window open: put the old text
            // back and close, or the act would run again at the next tick.
            if (Form8->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                Form8->Edit1->setText(shown);
                Form8->Close();
            }
        });
        Form1->TreeView1->select(index);
        widgets::dispatch([] { Form1->N7Click(); }); // as the menu runs it
        EXPECT_EQ(typing.times(), 1);
        EXPECT_FALSE(Form8->isVisible());
        return shown;
    }
    static void type(const QString& text) {
        Form8->Edit1->clear();
        Form8->Edit1->insert(text); // keyClicks knows only ASCII
    }
    static void enter() { QTest::keyClick(Form8->Edit1, Qt::Key_Return); }
};

TEST_F(Rename, UnchangedTextClosesWithNothingChanged) {
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    // By Enter and by the close box, also after editing back to the old text.
    EXPECT_EQ(rename(s::docA, [] { enter(); }), QStringLiteral("Річний звіт"));
    rename(s::docB, [] {
        type(QStringLiteral("Інше"));
        type(QStringLiteral("Баланс"));
        Form8->Close();
    });
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
}

TEST_F(Rename, AChangedTextGivesTheDocumentANewNameAtTheEndOfItsFolder) {
    // Only the letter case changed, closed by Enter.
    rename(s::docA, [] {
        type(QStringLiteral("річний звіт"));
        enter();
    });
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "QNM34Q.txt", "b.txt"}));
    EXPECT_EQ(dir.readtext("cab1/F1/DOC.INI"),
              QStringLiteral("[b.txt]\r\nDescription=Баланс\r\n"
                             "[QNM34Q.txt]\r\nDescription=річний звіт\r\n"));
    EXPECT_EQ(treelines().mid(1, 3),
              QStringList({"1|Звіти", "2|Баланс", QStringLiteral("2|річний звіт")}));
    EXPECT_EQ(pathlist[s::docB], dir.path("cab1/F1/QNM34Q.txt"));

    // An empty field, closed by the close box, at another moment.
    platform::setnow(QDateTime(QDate(1999, 10, 4), QTime(14, 5, 9))); // 84BDJ
    rename(s::docC, [] {
        type(QString(""));
        Form8->Close();
    });
    EXPECT_EQ(dir.entries("cab2/G1"), QStringList({"84BDJ.txt", "DOC.INI"}));
    EXPECT_EQ(dir.readtext("cab2/G1/DOC.INI"), QStringLiteral("[84BDJ.txt]\r\nDescription=\r\n"));
}

TEST_F(Rename, ARefusedRenameIsToldAndChangesNothing) {
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    // Not the document the window showed any more: told so, nothing changed.
    boxes->expect(BoxKind::Warning, QStringLiteral("Річний звіт\r") + operations::documentchanged);
    rename(s::docA, [this] {
        QFile::remove(dir.path("cab1/F1/a.txt")); // gone while the window was open
        type(QStringLiteral("Звіт за рік"));
        enter();
    });
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "b.txt"}));
}

TEST_F(Rename, ADocumentWhoseFileWasAlreadyMissingFailsToBeRenamed) {
    QFile::remove(dir.path("cab1/F1/a.txt"));
    Form1->updatetree();
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    // Nothing changed meanwhile: the rename itself fails.
    boxes->expect(BoxKind::Warning, QStringLiteral("ПОМИЛКА ЗМІНИ НАЗВИ"));
    rename(s::docA, [] {
        type(QStringLiteral("Звіт за рік"));
        enter();
    });
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "b.txt"}));
}

TEST_F(Rename, AnErrorKeepsTheWindowOpenUntilTheOldTextIsBack) {
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    // The description is the problem, and the message says so.
    const QString error = notincodepage(QStringLiteral("★"), QStringLiteral("2605"));
    boxes->expect(BoxKind::Error, error);
    boxes->expect(BoxKind::Error, error);
    bool open[2] = {};
    rename(s::docA, [&] {
        type(QStringLiteral("Звіт ★")); // no cp1251 form
        enter();
        open[0] = Form8->isVisible();
        Form8->Close();
        open[1] = Form8->isVisible();
        type(QStringLiteral("Річний звіт"));
        enter();
    });
    EXPECT_TRUE(open[0]);
    EXPECT_TRUE(open[1]);
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
}

TEST_F(Rename, ADescriptionIsShownAsItIsWritten) {
    catalog.descriptions("cab2/G1/DOC.INI", {{"c.txt", "<b>Заява</b> &amp;"}});
    Form1->updatetree();
    EXPECT_EQ(rename(s::docC, [] { Form8->Close(); }), QStringLiteral("<b>Заява</b> &amp;"));
    EXPECT_EQ(Form8->Label1->textFormat(), Qt::PlainText);
}

} // namespace
