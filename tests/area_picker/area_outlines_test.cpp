/*
 * Checks the outlines shown on the desktop around the areas of behaviors. Each test adds behaviors
 * to a model, calls sync() so that AreaOutlines catches up with it, and then looks up the outline
 * widget by behavior id to compare its visibility and frame. Changes that arrive by way of the
 * window system or a draft are polled for with eventually(), as they need not be visible at once.
 * The last test sends a real click to show that an outline lets it through.
 */
#include "desktop_fixture.h"
#include "model/app_model.h"
#include "ui/area_picker/area_outlines.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tovanel::testing {
namespace {

// A window of this program that notes where it was pressed, standing for whatever lies beneath
// an outline.
class Receiver : public QWidget {
public:
    // In desktop coordinates, so a press can be compared directly with the point the pointer was
    // moved to.
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->globalPosition().toPoint()); }
};

class Outlines : public DesktopFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use desktop
        // without checking it again.
        ASSERT_NE(desktop, nullptr);
        project_ = model_.addProject().id;
    }

    // Only changes the model; a test calls sync() itself when it wants the outline. The counter
    // gives each behavior its own name, "Watched 1", "Watched 2" and so on.
    QUuid add(const Area& area, bool showArea = true)
    {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Watched %1").arg(++count_);
        behavior.area = area;
        behavior.showArea = showArea;
        return model_.addBehavior(behavior, project_).value().id;
    }

    static Area screenArea(const QRectF& rect)
    {
        Area area;
        area.rect = rect;
        return area;
    }

    // Here rect is measured from the top left corner of the window's frame, not of the screen; the
    // frame's size at this moment is stored with it.
    static Area windowArea(const WindowInfo& window, const QRectF& rect)
    {
        Area area;
        area.basis = Area::Basis::window;
        area.rect = rect;
        area.windowSize = window.frame.size();
        area.window = WindowRef { window.bundleID, window.appName, window.title, window.id };
        return area;
    }

    // Null when there is no outline under the id, which differs from an outline that exists but is
    // hidden.
    AreaOutline* outlineOf(const QUuid& id) const { return outlines_.outlines().value(id); }

    bool shownAt(const QUuid& id, const QRect& frame) const
    {
        AreaOutline* outline = outlineOf(id);
        return outline != nullptr && outline->isVisible() && outline->geometry() == frame;
    }

    AppModel model_ { nullptr };
    // Holds a pointer to model_, so it must stay declared after it: members are destroyed in
    // reverse order, and the model then outlives the outlines.
    AreaOutlines outlines_ { &model_, services() };
    QUuid project_;
    int count_ = 0;
};

// The ring adds 3 on each side: 300 - 3 = 297, 200 - 3 = 197, 120 + 6 = 126 and 80 + 6 = 86.
TEST_F(Outlines, AScreenAreaIsFramedThreePointsOutside)
{
    const QUuid id = add(screenArea(QRectF(300, 200, 120, 80)));
    EXPECT_FALSE(outlines_.following());
    outlines_.sync();
    EXPECT_TRUE(outlines_.following());
    EXPECT_TRUE(shownAt(id, QRect(297, 197, 126, 86)));
    // The flags are read from the native window, which exists only once the widget has been
    // created on the desktop.
    const QWindow* handle = outlineOf(id)->windowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(handle->flags() & Qt::WindowDoesNotAcceptFocus);
    // Only the ring is drawn: the area itself stays uncovered.
    EXPECT_FALSE(outlineOf(id)->mask().contains(QPoint(10, 10)));
    // The mask is in the outline's own coordinates, where the area starts at (3, 3): x = 1 lies in
    // the left side of the ring, while (10, 10) is inside the area.
    EXPECT_TRUE(outlineOf(id)->mask().contains(QPoint(1, 10)));
}

TEST_F(Outlines, TurningTheLastSwitchOffDropsTheOutlineAndTheTimer)
{
    const QUuid id = add(screenArea(QRectF(300, 200, 120, 80)));
    outlines_.sync();
    ASSERT_NE(outlineOf(id), nullptr);
    model_.updateBehavior(id, [](Behavior& b) { b.showArea = false; });
    outlines_.sync();
    // The outline is gone from the map, not merely hidden as it is for a minimised window.
    EXPECT_EQ(outlineOf(id), nullptr);
    EXPECT_FALSE(outlines_.following());
}

