// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the desktop: a document that cannot be opened says so,
// and the context menu's chooser and file manager items, without a bus.
#include "app/enduserfm.h"
#include "desktop/desktopbus.h"
#include "support/appfixture.h"
#include "support/opener.h"
#include "widgets/treeview.h"

#include <QTest>
#include <optional>

namespace {

using namespace testing_support;
using widgets::BoxKind;

class Desktop : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        if (!RecordingOpener::available()) GTEST_SKIP() << "xdg-open is not installed";
        opener.emplace();
        env.set("BROWSER", QStringLiteral("false")); // no browser takes what has no application
        catalog.bookcase({{"Бухгалтерія", "cab1/"}});
        catalog.descriptions("cab1/FOLDER.INI", {{"F1", "Звіти"}});
        catalog.descriptions("cab1/F1/DOC.INI", {{"a.zzqq", "Дані обліку"}, {"b.txt", "Баланс"}});
        catalog.file("cab1/F1/a.zzqq", QByteArray("\x00\x01\x02", 3));
        catalog.file("cab1/F1/b.txt", "баланс\n");
        start();
        platform::setdesktopbus(QString()); // as on a desktop without a session bus
        Form1->TreeView1->setexpanded(0, true);
        Form1->TreeView1->setexpanded(1, true);
    }
    void TearDown() override {
        platform::setdesktopbus(std::nullopt);
        AppFixture::TearDown();
    }
    bool waitforboxes() {
        return QTest::qWaitFor([&] { return boxes->pending() == 0; }, 20000);
    }
    std::optional<RecordingOpener> opener;
    ScopedEnv env;
};

TEST_F(Desktop, ADocumentWithoutAnApplicationNamesItselfAndTheReason) {
    boxes->expect(BoxKind::Warning,
                  QStringLiteral("НЕ ВДАЛОСЯ ВІДКРИТИ ДОКУМЕНТ «Дані обліку»\rНЕМАЄ ПРОГРАМИ, "
                                 "ПОВ'ЯЗАНОЇ З ДОКУМЕНТАМИ ТИПУ .zzqq"));
    Form1->TreeView1->select(2);
    Form1->TreeView1DblClick();
    EXPECT_TRUE(waitforboxes());
}

TEST_F(Desktop, ShowInFolderWithoutAFileManagerOpensTheFolderDirectory) {
    Form1->TreeView1->select(3);
    Form1->N10Click();
    EXPECT_EQ(opener->waitforrecord().value(0), dir.path("cab1/F1"));
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Desktop, OpenWithWithoutAChooserSaysSo) {
    boxes->expect(BoxKind::Warning,
                  QStringLiteral(
                      "НЕ ВДАЛОСЯ ВИБРАТИ ПРОГРАМУ ДЛЯ ДОКУМЕНТА «Баланс»\rНА ЦЬОМУ РОБОЧОМУ СТОЛІ "
                      "НЕМАЄ ВИБОРУ ПРОГРАМИ (СЛУЖБИ xdg-desktop-portal)"));
    Form1->TreeView1->select(3);
    Form1->N9Click();
    EXPECT_TRUE(waitforboxes());
    // Neither item does anything for a folder or a cabinet.
    for (int node : {0, 1}) {
        Form1->TreeView1->select(node);
        Form1->N9Click();
        Form1->N10Click();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes->shown().size(), 1u);
}

} // namespace
