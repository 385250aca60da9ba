// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in Ukrainian; the message boxes keep their own captions and
// buttons.
#include "app/qttexts.h"
#include "support/modal.h"
#include "widgets/msgbox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

// Loads Qt's Ukrainian translation, then checks that Qt's own texts change while the message boxes
// keep their English ones. The loading has to come first, since without it the boxes would be
// English anyway. Each box is read and closed from a hook that runs while it is open.
TEST(QtTexts, QtSpeaksUkrainianAndTheBoxesKeepTheirTexts) {
    ASSERT_TRUE(app::loadqttexts()) << "qt6-translations-l10n is not installed";
    // The edit fields' menu and the font dialog.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Повернути"));
    // translate returns the source text when it finds no translation, so any difference proves one
    // is loaded.
    EXPECT_NE(QCoreApplication::translate("QFontDialog", "Select Font"),
              QStringLiteral("Select Font"));

    struct Seen {
        QString caption;
        QStringList buttons;
    };
    auto shown = [](const std::function<void()>& open) {
        Seen seen;
        QObject context;
        // Set before open(), which returns only once the box is closed.
        testing_support::onmodalwidget(&context, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            seen.caption = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                seen.buttons << b->text();
            box->buttons().front()->click();
        });
        open();
        // The order of the buttons depends on the platform's style, so they are compared sorted.
        seen.buttons.sort();
        return seen;
    };
    const Seen warning = shown([] { widgets::warning(QStringLiteral("ПОМИЛКА КОПІЮВАННЯ")); });
    EXPECT_EQ(warning.caption, QStringLiteral("Warning"));
    EXPECT_EQ(warning.buttons, QStringList({"OK"}));
    const Seen confirm =
        shown([] { widgets::confirm(QStringLiteral("Лист\r Документ буде знищено")); });
    EXPECT_EQ(confirm.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(confirm.buttons, QStringList({"&No", "&Yes"}));
}

} // namespace
