/*
 * Drives the area picker as a user would, over a window that another process owns, and checks what
 * it shows and what it answers. Each case opens the picker through begin(), sends presses, drags
 * and keys to its first overlay or its bar, then reads the rectangle, basis and window back from
 * the picker. The callback given to begin() counts answers and keeps the latest one, so a case can
 * tell a choice, a cancellation and silence apart. Mouse points and the picker's rectangle are
 * global, while a chosen area with window basis is relative to the window's frame, which is why so
 * many expectations subtract frame_.
 */
#include "desktop_fixture.h"
#include "ui/area_picker/area_bar.h"
#include "ui/area_picker/area_overlay.h"
#include "ui/area_picker/area_picker.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace tovanel::testing {
namespace {

// One picking over a test window that shows a checker pattern, so any part of it is readable.
class Picker : public DesktopFixture {
protected:
    void SetUp() override
    {
        // The desktop is opened by main() before the tests run; without it no window could be
        // listed, so the case stops here.
        ASSERT_NE(desktop, nullptr);
        window_ = openWindow(
            QStringLiteral("Picker target"), { 100, 100 }, { 800, 600 }, QStringLiteral("coords 77"));
        // Expectations are computed from the frame the window listing reports, not from the
        // position asked for, so they hold wherever the window manager puts the window.
        frame_ = listed(window_->id()).value_or(WindowInfo {}).frame;
        picker_ = std::make_unique<AreaPicker>(QStringLiteral("New behavior"),
            QStringLiteral("1 of 3 · Choose the area"), QStringLiteral("Next: train"), services());
    }

    void TearDown() override
    {
        // The picker goes before its target: it still refers to the desktop's windows and holds a
        // callback into this fixture.
        picker_.reset();
        window_.reset();
        // Let the closed windows go before the next case opens its own.
        QCoreApplication::processEvents();
    }

    // Opens the picker, with an earlier area if one is given, and returns once the first overlay
    // is on screen and can take input. Call it before any helper that uses overlay().
    void begin(const std::optional<Area>& initial = std::nullopt)
    {
        picker_->begin(initial, [this](std::optional<AreaPicker::Chosen> chosen) {
            // An empty optional means the user cancelled. Counting the calls, instead of setting a
            // flag, is what lets a case show that a second answer never came.
            ++answers_;
            chosen_ = std::move(chosen);
        });
        ASSERT_FALSE(picker_->overlays().isEmpty());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay(), patienceMs));
    }

    // Valid only between begin() and the answer: the list of overlays is empty afterwards, and
    // first() needs an element.
    AreaOverlay* overlay() const { return picker_->overlays().first(); }

    // A press, an optional drag and a release, at global points.
    void press(QPoint at) { QTest::mousePress(overlay(), Qt::LeftButton, {}, overlay()->mapFromGlobal(at)); }
    // QTest wants points local to the widget, hence the mapping from global ones.
    void drag(QPoint to) { QTest::mouseMove(overlay(), overlay()->mapFromGlobal(to)); }
    void release(QPoint at)
    {
        QTest::mouseRelease(overlay(), Qt::LeftButton, {}, overlay()->mapFromGlobal(at));
    }
    // Where the press lands decides what the drag does: on or near a handle it resizes, inside the
    // rectangle it moves it, elsewhere it draws a new one. A second draw() in a case therefore
    // edits the first rectangle when it starts on it.
    void draw(QPoint from, QPoint to)
    {
        press(from);
        drag(to);
        release(to);
    }

    // Replaces the whole content and commits it with Return. An empty text would type nothing and
    // leave the old number selected, so the case for empty fields clears them with Backspace
    // instead.
    void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    std::unique_ptr<TestWindowProcess> window_;
    QRectF frame_;
    std::unique_ptr<AreaPicker> picker_;
    int answers_ = 0;
    std::optional<AreaPicker::Chosen> chosen_;
};

