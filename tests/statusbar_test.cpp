// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar: panels of fixed widths, addressed by number.
#include "widgets/statusbar.h"

#include <QFont>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using widgets::TStatusBar;

TEST(StatusBar, PanelsStandSideBySideAtTheirWidths) {
    TStatusBar bar;
    bar.resize(531, 28);
    bar.addpanel("ШАФА", 215);
    bar.addpanel("ПАПКА", 215);
    bar.addpanel("Дата", 100, Qt::AlignCenter);
    EXPECT_EQ(bar.label(0)->x(), 0);
    EXPECT_EQ(bar.label(1)->x(), 215);
    EXPECT_EQ(bar.label(2)->x(), 430);
    bar.setpanelwidth(0, 250);
    EXPECT_EQ(bar.panelwidth(0), 250);
    EXPECT_EQ(bar.label(1)->x(), 250);
    EXPECT_EQ(bar.label(2)->x(), 465);
    // A narrow bar cuts the last panels off; it never grows to fit them.
    EXPECT_LE(bar.minimumSizeHint().width(), 0);
}

TEST(StatusBar, ATextTooWideForItsPanelStartsAtTheLeft) {
    TStatusBar bar;
    bar.resize(300, 28);
    bar.addpanel("", 100, Qt::AlignCenter);
    bar.settext(0, "0");
    EXPECT_EQ(bar.label(0)->alignment(), Qt::AlignCenter);
    bar.settext(0, QStringLiteral("20.12.2026 03:31:07 і ще трохи тексту"));
    EXPECT_EQ(bar.label(0)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    bar.settext(0, "3");
    EXPECT_EQ(bar.label(0)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(bar.text(0), QStringLiteral("3"));
}

TEST(StatusBar, AFittedPanelIsAsWideAsItsTextsNeedInItsFont) {
    TStatusBar bar;
    bar.resize(600, 28);
    bar.addpanel("", 100);
    bar.addpanel("", 100, Qt::AlignCenter);
    const QString date = QStringLiteral("20.12.2026 03:56:08");
    bar.fitpanel(1, {QStringLiteral("Дата створення"), date});
    // Also when the font changes afterwards.
    for (const int points : {6, 9, 14}) {
        QFont font = bar.font();
        font.setPointSize(points);
        bar.setFont(font);
        QLabel* label = bar.label(1);
        const int room = label->contentsRect().width() - 2 * label->margin();
        EXPECT_GE(room, label->fontMetrics().horizontalAdvance(date)) << points;
        // Never narrower than its own width, and the panels still side by side.
        EXPECT_GE(bar.panelwidth(1), 100) << points;
        EXPECT_EQ(label->x(), 100);
        EXPECT_EQ(label->width(), bar.panelwidth(1) - 2);
    }
}

} // namespace
