/*
 * Pins down how an Area value behaves: where its rectangle lands when the window changes size,
 * when two areas count as measuring the same thing, how a drawn rectangle becomes an area, and
 * which texts and JSON come out. Most groups are tables of cases run through a parameterized test,
 * so a new case is usually one more row. The tests share two builders, one for a window reference
 * and one for an area inside that window, and each test changes its own copy. The JSON tests read
 * through the helpers decoded, refusal and roundTrip.
 */
#include "model/area.h"

#include "values_fixtures.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::decoded;
using testing::refusal;

// The window number 42 is set on purpose: the comparison and JSON tests need a number to change,
// to forget and to find absent after writing.
WindowRef chatWindow()
{
    return WindowRef { QStringLiteral("org.chat"), QStringLiteral("Chat"), QStringLiteral("Lobby"), 42 };
}

// The rectangle spans 350 to 390 across and 250 to 280 down in a 400 x 300 window, so it lies 10
// from the right edge and 20 from the bottom. The four edge distances all differ, so an anchor
// that measured from the wrong side would give a visibly wrong position.
Area windowArea(Corner anchor = Corner::topLeft)
{
    Area a;
    a.basis = Area::Basis::window;
    a.rect = QRectF(350, 250, 40, 30);
    a.windowSize = QSizeF(400, 300);
    a.anchor = anchor;
    a.window = chatWindow();
    return a;
}

// ---- Anchoring ----------------------------------------------------------------------------------

struct AnchorCase {
    Corner anchor;
    // Size of the window at the moment of asking, against the 400 x 300 that the area was stored
    // with.
    QSizeF current;
    // Top left corner of the moved rectangle; the size is compared separately, with the stored
    // one.
    QPointF expected;
};

class AreaAnchor : public ::testing::TestWithParam<AnchorCase> { };

// The anchor decides which coordinates follow the change in window size. From 400 x 300 to 500 x
// 400 both grow by 100: bottomRight moves 350, 250 to 450, 350, topRight moves x alone, bottomLeft
// moves y alone, and topLeft stays put. The rectangle itself is not scaled.
TEST_P(AreaAnchor, KeepsItsDistanceToTheAnchorCorner)
{
    const Area area = windowArea(GetParam().anchor);
    const QRectF moved = area.anchoredRect(GetParam().current);
    EXPECT_EQ(moved.topLeft(), GetParam().expected);
    EXPECT_EQ(moved.size(), area.rect.size());
}

// The fifth case shrinks the window to 380 x 290, so the rectangle moves back by 20 and 10 to 330,
// 240. The last one keeps the stored size and expects no movement.
INSTANTIATE_TEST_SUITE_P(Corners, AreaAnchor,
    ::testing::Values(AnchorCase { Corner::bottomRight, QSizeF(500, 400), QPointF(450, 350) },
        AnchorCase { Corner::topLeft, QSizeF(500, 400), QPointF(350, 250) },
        AnchorCase { Corner::topRight, QSizeF(500, 400), QPointF(450, 250) },
        AnchorCase { Corner::bottomLeft, QSizeF(500, 400), QPointF(350, 350) },
        AnchorCase { Corner::bottomRight, QSizeF(380, 290), QPointF(330, 240) },
        AnchorCase { Corner::bottomRight, QSizeF(400, 300), QPointF(350, 250) }));

// Values such as 0.1 and 400.3 have no exact binary form, so subtracting and adding back the
// window size could shift the last bits. The comparison goes through sameRect because QRectF's own
// == tolerates small differences and could hide such a shift.
TEST(AreaAnchor, AnUnchangedSizeGivesTheStoredRectangleExactly)
{
    Area area = windowArea(Corner::bottomRight);
    area.rect = QRectF(0.1, 0.7, 10, 10);
    area.windowSize = QSizeF(400.3, 300.9);
    EXPECT_TRUE(sameRect(area.anchoredRect(QSizeF(400.3, 300.9)), area.rect));
}

// ---- measuresSame and equality ------------------------------------------------------------------

struct SameCase {
    const char* name;
    // Edits one thing in a copy of the area, so a differing result can be put down to that one
    // edit.
    std::function<void(Area&)> change;
    bool measuresSame;
    bool equal;
};

class AreaMeasuresSame : public ::testing::TestWithParam<SameCase> { };

// Equality is the stricter of the two comparisons: a changed title or window number breaks it
// while the area still measures the same. measuresSame is asked in both directions because it has
// to be symmetric, also when just one side has a window or a bundle id.
TEST_P(AreaMeasuresSame, ComparesWhatTheAreaMeasures)
{
    const Area before = windowArea();
    Area after = before;
    GetParam().change(after);
    EXPECT_EQ(before.measuresSame(after), GetParam().measuresSame);
    EXPECT_EQ(after.measuresSame(before), GetParam().measuresSame);
    EXPECT_EQ(before == after, GetParam().equal);
}

