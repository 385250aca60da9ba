// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/errors.h"
#include "support/boxes.h"
#include "support/modal.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using testing_support::BoxScript;
using widgets::BoxKind;

// Follows a message from the thrown error to the box on the screen. In most tests that show boxes
// a BoxScript stands in for the real ones: the expected kind, text and answer are queued first,
// then the code runs, and shown() holds the record. The carriage return and centring tests open
// real boxes instead, and must register their onmodalwidget callback beforehand because the call
// blocks until the box closes.
TEST(ErrorBox, FullStopOnlyAfterCharactersAboveTheDot) {
    struct Case {
        QString message, shown;
    };
    // The last character is compared with the dot by code: '3' (0x33) and '/' (0x2F) lie above
    // 0x2E and get a full stop, '!' (0x21) and '-' (0x2D) lie below and do not. Cyrillic letters
    // lie far above it. A dot is not doubled, and an empty message stays empty.
    const Case cases[] = {
        {"File not found", "File not found."},
        {"I/O error 183", "I/O error 183."}, // '3' comes after '.'
        {"Done.", "Done."},
        {"Really?", "Really?."}, // '?' comes after '.'
        {"Stop!", "Stop!"},      // '!' comes before '.'
        {"path/", "path/."},     // '/' comes after '.'
        {"dash-", "dash-"},      // '-' comes before '.'
        {"", ""},
        {QStringLiteral("Помилка"), QStringLiteral("Помилка.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widgets::errorboxtext(c.message), c.shown) << c.message.toStdString();
}

TEST(ErrorBox, DispatchShowsWhatAHandlerThrows) {
    BoxScript boxes;
    boxes.expect(BoxKind::Error, "Unable to write to /x/DOC.INI.");
    // False reports that the handler threw; the exception itself goes no further than dispatch.
    EXPECT_FALSE(widgets::dispatch([] { throw platform::unabletowrite("/x/DOC.INI"); }));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Foldarium"));
    EXPECT_EQ(boxes.shown()[0].buttons, widgets::BoxButtons::Ok);

    boxes.expect(BoxKind::Error, "I/O error 183.");
    EXPECT_FALSE(widgets::dispatch([] { throw platform::IOError(183); }));
    // An exception from outside the platform's own types is shown too, with the same full stop
    // rule.
    boxes.expect(BoxKind::Error, "plain.");
    EXPECT_FALSE(widgets::dispatch([] { throw std::runtime_error("plain"); }));
    EXPECT_TRUE(widgets::dispatch([] {}));
}

TEST(MessageBox, CaptionsByKind) {
    BoxScript boxes;
    boxes.expect(BoxKind::Warning, "ПАПКА НЕ ПУСТА");
    // The two questions are identical, so only the order of the queue decides which answer each
    // gets.
    boxes.expect(BoxKind::Confirm, "?", widgets::BoxResult::Yes);
    boxes.expect(BoxKind::Confirm, "?", widgets::BoxResult::No);
    widgets::warning(QStringLiteral("ПАПКА НЕ ПУСТА"));
    EXPECT_TRUE(widgets::confirm("?"));
    EXPECT_FALSE(widgets::confirm("?"));
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(boxes.shown()[1].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(boxes.shown()[1].buttons, widgets::BoxButtons::YesNo);
}

TEST(IOErrorText, Codes) {
    EXPECT_EQ(platform::IOError(2).message(), QStringLiteral("File not found"));
    EXPECT_EQ(platform::IOError(3).message(), QStringLiteral("Path not found"));
    EXPECT_EQ(platform::IOError(5).message(), QStringLiteral("Access denied"));
    EXPECT_EQ(platform::IOError(123).message(), QStringLiteral("Invalid filename"));
    // A code without a text of its own falls back to its number.
    EXPECT_EQ(platform::IOError(183).message(), QStringLiteral("I/O error 183"));
}

TEST(MessageBox, ACarriageReturnBreaksTheLineOnScreen) {
    struct Case {
        QString text, shown;
    };
    // A lone carriage return becomes one line feed, and a CR LF pair becomes one as well, not two.
    // The spaces after a break are kept.
    const Case cases[] = {
        {"Lease\r Копіювати в \rAccounts\\Contracts", "Lease\n Копіювати в \nAccounts\\Contracts"},
        {"a\r\nb", "a\nb"},
        {"a\nb", "a\nb"},
        {"no break", "no break"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::boxdisplaytext(c.text), c.shown) << c.text.toStdString();

    // A real box: the text as plain text, so a description with markup reads as typed.
    QString shown;
    // Starts at a value other than the expected one, so a callback that never ran would be
    // noticed.
    Qt::TextFormat format = Qt::AutoText;
    QObject context;
    testing_support::onmodalwidget(&context, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        shown = box->text();
        format = box->textFormat();
        // The button is found by its label, with the accelerator mark. The click ends the box, and
        // confirm then returns false.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&No")) b->click();
    });
    EXPECT_FALSE(widgets::confirm(QStringLiteral("<b>Лист</b>\r Документ буде знищено")));
    EXPECT_EQ(shown, QStringLiteral("<b>Лист</b>\n Документ буде знищено"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(MessageBox, CentredOnTheScreenNotOnTheWindowThatOpenedIt) {
    QWidget owner;
    owner.setGeometry(10, 10, 300, 200); // far from the centre, as the rename window
    owner.show();
    QApplication::setActiveWindow(&owner);
    QRect box, area;
    QWidget* parent = nullptr;
    QObject context;
    // The geometry is copied while the box is open, for it may no longer exist once warning
    // returns.
    testing_support::onmodalwidget(&context, [&](QWidget* modal) {
        box = modal->frameGeometry();
        area = modal->screen()->availableGeometry();
        parent = modal->parentWidget();
        modal->close();
    });
    widgets::warning(QStringLiteral("ПОМИЛКА ВИБОРУ МІСЦЯ ПРИЗНАЧЕННЯ"));
    EXPECT_EQ(parent, &owner); // still the owner's, above it
    // One pixel is allowed because centres are whole numbers: a width of 300 starting at 0 has its
    // centre at 149.
    EXPECT_LE(std::abs(box.center().x() - area.center().x()), 1) << box.x();
    EXPECT_LE(std::abs(box.center().y() - area.center().y()), 1) << box.y();
}

} // namespace
