// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar: panels of fixed widths, addressed by number.
#include "widgets/statusbar.h"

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

} // namespace
