/*
 * Checks where floating translation windows first appear, and how their stored place and their
 * live panel stay in step. The two placement tests call static functions on plain rectangles and
 * need no window. The others share a fixture with one translation behavior: they float it through
 * the controller, click the header's real buttons, let events settle, then compare the model's
 * stored place with the panel. Panels and views may rebuild or go away during that settling, so
 * the tests look them up again or hold them through QPointer.
 */
#include "app/floating_windows.h"
#include "translation/reply.h"
#include "ui/translation/floating_view.h"
#include "ui/translation/reply_row.h"

#include "views_fixture.h"

#include <QLineEdit>
#include <QTest>

namespace tovanel::testing {
namespace {

// The arguments are the main window's frame, the screen's area and the cascade step. The panel is
// 340 by 400. Beside the main window it keeps a gap of 8 and starts 80 below its top: 100 + 1200 +
// 8 = 1308 and 200 + 80 = 280.
TEST(FloatingPlacement, FirstFrameSitsBesideTheMainWindowWhereThereIsRoomElseInsideAndCascades)
{
    const QRectF main(100, 200, 1200, 800);
    const QRectF screen(0, 0, 1920, 1080);
    EXPECT_EQ(FloatingWindows::firstFrame(main, screen, 0), QRectF(1308, 280, 340, 400));
    // Each step moves the frame 28 right and 28 down, so panels opened in a row do not cover each
    // other.
    EXPECT_EQ(FloatingWindows::firstFrame(main, screen, 1), QRectF(1336, 308, 340, 400));
    // The main window at the first size, centred: just room on its right.
    EXPECT_EQ(
        FloatingWindows::firstFrame(QRectF(352, 140, 1216, 800), screen, 0), QRectF(1576, 220, 340, 400));
    // No room on the right: on the left; no room on either side: inside, as before.
    EXPECT_EQ(
        FloatingWindows::firstFrame(QRectF(600, 200, 1200, 800), screen, 0), QRectF(252, 280, 340, 400));
    // On the right the panel would end at 1708 + 340 = 2048, past 1920; on the left it would start
    // at 300 - 348 = -48. Inside, it stands 40 in from the main window's right edge: 1700 - 40 -
    // 340 = 1320.
    EXPECT_EQ(
        FloatingWindows::firstFrame(QRectF(300, 200, 1400, 800), screen, 0), QRectF(1320, 280, 340, 400));
    // Near the screen's foot the panel is lifted to stay whole.
    EXPECT_EQ(
        FloatingWindows::firstFrame(QRectF(100, 900, 1200, 800), screen, 0), QRectF(1308, 680, 340, 400));
    // With no screen known, room at the side cannot be judged, so the inside place is taken: 1300
    // - 40 - 340 = 920, plus one step of 28.
    EXPECT_EQ(FloatingWindows::firstFrame(main, std::nullopt, 1), QRectF(948, 308, 340, 400));
    // Without a main window the screen's visible area is the base, without a screen a fixed one.
    EXPECT_EQ(
        FloatingWindows::firstFrame(std::nullopt, QRectF(0, 30, 1000, 700), 0), QRectF(620, 110, 340, 400));
    EXPECT_EQ(FloatingWindows::firstFrame(std::nullopt, std::nullopt, 0), QRectF(920, 180, 340, 400));
}

TEST(FloatingPlacement, AFrameFitsOnlyWhenMoreThanItsTwentyPointBorderIsOnAScreen)
{
    const QList<QRectF> screens { QRectF(0, 0, 1000, 800) };
    EXPECT_TRUE(FloatingWindows::fits(QRectF(600, 100, 340, 400), screens));
    // 15 points on the screen: less than the inset.
    EXPECT_FALSE(FloatingWindows::fits(QRectF(985, 100, 340, 400), screens));
    // 25 points reach onto the screen, 5 more than the border.
    EXPECT_TRUE(FloatingWindows::fits(QRectF(975, 100, 340, 400), screens));
    EXPECT_FALSE(FloatingWindows::fits(QRectF(-2000, 100, 340, 400), screens));
    // With no screens at all no frame fits.
    EXPECT_FALSE(FloatingWindows::fits(QRectF(600, 100, 340, 400), {}));
}

class FloatingTest : public ViewsTest {
protected:
    FloatingTest()
    {
        project = addProject(QStringLiteral("Chats"));
        id = addBehavior(project, QStringLiteral("Team chat"), BehaviorKind::translation, true);
    }

    FloatingWindows& floating() { return controller->floating(); }
    // Reads the model afresh at each call and returns a copy, so a place kept earlier is not
    // changed by later clicks. The behavior must still exist: the lookup is dereferenced
    // unchecked.
    std::optional<FloatingPlace> place() { return model().behavior(id)->floating; }