// A click gives a rectangle that exists but has no size. It already belongs to the window under
// the point, yet confirming it is refused with a message, and the picker stays open without
// answering.
TEST_F(Picker, AClickWithoutADragIsAZeroRectangleOverTheWindowBelow)
{
    begin();
    press({ 150, 160 });
    release({ 150, 160 });
    ASSERT_TRUE(picker_->rect());
    EXPECT_EQ(*picker_->rect(), QRectF(150, 160, 0, 0));
    EXPECT_EQ(picker_->basis(), Area::Basis::window);
    EXPECT_EQ(picker_->windowID(), window_->id());

    QTest::keyClick(overlay(), Qt::Key_Return);
    EXPECT_EQ(picker_->problem(), QStringLiteral("Draw the area first."));
    EXPECT_EQ(picker_->bar()->hintText(), QStringLiteral("Draw the area first."));
    EXPECT_FALSE(picker_->busy());
    EXPECT_EQ(answers_, 0);

    // The next press clears it.
    press({ 200, 200 });
    // The press alone is enough; no release or new rectangle is needed.
    EXPECT_FALSE(picker_->problem());
}

// The distance dragged from the start point, and whether Return then takes the snapshot.
struct SizeCase {
    int width;
    int height;
    bool accepted;
};

class PickerSizes : public Picker, public ::testing::WithParamInterface<SizeCase> { };

TEST_P(PickerSizes, SidesOfEightPointsAreTheSmallestAccepted)
{
    const SizeCase c = GetParam();
    begin();
    draw({ 200, 200 }, { 200 + c.width, 200 + c.height });
    ASSERT_EQ(*picker_->rect(), QRectF(200, 200, c.width, c.height));
    QTest::keyClick(overlay(), Qt::Key_Return);
    // A refused size brings no answer, so waiting for one below would run into the timeout.
    if (!c.accepted) {
        EXPECT_EQ(picker_->problem(), QStringLiteral("Draw the area first."));
        EXPECT_FALSE(picker_->busy());
        return;
    }
    // Read straight after the key, before the event loop has run again: the snapshot is still
    // under way and the button shows that.
    EXPECT_TRUE(picker_->busy());
    EXPECT_EQ(picker_->bar()->confirmButton()->text(), QStringLiteral("…"));
    ASSERT_TRUE(eventually([&] { return answers_ == 1; }))
        << picker_->problem().value_or(QString()).toStdString();
    ASSERT_TRUE(chosen_);
    EXPECT_EQ(chosen_->area.basis, Area::Basis::window);
    // The answer is relative to the window: with a frame at x 100, the global 200 would become
    // 100.
    EXPECT_EQ(chosen_->area.rect, QRectF(200 - frame_.x(), 200 - frame_.y(), c.width, c.height));
    // The picture has one pixel for each point of the area, so an 8 by 8 area gives an 8 by 8
    // image.
    EXPECT_EQ(QImage::fromData(chosen_->png).size(), QSize(c.width, c.height));
    // Answering takes down the whole picker, bar included, so bar() is null from here on.
    EXPECT_TRUE(picker_->overlays().isEmpty());
    EXPECT_EQ(picker_->bar(), nullptr);
}

// One point less on either side is refused, which shows that width and height are checked
// separately; a long side does not make up for a missing one.
INSTANTIATE_TEST_SUITE_P(Sizes, PickerSizes,
    ::testing::Values(SizeCase { 8, 8, true }, SizeCase { 7, 8, false }, SizeCase { 8, 7, false },
        SizeCase { 0, 40, false }));

TEST_F(Picker, OnATinyRectangleTheTopLeftHandleWins)
{
    begin();
    draw({ 300, 300 }, { 304, 304 });
    // Every handle lies within reach of this press; the first one is taken.
    draw({ 302, 302 }, { 290, 292 });
    // The corner goes to the pointer itself while the opposite corner stays at 304, 304: 304 - 290
    // = 14 wide and 304 - 292 = 12 high. Shifting it by the drag distance would have put x at 288.
    EXPECT_EQ(*picker_->rect(), QRectF(290, 292, 14, 12));
}

TEST_F(Picker, AHandleJustOutsideTheRectangleStillResizes)
{
    begin();
    draw({ 200, 200 }, { 300, 250 });
    // The press is 8 points right of and below the corner at 300, 250, outside the rectangle, and
    // still takes that handle instead of starting a new rectangle.
    draw({ 308, 258 }, { 320, 270 });
    EXPECT_EQ(*picker_->rect(), QRectF(200, 200, 120, 70));
}

