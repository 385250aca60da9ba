// SPDX-License-Identifier: GPL-3.0-or-later
// The create window: the template list it offers, the text typed into it, and
// what a click leaves on disk or tells the user.
#include "app/enduserfm.h"
#include "catalog/codename.h"
#include "dialogs/createnewdoc.h"
#include "platform/datetime.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/outcome.h"
#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

const QDateTime moment2(QDate(1999, 10, 4), QTime(14, 5, 9)); // 84BDJ

// What the window offered when it opened.
struct Offered {
    bool visible = false;
    QStringList entries;
    QString text;
};

class Create : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        platform::setnow(moment2);
    }
    // Cabinet 1 offers A.xls, b.doc and c (no section) in new/.
    void templates() {
        catalog.descriptions("cab1/EXAMPLE.INI", {{"b.doc", QStringLiteral("Договір")},
                                                  {"A.xls", QStringLiteral("Кошторис")},
                                                  {"gone.txt", QStringLiteral("Без файлу")}});
        catalog.file("cab1/new/b.doc", "doc template");
        catalog.file("cab1/new/A.xls", "xls template");
        catalog.file("cab1/new/c", "bare template");
    }
    // Chooses the command on folder `index`; while the window is open, runs
    // `act`, which clicks or closes it.
    Offered create(int index, const std::function<void()>& act) {
        Offered offered;
        WhenModal look(Form11, [&] {
            offered.visible = Form11->ComboBox1->isVisible();
            for (int i = 0; i < Form11->ComboBox1->count(); ++i)
                offered.entries << Form11->ComboBox1->itemText(i);
            offered.text = Form11->ComboBox1->currentText();
            act();
            // A click that failed keeps the window open: close it, or the act
            // would run again at the next tick.
            if (Form11->isVisible()) Form11->Close();
        });
        Form1->TreeView1->select(index);
        widgets::dispatch([] { Form1->N8Click(); }); // as the menu runs it
        EXPECT_EQ(look.times(), 1);
        EXPECT_FALSE(Form11->isVisible());
        return offered;
    }
    static void click() { QTest::mouseClick(Form11->Button1, Qt::LeftButton); }
    // Types into the combo box's text field as a user does, key by key.
    static void type(const QString& text) {
        QLineEdit* edit = Form11->ComboBox1->lineEdit();
        edit->selectAll();
        for (QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
};

TEST_F(Create, TemplatesInListingOrderWithTheirDescriptions) {
    templates();
    start();
    const Offered offered = create(s::folderF1, [] { Form11->Close(); });
    EXPECT_TRUE(offered.visible);
    EXPECT_EQ(offered.entries,
              QStringList({QStringLiteral("Кошторис"), QStringLiteral("Договір"), "-?-"}));
    EXPECT_EQ(offered.text, QStringLiteral("Кошторис"));
    EXPECT_EQ(templatelist, QStringList({dir.path("cab1/new/A.xls"), dir.path("cab1/new/b.doc"),
                                         dir.path("cab1/new/c")}));
    // Closing without a click makes nothing.
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
}

TEST_F(Create, NoTemplatesToOfferTellsTheUserAndMakesNothing) {
    // Cabinet 1 offers no templates (hidden combo box); cabinet 2 has
    // EXAMPLE.INI but an empty new/ (shown, empty).
    catalog.descriptions("cab2/EXAMPLE.INI", {{"x.doc", QStringLiteral("Лист")}});
    dir.mkdir("cab2/new");
    start();
    const QString message = QStringLiteral("Папка не передбачає створення нових документів ");
    struct Case {
        int folder;
        bool visible;
    };
    for (const Case c :
         {Case{s::folderF1, false}, Case{s::folderG1, true}, Case{s::folderF2, false}}) {
        SCOPED_TRACE(c.folder);
        boxes->expect(BoxKind::Warning, message);
        const Offered offered = create(c.folder, click);
        EXPECT_EQ(offered.visible, c.visible);
        EXPECT_TRUE(offered.entries.isEmpty());
        EXPECT_EQ(offered.text, QString());
    }
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
    EXPECT_EQ(dir.entries("cab2/G1"), QStringList({"DOC.INI", "c.txt"}));
}

TEST_F(Create, ReopeningForAnotherCabinetOffersOnlyItsTemplates) {
    templates();
    start();
    EXPECT_EQ(create(s::folderF2, [] { Form11->Close(); }).entries.size(), 3);
    const Offered other = create(s::folderG1, [] { Form11->Close(); });
    EXPECT_FALSE(other.visible);
    EXPECT_TRUE(other.entries.isEmpty());
    EXPECT_EQ(other.text, QString());
}

TEST_F(Create, ExampleIniWithoutATemplateDirectoryShowsTheListingError) {
    catalog.descriptions("cab2/EXAMPLE.INI", {{"x.doc", QStringLiteral("Лист")}});
    start();
    boxes->expect(BoxKind::Error, QStringLiteral("File not found."));
    boxes->expect(BoxKind::Warning,
                  QStringLiteral("Папка не передбачає створення нових документів "));
    const Offered offered = create(s::folderG1, click);
    EXPECT_TRUE(offered.visible);
    EXPECT_TRUE(offered.entries.isEmpty());
}

TEST_F(Create, AClickCopiesTheTemplateChosenLastUnderTheTextInTheField) {
    templates();
    catalog.file("cab1/F2/DOC.INI", "");
    start();
    struct Case {
        QDateTime moment;
        int choose;    // the entry chosen from the list
        QString typed; // null: nothing typed
        QString ext;   // of the new file
        QByteArray bytes;
        QString description;
    };
    const Case cases[] = {
        {moment2, 1, {}, ".doc", "doc template", QStringLiteral("Договір від 04.10.1999 14:05:09")},
        // Typed over a chosen entry: its template, the typed text.
        {moment2.addSecs(1), 1, QStringLiteral("Договір оренди"), ".doc", "doc template",
         QStringLiteral("Договір оренди від 04.10.1999 14:05:10")},
        {moment2.addSecs(2),
         2,
         {},
         "",
         "bare template",
         QStringLiteral("-?- від 04.10.1999 14:05:11")},
        {QDateTime(moment2.date(), QTime(0, 0)),
         0,
         {},
         ".xls",
         "xls template",
         QStringLiteral("Кошторис від 04.10.1999")},
    };
    QString expected;
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        platform::setnow(c.moment);
        int kept = -2, count = 0;
        create(s::folderF2, [&] {
            Form11->ComboBox1->setCurrentIndex(c.choose);
            if (!c.typed.isNull()) {
                type(c.typed);
                QTest::keyClick(Form11->ComboBox1->lineEdit(), Qt::Key_Return);
            }
            kept = Form11->ComboBox1->currentIndex();
            count = Form11->ComboBox1->count();
            click();
        });
        EXPECT_EQ(kept, c.choose);
        EXPECT_EQ(count, 3); // typing adds no entry
        const QString name = catalog::generatedname(c.moment) + c.ext;
        EXPECT_EQ(dir.read("cab1/F2/" + name), c.bytes);
        expected += QStringLiteral("[%1]\r\nDescription=%2\r\n").arg(name, c.description);
        EXPECT_EQ(dir.readtext("cab1/F2/DOC.INI"), expected);
        // The new document is the folder's last, and nothing is selected.
        EXPECT_EQ(Form1->TreeView1->text(s::folderF2 + 1 + made++), c.description);
        EXPECT_EQ(Form1->TreeView1->level(s::folderF2 + made), 2);
        EXPECT_EQ(Form1->TreeView1->level(s::folderF2 + made + 1), 0); // cabinet 2 next
        EXPECT_EQ(Form1->TreeView1->selected(), -1);
    }
}

TEST_F(Create, AFailedCopyIsToldAndWritesNothing) {
    templates();
    start();
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    boxes->expect(BoxKind::Warning, QStringLiteral("ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА"));
    create(s::folderF1, [this] {
        QFile::remove(dir.path("cab1/new/A.xls")); // gone while the window was open
        click();
    });
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
}

TEST_F(Create, AnErrorKeepsTheWindowOpenWithNothingMade) {
    templates();
    start();
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    // The description is the problem, and the message says so.
    boxes->expect(BoxKind::Error, notincodepage(QStringLiteral("★"), QStringLiteral("2605")));
    bool open = false;
    create(s::folderF1, [&] {
        type(QStringLiteral("Кошторис ★")); // no cp1251 form
        click();
        open = Form11->isVisible();
        EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
        Form11->Close();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
}

} // namespace