// The program name and the bundle id identify what is measured, so changing either, or dropping
// the bundle id, gives false for both. The rectangle has no tolerance: 350 + 1e-9 is a different
// double from 350, and moveLeft keeps the width, so position alone differs.
INSTANTIATE_TEST_SUITE_P(Changes, AreaMeasuresSame,
    ::testing::Values(SameCase { "nothing", [](Area&) {}, true, true },
        SameCase { "title", [](Area& a) { a.window->title = "Other"; }, true, false },
        SameCase { "window number", [](Area& a) { a.window->windowID = 43; }, true, false },
        SameCase { "window number forgotten", [](Area& a) { a.window->windowID.reset(); }, true, false },
        SameCase { "program name", [](Area& a) { a.window->appName = "Mail"; }, false, false },
        SameCase { "bundle id", [](Area& a) { a.window->bundleID = "org.mail"; }, false, false },
        SameCase { "bundle id dropped", [](Area& a) { a.window->bundleID.reset(); }, false, false },
        SameCase { "window dropped", [](Area& a) { a.window.reset(); }, false, false },
        SameCase { "rect by a hair", [](Area& a) { a.rect.moveLeft(a.rect.left() + 1e-9); }, false, false },
        SameCase { "window size", [](Area& a) { a.windowSize = QSizeF(401, 300); }, false, false },
        SameCase { "anchor", [](Area& a) { a.anchor = Corner::topRight; }, false, false },
        SameCase { "basis", [](Area& a) { a.basis = Area::Basis::screen; }, false, false }),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in the names of parameterized tests,
        // so "rect by a hair" becomes "rect_by_a_hair". Spaces are the one thing replaced here; a
        // case name with other punctuation would not be accepted.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// Two absent windows must count as equal, where one absent window against a present one does not.
TEST(AreaMeasuresSame, TwoAreasWithoutWindowsAndEqualFields)
{
    Area a;
    a.rect = QRectF(1, 2, 3, 4);
    Area b = a;
    EXPECT_TRUE(a.measuresSame(b));
    EXPECT_TRUE(a == b);
}

// ---- inWindow -----------------------------------------------------------------------------------

struct InWindowCase {
    // The frame and the drawn rectangle share one coordinate system; the expected rectangle is
    // relative to the frame's top left corner.
    QRectF frame;
    QRectF drawn;
    QRectF rect;
    Corner anchor;
};

class AreaInWindow : public ::testing::TestWithParam<InWindowCase> { };

// The frame's origin is taken off first, then left and top round down and right and bottom round
// up, so the result covers all that was drawn. The anchor is the corner of the quarter that holds
// the rectangle's centre, and the frame's size is stored for later anchoring.
TEST_P(AreaInWindow, MakesAnIntegralRectangleAnchoredByItsCentre)
{
    const Area area = Area::inWindow(chatWindow(), GetParam().frame, GetParam().drawn);
    EXPECT_EQ(area.basis, Area::Basis::window);
    EXPECT_TRUE(sameRect(area.rect, GetParam().rect))
        << area.rect.x() << "," << area.rect.y() << " " << area.rect.width() << "x" << area.rect.height();
    EXPECT_TRUE(sameSize(area.windowSize, GetParam().frame.size()));
    EXPECT_EQ(area.anchor, GetParam().anchor);
    EXPECT_EQ(area.window, chatWindow());
}

// In the third case 290.5 - 100 gives 190.5 and a right edge of 210.5, which round to 190 and 211,
// so the width grows from 20 to 21. Its centre, 200.5 by 150.5, is just past the half of 400 x
// 300, hence bottomRight. In the last case -9.5 rounds to -10 and 10.5 to 11, again 21 wide.
INSTANTIATE_TEST_SUITE_P(Drawn, AreaInWindow,
    ::testing::Values(
        // Edges 10.4 and 60.6 become 10 and 61, 20.6 and 50.6 become 20 and 51.
        InWindowCase { QRectF(100, 200, 400, 300), QRectF(110.4, 220.6, 50.2, 30), QRectF(10, 20, 51, 31),
            Corner::topLeft },
        // Centre exactly on the half: left and top.
        InWindowCase {
            QRectF(100, 200, 400, 300), QRectF(290, 340, 20, 20), QRectF(190, 140, 20, 20), Corner::topLeft },
        InWindowCase { QRectF(100, 200, 400, 300), QRectF(290.5, 340.5, 20, 20), QRectF(190, 140, 21, 21),
            Corner::bottomRight },
        InWindowCase {
            QRectF(0, 0, 400, 300), QRectF(300, 10, 20, 20), QRectF(300, 10, 20, 20), Corner::topRight },
        InWindowCase {
            QRectF(0, 0, 400, 300), QRectF(10, 250, 20, 20), QRectF(10, 250, 20, 20), Corner::bottomLeft },
        // A rectangle reaching left of the window rounds outwards there too.
        InWindowCase {
            QRectF(50, 50, 400, 300), QRectF(40.5, 60, 20, 20), QRectF(-10, 10, 21, 20), Corner::topLeft }));

// ---- Texts --------------------------------------------------------------------------------------

struct NumbersCase {
    QRectF rect;
    const char* text;
};

class AreaNumbers : public ::testing::TestWithParam<NumbersCase> { };

// Truncation goes towards zero and not downwards: -5.9 gives -5, 1.99 gives 1, and -0.5 gives a
// plain 0 without a minus sign.
TEST_P(AreaNumbers, TruncatesEachValue)
{
    Area a;
    a.rect = GetParam().rect;
    EXPECT_EQ(a.numbers(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Rects, AreaNumbers,
    ::testing::Values(NumbersCase { QRectF(12.7, 40, 300.5, 200), "300 × 200 at 12, 40" },
        NumbersCase { QRectF(0, 0, 0, 0), "0 × 0 at 0, 0" },
        NumbersCase { QRectF(-5.9, -0.5, 1.99, 2), "1 × 2 at -5, 0" }));

struct SummaryCase {
    const char* name;
    Area::Basis basis;
    std::optional<WindowRef> window;
    const char* text;
};

class AreaSummary : public ::testing::TestWithParam<SummaryCase> { };

// A screen area ignores its window even when it has one. A window area is named by the window's
// title, by the program name when the title is empty, and by the word "Window" when there is no
// window at all.
TEST_P(AreaSummary, NamesWhatTheAreaBelongsTo)
{
    Area a;
    a.basis = GetParam().basis;
    a.rect = QRectF(12, 40, 300, 200);
    a.window = GetParam().window;
    EXPECT_EQ(a.summary(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Kinds, AreaSummary,
    ::testing::Values(
        SummaryCase { "screen", Area::Basis::screen, chatWindow(), "Screen · 300 × 200 at 12, 40" },
        SummaryCase { "titled", Area::Basis::window, chatWindow(), "Lobby · 300 × 200 at 12, 40" },
        SummaryCase { "untitled", Area::Basis::window, WindowRef { std::nullopt, "Chat", "", std::nullopt },
            "Chat · 300 × 200 at 12, 40" },
        SummaryCase { "windowless", Area::Basis::window, std::nullopt, "Window · 300 × 200 at 12, 40" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- JSON ---------------------------------------------------------------------------------------

TEST(AreaJson, WritesNoWindowNumberAndNoAbsentBundle)
{
    // The window number is still 42 here, so its absence from the JSON is the writer's doing. The
    // bundle id is cleared first, to show that an empty optional leaves its key out instead of
    // writing null.
    Area a = windowArea();
    a.window->bundleID.reset();
    const QJsonObject object = toJson(a).toObject();
    const QJsonObject window = object.value("window").toObject();
    EXPECT_FALSE(window.contains("windowID"));
    EXPECT_FALSE(window.contains("bundleID"));
    EXPECT_EQ(window.value("appName").toString(), "Chat");
    EXPECT_EQ(object.value("rect"), toJson(QRectF(350, 250, 40, 30)));
    EXPECT_EQ(object.value("basis").toString(), "window");
    EXPECT_EQ(object.value("anchor").toString(), "topLeft");

    // Reading back cannot restore a number that was not written. Equality includes that number, so
    // it is cleared in the original before the two are compared.
    const Area back = testing::roundTrip(a);
    EXPECT_FALSE(back.window->windowID);
    EXPECT_FALSE(back.window->bundleID);
    a.window->windowID.reset();
    EXPECT_EQ(back, a);
}

TEST(AreaJson, WindowIsOptionalAnchorIsNot)
{
    // The closing brace is left off so that each check can append a further member or just close
    // the object.
    const QByteArray base = R"({"basis":"screen","rect":[[1,2],[3,4]],"windowSize":[0,0],"anchor":"topLeft")";
    EXPECT_FALSE(decoded<Area>(base + "}").window);
    EXPECT_FALSE(decoded<Area>(base + R"(,"window":null})").window);
    EXPECT_EQ(decoded<Area>(base + R"(,"window":{"appName":"A","title":"T","bundleID":null}})").window,
        (WindowRef { std::nullopt, "A", "T", std::nullopt }));

    // Four refusals: no anchor, a window without a title, an unknown basis and an unknown corner.
    EXPECT_FALSE(refusal<Area>(R"({"basis":"screen","rect":[[1,2],[3,4]],"windowSize":[0,0]})").isEmpty());
    EXPECT_FALSE(refusal<Area>(base + R"(,"window":{"appName":"A"}})").isEmpty());
    EXPECT_FALSE(
        refusal<Area>(R"({"basis":"desk","rect":[[1,2],[3,4]],"windowSize":[0,0],"anchor":"topLeft"})")
            .isEmpty());
    EXPECT_FALSE(
        refusal<Area>(R"({"basis":"screen","rect":[[1,2],[3,4]],"windowSize":[0,0],"anchor":"middle"})")
            .isEmpty());
}

} // namespace
} // namespace tovanel