TEST_F(Picker, ALeftHandleDraggedPastTheRightEdgeTurnsTheRectangleOver)
{
    begin();
    draw({ 200, 200 }, { 300, 250 });
    // The press takes the middle of the left edge. The right edge stays at 300 and becomes the
    // left one, so the area runs from 300 to 350 and its width stays positive; y and height do not
    // change.
    draw({ 200, 225 }, { 350, 225 });
    EXPECT_EQ(*picker_->rect(), QRectF(300, 200, 50, 50));
}

TEST_F(Picker, MovingTheRectangleOffTheWindowMakesItAScreenArea)
{
    begin();
    draw({ 200, 200 }, { 300, 250 });
    EXPECT_EQ(picker_->basis(), Area::Basis::window);
    // The press is inside the rectangle, so the drag moves it by 1100, 600: the corner goes from
    // 200, 200 to 1300, 800 and the size is kept. No part of the target lies there, so the window
    // is dropped and the label uses global numbers.
    draw({ 250, 225 }, { 1350, 825 });
    EXPECT_EQ(*picker_->rect(), QRectF(1300, 800, 100, 50));
    EXPECT_EQ(picker_->basis(), Area::Basis::screen);
    EXPECT_FALSE(picker_->windowID());
    EXPECT_EQ(picker_->label(), QStringLiteral("100 × 50 at 1300, 800"));
}

TEST_F(Picker, TheLabelNamesTheWindow)
{
    begin();
    // Starts at a known offset from the frame, so the label's position can be written out whatever
    // the frame is.
    const QPoint at = frame_.topLeft().toPoint() + QPoint(12, 80);
    draw(at, at + QPoint(640, 360));
    EXPECT_EQ(picker_->label(), QStringLiteral("640 × 360 at 12, 80 in Picker target"));
}

// Through the X server, as a user would: the overlays take the pointer above every other window
// and the keyboard although the window manager never sees them.
TEST_F(Picker, ARealDragDrawsAndARealEscapeCancels)
{
    begin();
    // These events travel through the X server and come back later, unlike those QTest delivers
    // directly, so each result below is waited for.
    FakeInput hands;
    hands.moveTo({ 300, 300 });
    hands.button(true);
    hands.moveTo({ 350, 340 });
    hands.moveTo({ 400, 380 });
    hands.button(false);
    ASSERT_TRUE(eventually([&] { return picker_->rect() == QRectF(300, 300, 100, 80); }));
    // Waited for separately from the rectangle, since the window under it need not be known at the
    // same moment.
    EXPECT_TRUE(eventually([&] { return picker_->windowID() == window_->id(); }));
    hands.key(0xff1b); // Escape
    ASSERT_TRUE(eventually([&] { return answers_ == 1; }));
    EXPECT_FALSE(chosen_);
}

TEST_F(Picker, EscapeAnswersNothingOnce)
{
    begin();
    draw({ 200, 200 }, { 300, 250 });
    QTest::keyClick(overlay(), Qt::Key_Escape);
    // The key is delivered directly and the answer comes inside that call, so nothing has to be
    // waited for.
    EXPECT_EQ(answers_, 1);
    EXPECT_FALSE(chosen_);
    EXPECT_TRUE(picker_->overlays().isEmpty());
}

TEST_F(Picker, EscapeWhileTheSnapshotIsTakenAnswersNothingAndTheSnapshotNobody)
{
    begin();
    draw({ 200, 200 }, { 300, 250 });
    QTest::keyClick(overlay(), Qt::Key_Return);
    // The rest of the case means something only while the snapshot is still pending.
    ASSERT_TRUE(picker_->busy());
    // Return again does not start a second snapshot.
    picker_->next();
    // Cancelling answers at once, without waiting for the snapshot.
    picker_->cancel();
    EXPECT_EQ(answers_, 1);
    EXPECT_FALSE(chosen_);
    // Gives the abandoned snapshot time to finish. Its result must be dropped: a second call would
    // raise the count to 2 or fill chosen_.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(answers_, 1);
    EXPECT_FALSE(chosen_);
}

