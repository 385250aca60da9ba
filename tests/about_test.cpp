// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: its controls and texts, Enter closes it, and the main window
// keeps its selection and expanded nodes. The notice window is never shown.
#include "accessories/about.h"
#include "accessories/waitform.h"
#include "app/enduserfm.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "widgets/labeleffect.h"
#include "widgets/treeview.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace testing_support;
using widgets::TLabelEffect;

// Prepares the standard catalog and leaves start() to each test, which reads global windows such
// as AboutBox, Form1 and form10 only after that call. The first test compares the box with fixed
// positions and texts. The second opens it three times in a row from the main window and compares
// the tree before and after. The last looks at a window that has to exist after start() but stay
// hidden.
class About : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
    }
};

TEST_F(About, ControlsAndTexts) {
    start();
    EXPECT_EQ(AboutBox->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(AboutBox->size(), QSize(432, 276));
    // The panel is 417 by 209; 2 pixels off each side give the 413 by 205 area that the loop at
    // the end holds the labels to.
    EXPECT_EQ(AboutBox->Panel1->geometry(), QRect(8, 8, 417, 209));
    EXPECT_EQ(AboutBox->Image1->geometry(), QRect(8, 8, 169, 121));
    // The picture at its own size, from the top-left: right and bottom cut off.
    EXPECT_EQ(AboutBox->Image1->pixmap().size(), QSize(175, 143));
    EXPECT_FALSE(AboutBox->Image1->hasScaledContents());
    EXPECT_EQ(AboutBox->Image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    const QImage shown = AboutBox->Image1->grab().toImage();
    const QImage picture = AboutBox->Image1->pixmap().toImage();
    EXPECT_EQ(shown.pixel(0, 0), picture.pixel(0, 0));
    // (168, 120) is the last pixel of the 169 by 121 label. A stretched picture would show its own
    // corner (174, 142) here, and a centred one would be shifted by 3 and 11 pixels.
    EXPECT_EQ(shown.pixel(168, 120), picture.pixel(168, 120));

    const TLabelEffect* effect = AboutBox->LabelEffect1;
    EXPECT_EQ(effect->geometry(), QRect(184, 14, 225, 33));
    EXPECT_EQ(effect->text(), QStringLiteral("QUILLBARROW"));
    EXPECT_EQ(effect->effect(), TLabelEffect::Effect::Sunken);
    EXPECT_EQ(effect->textColour(), widgets::colours::olive);
    EXPECT_EQ(effect->highlightColour(), widgets::colours::yellow);
    // The expected shadow is asked of schemeshadow(), so this checks that Gold is the scheme in
    // use; a new shadow colour for Gold would pass here unnoticed.
    EXPECT_EQ(effect->shadowColour(), TLabelEffect::schemeshadow(TLabelEffect::Scheme::Gold));
    EXPECT_TRUE(effect->transparent());
    EXPECT_EQ(effect->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    EXPECT_EQ(AboutBox->Version->text(), QStringLiteral("Version 1.0 beta"));
    EXPECT_EQ(AboutBox->Version->pos(), QPoint(256, 54));
    EXPECT_EQ(AboutBox->Copyright->pos(), QPoint(216, 94));
    EXPECT_EQ(AboutBox->Comments->text(),
              QStringLiteral("Файловий менеджер для кінцевого користувача"));
    EXPECT_EQ(AboutBox->Comments->geometry().topLeft(), QPoint(56, 142));
    EXPECT_EQ(AboutBox->Comments->width(), 247);
    EXPECT_TRUE(AboutBox->Comments->wordWrap());
    EXPECT_EQ(AboutBox->Label1->pos(), QPoint(64, 174));
    EXPECT_EQ(AboutBox->OKButton->geometry(), QRect(143, 236, 170, 25));
    // The Enter keys of the next test rely on this: a Qt dialog hands Return and Enter to its
    // default button.
    EXPECT_TRUE(AboutBox->OKButton->isDefault());
    // Every text fits inside the panel's bevels.
    for (QWidget* w : {static_cast<QWidget*>(AboutBox->Version), (QWidget*)AboutBox->Copyright,
                       (QWidget*)AboutBox->Comments, (QWidget*)AboutBox->Label1})
        EXPECT_TRUE(QRect(2, 2, 413, 205).contains(w->geometry())) << w->objectName().toStdString();
}

TEST_F(About, EnterClosesItAndTheMainWindowStaysAsItWas) {
    start();
    Form1->TreeView1->setexpanded(standard::cabinet1, true);
    Form1->TreeView1->setexpanded(standard::folderF1, true);
    Form1->TreeView1->select(standard::docB);
    // Recorded once before the first opening, so the comparison at the end covers all three.
    const QStringList tree = treelines();
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Made before the click, since the lines after the click already expect the action to have
        // run and the box to be closed. Each key gets a new object, so times() is 1 in both
        // passes.
        WhenModal when(AboutBox, [key] { QTest::keyClick(AboutBox, Qt::Key(key)); });
        Form1->ToolButton3->click();
        EXPECT_EQ(when.times(), 1);
        EXPECT_FALSE(AboutBox->isVisible());
    }
    WhenModal byok(AboutBox, [] { AboutBox->OKButton->click(); });
    Form1->ToolButton3->click();
    EXPECT_FALSE(AboutBox->isVisible());
    EXPECT_EQ(Form1->TreeView1->selected(), standard::docB);
    EXPECT_TRUE(Form1->TreeView1->isexpanded(standard::cabinet1));
    EXPECT_TRUE(Form1->TreeView1->isexpanded(standard::folderF1));
    EXPECT_EQ(treelines(), tree);
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(About, TheNoticeWindowIsMadeAndNeverShown) {
    start();
    ASSERT_NE(form10, nullptr);
    EXPECT_FALSE(form10->isVisible());
    EXPECT_EQ(form10->Label1->text(), QStringLiteral("За хвилину роботу програми буде продовжено"));
}

} // namespace
