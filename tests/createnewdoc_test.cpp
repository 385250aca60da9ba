// The create window: the template list it offers, the text typed into it, and
// what a click leaves on disk or tells the user.
#include "app/enduserfm.h"
#include "dialogs/createnewdoc.h"
#include "platform/datetime.h"
#include "platform/dispatch.h"
#include "platform/treeview.h"
#include "support/appfixture.h"
#include "support/modal.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using platform::BoxKind;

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
        });
        Form1->TreeView1->select(index);
        platform::dispatch([] { Form1->N8Click(); }); // as the menu runs it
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

TEST_F(Create, TypingKeepsTheTemplateChosenLast) {
    templates();
    start();
    int current = -2;
    QString text;
    create(s::folderF1, [&] {
        Form11->ComboBox1->setCurrentIndex(1); // Договір, chosen from the list
        type(QStringLiteral("Договір оренди"));
        QTest::keyClick(Form11->ComboBox1->lineEdit(), Qt::Key_Return);
        current = Form11->ComboBox1->currentIndex();
        text = Form11->ComboBox1->currentText();
        Form11->Close();
    });
    EXPECT_EQ(current, 1);
    EXPECT_EQ(text, QStringLiteral("Договір оренди"));
    // Nothing was added to the list by typing.
    EXPECT_EQ(Form11->ComboBox1->count(), 3);
}

} // namespace