TEST_F(Picker, ArrowKeysLeaveTheRectangleAlone)
{
    begin();
    draw({ 200, 200 }, { 300, 250 });
    QTest::keyClick(overlay(), Qt::Key_Left);
    QTest::keyClick(overlay(), Qt::Key_Down);
    EXPECT_EQ(*picker_->rect(), QRectF(200, 200, 100, 50));
}

TEST_F(Picker, NumberFieldsShowAndTakeTheAreaInTheSpaceOfItsBasis)
{
    begin();
    AreaBar* bar = picker_->bar();
    // Without an area there is nothing to edit, so the four fields are disabled and read 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(bar->numberField(i)->isEnabled());
        EXPECT_EQ(bar->numberField(i)->text(), QStringLiteral("0"));
    }
    draw({ 200, 200 }, { 300, 250 });
    // The fields in their order: x, y, width, height.
    const auto shown = [&] {
        QStringList texts;
        for (int i = 0; i < 4; ++i)
            texts << bar->numberField(i)->text();
        return texts.join(u' ');
    };
    const int fx = int(frame_.x());
    const int fy = int(frame_.y());
    const auto numbers = [&](int x, int y, int w, int h) {
        return QStringLiteral("%1 %2 %3 %4").arg(x).arg(y).arg(w).arg(h);
    };
    // Relative to the window.
    EXPECT_EQ(shown(), numbers(200 - fx, 200 - fy, 100, 50));

    // With window basis the typed 20 counts from the frame's left edge. Changing x moves the area
    // and keeps its width.
    type(bar->numberField(0), QStringLiteral("20"));
    EXPECT_EQ(*picker_->rect(), QRectF(fx + 20, 200, 100, 50));
    EXPECT_EQ(shown(), numbers(20, 200 - fy, 100, 50));

    // A width of 0 is ignored and the field shows the width again.
    type(bar->numberField(2), QStringLiteral("0"));
    EXPECT_EQ(*picker_->rect(), QRectF(fx + 20, 200, 100, 50));
    EXPECT_EQ(shown(), numbers(20, 200 - fy, 100, 50));

    // Left empty or holding a lone sign, which are no numbers, a field shows the area's number again.
    for (const QString& left : { QString(), QStringLiteral("-") }) {
        QLineEdit* width = bar->numberField(2);
        width->selectAll();
        QTest::keyClick(width, Qt::Key_Backspace);
        QTest::keyClicks(width, left);
        // Makes sure the field really holds the unfinished text; otherwise the check after leaving
        // it would pass without testing anything.
        ASSERT_EQ(width->text(), left);
        // Sent by hand, so the result does not depend on which window has the keyboard.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(width, &out);
        EXPECT_EQ(shown(), numbers(20, 200 - fy, 100, 50)) << left.toStdString();
    }

    // A negative width reaches to the left of the x shown.
    type(bar->numberField(0), QStringLiteral("100"));
    // From x 100, a width of -50 covers 50 to 100. The area is stored the right way round, so the
    // fields then read x 50 and width 50.
    type(bar->numberField(2), QStringLiteral("-50"));
    EXPECT_EQ(*picker_->rect(), QRectF(fx + 50, 200, 50, 50));
    EXPECT_EQ(shown(), numbers(50, 200 - fy, 50, 50));

    // On the screen the same area shows in global numbers, without moving.
    QTest::mouseClick(bar->screenSegment(), Qt::LeftButton);
    EXPECT_EQ(picker_->basis(), Area::Basis::screen);
    EXPECT_EQ(shown(), numbers(fx + 50, 200, 50, 50));
    // Changing the basis changes how the area is expressed; the window it lies on is still
    // remembered.
    EXPECT_EQ(picker_->windowID(), window_->id());
    type(bar->numberField(3), QStringLiteral("80"));
    EXPECT_EQ(*picker_->rect(), QRectF(fx + 50, 200, 50, 80));

    // Back inside the window: the same window again.
    QTest::mouseClick(bar->windowSegment(), Qt::LeftButton);
    EXPECT_EQ(picker_->basis(), Area::Basis::window);
    EXPECT_EQ(shown(), numbers(50, 200 - fy, 50, 80));
}

