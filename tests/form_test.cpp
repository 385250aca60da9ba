// SPDX-License-Identifier: GPL-3.0-or-later
// The window base: modal life cycle, activation, close cancelled by an error.
#include "platform/errors.h"
#include "support/boxes.h"
#include "support/modal.h"
#include "widgets/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using testing_support::BoxScript;

// Counts the calls of both hooks and throws from them on request. The count goes up before the
// throw, so a refused close is counted as well.
class Probe : public widgets::Form {
  public:
    int activations = 0, closes = 0;
    bool refuse = false;
    bool failactivation = false;

  protected:
    void FormActivate() override {
        ++activations;
        if (failactivation) throw platform::Error("Cannot open file treelook.dat");
    }
    void FormClose() override {
        ++closes;
        if (refuse) throw platform::Error("Cannot close now");
    }
};

// The same window is shown twice, to prove that a closed one can be opened again and runs both
// hooks each time.
TEST(FormLifeCycle, ShowModalActivatesEachTimeAndClosesThroughFormClose) {
    BoxScript boxes;
    Probe probe;
    testing_support::CloseWhenModal closer(&probe);
    probe.ShowModal();
    probe.ShowModal();
    EXPECT_EQ(closer.times(), 2);
    EXPECT_EQ(probe.activations, 2);
    EXPECT_EQ(probe.closes, 2);
    EXPECT_FALSE(probe.isVisible());
    EXPECT_FALSE(probe.ismodal());
}

TEST(FormLifeCycle, AnErrorInFormCloseKeepsTheWindowOpen) {
    BoxScript boxes;
    // The box ends with a full stop that the thrown message does not have; it is added on the way
    // to the box.
    boxes.expect(widgets::BoxKind::Error, "Cannot close now.");
    Probe probe;
    probe.refuse = true;
    bool stillopen = false;
    // The handler runs inside ShowModal, so it can look at the window between a refused close and
    // an accepted one.
    testing_support::WhenModal act(&probe, [&] {
        probe.Close(); // refused: the error box shows, the window stays
        stillopen = probe.isVisible() && probe.ismodal();
        // Without this the second Close would be refused too, and ShowModal would not return.
        probe.refuse = false;
        probe.Close();
    });
    probe.ShowModal();
    EXPECT_TRUE(stillopen);
    // One refused call and one accepted call of FormClose.
    EXPECT_EQ(probe.closes, 2);
    EXPECT_FALSE(probe.isVisible());
}

TEST(FormLifeCycle, AnErrorFillingAModalWindowIsShownOverItOnceItIsOnTheScreen) {
    Probe probe;
    probe.failactivation = true;
    struct Seen {
        QString text;
        bool windowshown = false;
    };
    std::vector<Seen> seen;
    // A responder of its own instead of a BoxScript, because the state of the window has to be
    // recorded at the moment the box comes.
    widgets::setboxresponder([&](const widgets::BoxRecord& box) {
        const QWindow* window = probe.windowHandle();
        // isVisible alone says that the window was asked to show; an exposed native window is one
        // that is really on the screen. The handle is tested first because a widget has none until
        // its native window is created.
        seen.push_back({box.text, probe.isVisible() && window && window->isExposed()});
        return widgets::BoxResult::Ok;
    });
    testing_support::CloseWhenModal closer(&probe);
    probe.ShowModal();
    // The responder refers to locals of this test and must be gone before they are.
    widgets::setboxresponder(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Cannot open file treelook.dat."));
    EXPECT_TRUE(seen[0].windowshown);
    // The box came before the window was handed to the user (the closer).
    EXPECT_EQ(closer.times(), 1);
    EXPECT_EQ(probe.activations, 1);
    EXPECT_FALSE(probe.isVisible());
}

} // namespace

namespace {

// A window's size and place, as the Parts give them, kept inside the screen's
// available area, whatever the area (a large scale makes it small).
TEST(FormPlace, TheWholeWindowStaysInsideTheScreensArea) {
    // The places and expected results are computed from this area, so the cases hold for whatever
    // screen the test runs on.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QSize outer;
        std::optional<QPoint> at; // centred without
        QRect want;
    };
    // QRect's bottom right corner is its last pixel inside. A window 300 wide that ends there
    // starts 299 to the left of it, hence the 299 and 199.
    const Case cases[] = {
        {"a place that fits",
         {300, 200},
         area.topLeft() + QPoint(10, 20),
         {area.topLeft() + QPoint(10, 20), QSize(300, 200)}},
        {"past the right and bottom edges",
         {300, 200},
         area.bottomRight() - QPoint(100, 50),
         {area.bottomRight() - QPoint(299, 199), QSize(300, 200)}},
        {"past the left and top edges",
         {300, 200},
         area.topLeft() - QPoint(40, 30),
         {area.topLeft(), QSize(300, 200)}},
        {"centred", {300, 200}, std::nullopt, {QPoint(), QSize(300, 200)}}, // its place below
        {"wider and taller than the area", area.size() + QSize(200, 100),
         area.topLeft() + QPoint(5, 5), area},
        {"centred, larger than the area", area.size() + QSize(200, 100), std::nullopt, area},
    };
    for (const Case& c : cases) {
        Probe window;
        // The size comes before the place, since both centring and keeping the window inside the
        // area depend on it.
        window.setoutersize(c.outer.width(), c.outer.height());
        if (c.at)
            window.placeat(c.at->x(), c.at->y());
        else
            window.centreonscreen();
        window.show();
        QRect want = c.want;
        // On an area 1000 wide, a window of 300 is expected 350 from the left edge. A window
        // larger than the area skips this, because the whole area is expected for it.
        if (!c.at && c.outer.width() < area.width())
            want.moveTopLeft({area.left() + (area.width() - c.outer.width()) / 2,
                              area.top() + (area.height() - c.outer.height()) / 2});
        // frameGeometry includes the frame, so it is the outer size that has to fit.
        EXPECT_EQ(window.frameGeometry(), want) << c.what;
        window.close();
    }
}

} // namespace