TEST_F(Outlines, ADraftsAreaIsOutlinedBeforeItIsSaved)
{
    const QUuid id = add(screenArea(QRectF(300, 200, 120, 80)));
    outlines_.sync();
    BehaviorDraft draft;
    draft.id = id;
    draft.area = screenArea(QRectF(500, 400, 50, 50));
    // No second sync() follows, so setting the draft must itself bring the outline to the new
    // place. The saved behavior still has its area at (300, 200).
    model_.setBehaviorDraft(draft);
    EXPECT_TRUE(eventually([&] { return shownAt(id, QRect(497, 397, 56, 56)); }));
}

TEST_F(Outlines, AWindowAreaFollowsItsWindow)
{
    auto window
        = openWindow(QStringLiteral("Outlined"), { 200, 200 }, { 400, 300 }, QStringLiteral("solid 336699"));
    ASSERT_TRUE(window->command(QStringLiteral("activate")));
    std::optional<WindowInfo> info = listed(window->id());
    ASSERT_TRUE(info);
    const QUuid id = add(windowArea(*info, QRectF(20, 30, 100, 50)));
    outlines_.sync();
    // The offsets are those of the area less the ring: 20 - 3 = 17 and 30 - 3 = 27, with a size of
    // 100 + 6 by 50 + 6.
    const auto expected
        = [&](const QRectF& frame) { return QRect(int(frame.x()) + 17, int(frame.y()) + 27, 106, 56); };
    ASSERT_TRUE(eventually([&] { return shownAt(id, expected(info->frame)); }));

    ASSERT_TRUE(window->command(QStringLiteral("move 700 400")));
    // The move is carried out by the window system in its own time. The window starts near x = 200
    // and is sent to 700, so passing 600 shows that it has moved without relying on the exact
    // final place.
    ASSERT_TRUE(eventually([&] {
        info = listed(window->id());
        return info && info->frame.x() > 600;
    }));
    // Lists the window again on each try, so the outline is compared with where the window is now,
    // even if it had not settled above.
    EXPECT_TRUE(eventually([&] { return shownAt(id, expected(listed(window->id())->frame)); }));

    // Out of sight, out of outline; kept for when the window comes back.
    ASSERT_TRUE(window->command(QStringLiteral("minimise")));
    EXPECT_TRUE(eventually([&] { return outlineOf(id) != nullptr && !outlineOf(id)->isVisible(); }));
    ASSERT_TRUE(window->command(QStringLiteral("restore")));
    ASSERT_TRUE(window->command(QStringLiteral("activate")));
    EXPECT_TRUE(eventually([&] { return outlineOf(id) != nullptr && outlineOf(id)->isVisible(); }));
}

TEST_F(Outlines, AClickOnAnOutlineReachesTheWindowBeneath)
{
    Receiver receiver;
    receiver.setGeometry(600, 400, 300, 200);
    receiver.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&receiver, patienceMs));
    QPoint origin;
    // The click needs the window's real position, which may differ from the one requested, so this
    // waits for a position to be known before deriving the area from it.
    ASSERT_TRUE(eventually([&] {
        origin = receiver.mapToGlobal(QPoint(0, 0));
        return origin.x() > 0;
    }));
    const QUuid id = add(screenArea(QRectF(origin.x() + 50, origin.y() + 50, 100, 100)));
    outlines_.sync();
    ASSERT_TRUE(outlineOf(id) != nullptr && outlineOf(id)->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outlineOf(id), patienceMs));

    // Our own outline is not a window of another program, so it covers nothing.
    for (const WindowInfo& window : desktop->windows().list(WindowListing::all))
        EXPECT_NE(window.pid, QCoreApplication::applicationPid()) << window.listLabel().toStdString();

    // Through the X server, as a user's click: on the ring's middle pixel on the left side.
    const QPoint ring(origin.x() + 50 - 2, origin.y() + 100);
    FakeInput hands;
    hands.moveTo(ring);
    hands.button(true);
    hands.button(false);
    const bool reached = eventually([&] { return !receiver.presses.isEmpty(); });
    ASSERT_TRUE(reached);
    // The exact point shows that the press came from this click and was not shifted on its way
    // through the outline.
    EXPECT_EQ(receiver.presses.first(), ring);
}

} // namespace
} // namespace tovanel::testing
