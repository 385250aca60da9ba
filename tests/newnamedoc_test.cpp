// The rename window: what it shows, when it closes, and what a closing with a
// changed text leaves on disk or tells the user.
#include "app/enduserfm.h"
#include "dialogs/newnamedoc.h"
#include "platform/datetime.h"
#include "platform/dispatch.h"
#include "platform/treeview.h"
#include "support/appfixture.h"
#include "support/modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using platform::BoxKind;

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
        });
        Form1->TreeView1->select(index);
        platform::dispatch([] { Form1->N7Click(); }); // as the menu runs it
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

TEST_F(Rename, ADescriptionIsShownAsItIsWritten) {
    catalog.descriptions("cab2/G1/DOC.INI", {{"c.txt", "<b>Заява</b> &amp;"}});
    Form1->updatetree();
    EXPECT_EQ(rename(s::docC, [] { Form8->Close(); }), QStringLiteral("<b>Заява</b> &amp;"));
    EXPECT_EQ(Form8->Label1->textFormat(), Qt::PlainText);
}

} // namespace