TEST_F(Picker, TheWindowChooserOffersChooseAWindowOnlyWhileNoneIsChosen)
{
    begin();
    QComboBox* chooser = picker_->bar()->windowChooser();
    // At least the placeholder and the target window.
    ASSERT_GE(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("Choose a window"));
    const int index = chooser->findData(window_->id());
    ASSERT_GE(index, 1);
    // Emitted directly because QComboBox sends activated only for a user's choice, not when code
    // sets the index.
    chooser->activated(index);
    EXPECT_EQ(picker_->windowID(), window_->id());
    EXPECT_EQ(picker_->basis(), Area::Basis::window);
    // The placeholder leaves the list once a window is chosen, which shifts the other entries, so
    // the index found earlier no longer applies and the current entry is checked by its data.
    EXPECT_EQ(chooser->findText(QStringLiteral("Choose a window")), -1);
    EXPECT_EQ(chooser->currentData().toUInt(), window_->id());
}

TEST_F(Picker, TheBarGoesToTheFootWhenTheAreaCoversItAndStaysOnceDragged)
{
    QCursor::setPos(960, 540);
    begin();
    AreaBar* bar = picker_->bar();
    const QRect top = bar->frameGeometry();
    EXPECT_EQ(top.top(), 24);
    // Lies within the bar's own frame. The events go straight to the overlay, so the bar does not
    // take the press although it covers that point.
    draw({ top.left() + 10, top.top() + 10 }, { top.left() + 200, top.top() + 60 });
    EXPECT_GT(bar->frameGeometry().top(), 900);
    // Drawn later at the foot, the area does not send it back.
    const QRect foot = bar->frameGeometry();
    draw({ foot.left() + 10, foot.top() + 10 }, { foot.left() + 200, foot.top() + 60 });
    EXPECT_EQ(bar->frameGeometry(), foot);
}

TEST_F(Picker, ADraggedBarIsLeftWhereTheUserPutIt)
{
    begin();
    AreaBar* bar = picker_->bar();
    const QPoint start = bar->pos();
    // A move under two pixels is no drag.
    QTest::mousePress(bar, Qt::LeftButton, {}, { 5, 5 });
    // One pixel to the right, which must neither move the bar nor mark it as moved.
    QTest::mouseMove(bar, { 6, 5 });
    QTest::mouseRelease(bar, Qt::LeftButton, {}, { 6, 5 });
    EXPECT_EQ(bar->pos(), start);
    EXPECT_FALSE(picker_->barMoved());

    QTest::mousePress(bar, Qt::LeftButton, {}, { 5, 5 });
    QTest::mouseMove(bar, { 5, 105 });
    QTest::mouseRelease(bar, Qt::LeftButton, {}, { 5, 105 });
    // The drag is 100 pixels down. The new position may be reported only after the window system
    // has handled the move, so it is waited for.
    ASSERT_TRUE(eventually([&] { return bar->pos() == start + QPoint(0, 100); }));
    EXPECT_TRUE(picker_->barMoved());
    const QRect moved = bar->frameGeometry();
    // Covers the bar just as in the case before, but a bar placed by the user no longer makes way.
    draw({ moved.left() + 10, moved.top() + 10 }, { moved.left() + 200, moved.top() + 60 });
    EXPECT_EQ(bar->frameGeometry(), moved);
}

TEST_F(Picker, AnInitialWindowAreaIsPlacedOnTheWindowByItsAnchor)
{
    Area area;
    area.basis = Area::Basis::window;
    // Drawn on the window when it was 100 points narrower: anchored right, it keeps its distance
    // to the right edge.
    area.rect = QRectF(250, 40, 30, 20);
    area.windowSize = QSizeF(frame_.width() - 100, frame_.height());
    area.anchor = Corner::topRight;
    // The same program's window under its number: the number alone never names a window.
    const std::optional<WindowInfo> target = listed(window_->id());
    ASSERT_TRUE(target);
    area.window
        = WindowRef { target->bundleID, target->appName, QStringLiteral("Picker target"), window_->id() };
    begin(area);
    ASSERT_TRUE(picker_->rect());
    // The distance to the right edge was (width - 100) - 250 - 30. Keeping it in a window 100
    // points wider moves x from 250 to 350; y still counts from the top.
    EXPECT_EQ(*picker_->rect(), QRectF(frame_.x() + 350, frame_.y() + 40, 30, 20));
    EXPECT_EQ(picker_->basis(), Area::Basis::window);
    EXPECT_EQ(picker_->windowID(), window_->id());
}

