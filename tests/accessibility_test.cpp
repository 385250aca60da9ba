// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader speaks: every window and every control in it has a
// Ukrainian name.
#include "accessories/about.h"
#include "accessories/servis.h"
#include "accessories/waitform.h"
#include "app/enduserfm.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/infodoc.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "platform/datetime.h"
#include "support/appfixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>

namespace {

using namespace testing_support;

// What a screen reader would say the widget is called.
QString spokenname(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Said in Ukrainian: not empty, and words (not just digits or signs) in Cyrillic.
bool ukrainian(const QString& text) {
    bool letters = false;
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Cyrillic) return true;
        letters = letters || c.isLetter();
    }
    return !text.trimmed().isEmpty() && !letters;
}

// The widgets a user works or reads by the keyboard or a screen reader.
bool iscontrol(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QCalendarWidget*>(w) || qobject_cast<const QToolBar*>(w);
}

// Parts of a control (a tree's header, a combo box's list, Qt's own parts of
// the calendar and the tool bar) are spoken as the control; the standard font
// dialog speaks as Qt translates it.
bool partofanother(const QWidget* w, const QWidget* window) {
    if (w->objectName().startsWith(QStringLiteral("qt_"))) return true;
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (iscontrol(p) || qobject_cast<const QFontDialog*>(p)) return true;
    return false;
}

class Accessibility : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
    }
};

TEST_F(Accessibility, EveryWindowAndControlHasAUkrainianName) {
    // The parts of the main window made when first opened, too.
    Form1->fulltextopen();
    const std::vector<QWidget*> windows{Form1, Form3, Form4, Form5,  Form6, AboutBox,
                                        Form7, Form8, Form9, form10, Form11};
    for (QWidget* window : windows) {
        ASSERT_NE(window, nullptr);
        const std::string where = window->objectName().toStdString();
        EXPECT_TRUE(ukrainian(spokenname(window)))
            << where << " is called \"" << spokenname(window).toStdString() << "\"";
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!iscontrol(w) || partofanother(w, window)) continue;
            EXPECT_TRUE(ukrainian(spokenname(w)))
                << where << "." << w->objectName().toStdString() << " ("
                << w->metaObject()->className() << ") is called \"" << spokenname(w).toStdString()
                << "\"";
        }
    }
    Form1->fulltextclose();
    // The caption stays the date, as it was.
    EXPECT_EQ(Form1->windowTitle(), platform::captiondate(platform::now().date()));
}

} // namespace