    QUuid project;
    QUuid id;
};

TEST_F(FloatingTest, StateTextFollowsTheEngine)
{
    const Behavior behavior = *model().behavior(id);
    EXPECT_EQ(FloatingHeader::stateText(engine(), behavior), QStringLiteral("Watching · every 2–5 s"));
    // The problem text comes back exactly as set, markup characters included.
    engine().setProblem(id, QStringLiteral("HTTP 500: <b>down</b>"));
    EXPECT_EQ(FloatingHeader::stateText(engine(), behavior), QStringLiteral("HTTP 500: <b>down</b>"));
    Behavior unknown = behavior;
    // An id the engine has never been given reads as paused.
    unknown.id = QUuid::createUuid();
    EXPECT_EQ(FloatingHeader::stateText(engine(), unknown), QStringLiteral("Paused"));
}

TEST_F(FloatingTest, FloatingStoresAPlaceOnTopAndAgainOnlyBringsItForward)
{
    floating().floatWindow(id);
    FloatingPanel* panel = floating().panel(id);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(place());
    EXPECT_TRUE(place()->open);
    EXPECT_TRUE(place()->onTop);
    EXPECT_TRUE(panel->onTop());
    EXPECT_TRUE(floating().watching());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Translating: Team chat"));
    ASSERT_NE(panel->view()->header(), nullptr);
    EXPECT_TRUE(panel->view()->header()->pinButton()->on());

    const FloatingPlace first = *place();
    floating().floatWindow(id);
    EXPECT_EQ(floating().panel(id), panel);
    // The whole place is compared, so floating again must not cascade the frame one step further
    // either.
    EXPECT_EQ(*place(), first);

    // The pin turns the panel's on-top state off and stores it.
    QTest::mouseClick(panel->view()->header()->pinButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(place()->onTop);
    EXPECT_FALSE(panel->onTop());
    EXPECT_FALSE(panel->view()->header()->pinButton()->on());

    // Closing keeps the frame and on-top for the next time; the follower stops.
    QTest::mouseClick(panel->view()->header()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(floating().panel(id), nullptr);
    EXPECT_FALSE(floating().watching());
    EXPECT_FALSE(place()->open);
    EXPECT_FALSE(place()->onTop);
    EXPECT_EQ(place()->frame, first.frame);
}

TEST_F(FloatingTest, OpenMainSelectsTheBehaviorOpensItsProjectAndShowsTheMainWindow)
{
    int shown = 0;
    controller->showMainWindow = [&shown] { ++shown; };
    model().toggleOpen(project);
    // Cleared so that the selection found at the end cannot be left over from the set-up.
    model().setSelectedBehavior(std::nullopt);
    floating().floatWindow(id);
    QTest::mouseClick(floating().panel(id)->view()->header()->openMainButton(), Qt::LeftButton);
    EXPECT_EQ(model().selectedBehavior(), id);
    EXPECT_TRUE(model().project(project)->isOpen);
    EXPECT_EQ(shown, 1);
}

TEST_F(FloatingTest, ARemovedBehaviorsPanelShowsNothingAndClosesAtTheNextFollow)
{
    floating().floatWindow(id);
    FloatingPanel* panel = floating().panel(id);
    ASSERT_NE(panel, nullptr);
    QPointer<FloatingPanel> watched(panel);
    model().removeBehavior(id);
    settle();
    // The panel itself must outlive the removal: only its content is gone until follow() runs.
    EXPECT_EQ(panel->view()->header(), nullptr);
    floating().follow();
    EXPECT_EQ(floating().panel(id), nullptr);
    EXPECT_FALSE(floating().watching());
    // Deferred deletions are delivered explicitly here; the panel has already left the lookup, but
    // the object lives until its deletion is handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(FloatingTest, ALanguageChangeRebuildsTheViewAndKeepsTheReply)
{
    floating().floatWindow(id);
    FloatingView* view = floating().panel(id)->view();
    QTest::keyClicks(view->replyRow()->input(), QStringLiteral("see you"));
    // Follows the old row, to prove that it was really replaced while the view around it stayed
    // the same object.
    QPointer<ReplyRow> before(view->replyRow());
    model().changeSettings([](Settings& s) { s.mainLanguage = QStringLiteral("German"); });
    settle();
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(view->replyRow(), nullptr);
    EXPECT_EQ(view->reply().input(), QStringLiteral("see you"));
    EXPECT_EQ(view->replyRow()->input()->text(), QStringLiteral("see you"));
}

TEST_F(FloatingTest, RestoreReopensOpenPlacesAndReplacesAFrameThatFitsNoScreen)
{
    const QUuid other = addBehavior(project, QStringLiteral("Other"), BehaviorKind::translation, false);
    const QUuid closed = addBehavior(project, QStringLiteral("Closed"), BehaviorKind::translation, false);
    model().updateBehavior(id, [](Behavior& b) {
        b.floating = FloatingPlace { true, QRectF(-9000, -9000, 340, 400), false };
    });
    model().updateBehavior(other, [](Behavior& b) {
        b.floating = FloatingPlace { true, QRectF(-9000, 0, 340, 400), true };
    });
    // This frame is not far off like the other two; the closed state alone must keep the panel
    // from being reopened.
    model().updateBehavior(closed, [](Behavior& b) {
        b.floating = FloatingPlace { false, QRectF(10, 10, 340, 400), true };
    });
    floating().restore();
    EXPECT_EQ(floating().openCount(), 2);
    EXPECT_EQ(floating().panel(closed), nullptr);
    // Both took a first frame, the second one step further; the stored frames follow.
    const QRectF first = model().behavior(id)->floating->frame;
    const QRectF second = model().behavior(other)->floating->frame;
    // Only the difference is compared, because the first frame itself depends on the screen the
    // test runs on.
    EXPECT_EQ(second.topLeft() - first.topLeft(), QPointF(28, 28));
    // Replacing the frame must leave the stored on-top choice alone, in the model and on the
    // panel.
    EXPECT_FALSE(model().behavior(id)->floating->onTop);
    EXPECT_FALSE(floating().panel(id)->onTop());
    EXPECT_TRUE(floating().panel(other)->onTop());
}

} // namespace
} // namespace tovanel::testing