TEST_F(Picker, AnInitialAreaOfAWindowNotOnScreenOpensEmpty)
{
    // Looked up before minimising, because listed() searches only the windows on screen.
    const std::optional<WindowInfo> target = listed(window_->id());
    ASSERT_TRUE(target);
    ASSERT_TRUE(window_->command(QStringLiteral("minimise")));
    Area area;
    area.basis = Area::Basis::window;
    area.rect = QRectF(10, 10, 30, 20);
    area.windowSize = QSizeF(400, 300);
    area.window
        = WindowRef { target->bundleID, target->appName, QStringLiteral("Picker target"), window_->id() };
    begin(area);
    // With its window gone from the screen the area cannot be placed, so the picker starts as if
    // no area had been given.
    EXPECT_FALSE(picker_->rect());
    EXPECT_EQ(picker_->basis(), Area::Basis::screen);
}

// The confirming snapshot shows the screen, not the picker's own outline, handles or label, which
// lie over and just around the area.
TEST_F(Picker, AScreenAreaPictureShowsNoneOfThePicker)
{
    begin();
    draw({ 150, 150 }, { 350, 300 });
    QTest::mouseClick(picker_->bar()->screenSegment(), Qt::LeftButton);
    ASSERT_EQ(picker_->basis(), Area::Basis::screen);
    // The picker must really be on screen when the picture is taken, or its absence from the
    // picture would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay(), patienceMs));
    QCoreApplication::processEvents();

    // An aid for looking at the picker by eye: when the variable names a file, the whole screen is
    // saved there. The checks do not depend on it.
    if (const QByteArray shot = qgetenv("TOVANEL_PICKER_SCREENSHOT"); !shot.isEmpty()) {
        QProcess::execute(QStringLiteral("import"),
            { QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(shot) });
    }

    QTest::keyClick(overlay(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return answers_ == 1; }))
        << picker_->problem().value_or(QString()).toStdString();
    ASSERT_TRUE(chosen_);
    EXPECT_EQ(chosen_->area.basis, Area::Basis::screen);
    EXPECT_EQ(chosen_->area.rect, QRectF(150, 150, 200, 150));
    // The area is given in global points, but the answer still names the window it was drawn over.
    ASSERT_TRUE(chosen_->area.window);
    EXPECT_EQ(chosen_->area.window->windowID, window_->id());

    const QImage image = QImage::fromData(chosen_->png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(200, 150));
    // Counted and checked once, since an expectation for each of the 30,000 pixels would flood the
    // output.
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The target paints each pixel from its own position: red is x and green is y within
            // the window, both modulo 256, and blue is the 77 from the fill. With a frame at x
            // 100, the first image column must have red 50. Anything drawn over the window breaks
            // the pattern.
            const int wx = 150 + x - int(frame_.x());
            const int wy = 150 + y - int(frame_.y());
            if (qRed(pixel) != wx % 256 || qGreen(pixel) != wy % 256 || qBlue(pixel) != 77)
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Picker, ThePickerNeverListsItsOwnWindows)
{
    begin();
    // Brings up the outline and label too, so the listing is checked with the picker fully shown.
    draw({ 150, 150 }, { 350, 300 });
    for (const WindowInfo& window : desktop->windows().list(WindowListing::all))
        EXPECT_NE(window.pid, QCoreApplication::applicationPid()) << window.listLabel().toStdString();
    // The point lies inside the drawn area, under an overlay, and the topmost window reported must
    // still be the target.
    EXPECT_EQ(desktop->windows().top({ 250, 225 }).value_or(WindowInfo {}).id, window_->id());
}

} // namespace
} // namespace tovanel::testing
