// The behavior settings page, the schedule step and their blocks over a seeded model, offscreen.
#include "views_fixture.h"

#include "bare_training.h"

#include "platform/windows.h"
#include "rules/compiled.h"
#include "training/training.h"
#include "ui/behavior/behavior_forms.h"
#include "ui/behavior/behavior_settings_view.h"
#include "ui/behavior/schedule_view.h"
#include "ui/controls/checkbox.h"
#include "ui/editor/instructions_editor.h"
#include "ui/main/main_view.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tovanel::testing {
namespace {

// ---- The schedule sentence ----------------------------------------------------------------------

struct PartsCase {
    const char* sentence;
    QStringList parts;
};

class ScheduleParts : public ::testing::TestWithParam<PartsCase> { };

TEST_P(ScheduleParts, CutsAtThePlaceholders)
{
    // Every placeholder becomes a part of its own, with the text between them trimmed. Nothing
    // empty is added where a sentence begins or ends with a placeholder: "{max} at most, {min} at
    // least" gives four parts.
    EXPECT_EQ(ScheduleFields::parts(QString::fromUtf8(GetParam().sentence)), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Sentences, ScheduleParts,
    ::testing::Values(
        PartsCase { "Every {min} to {max} seconds", { "Every", "{min}", "to", "{max}", "seconds" } },
        PartsCase { "{max} at most, {min} at least", { "{max}", "at most,", "{min}", "at least" } },
        PartsCase { "No numbers here", { "No numbers here" } },
        PartsCase { "{min}-{min}", { "{min}", "-", "{min}" } },
        // Only blanks and tabs are trimmed: a line break is part of the text.
        PartsCase { "\tEvery {min}\nthen {max} ", { "Every", "{min}", "\nthen", "{max}" } }));

// A schedule pair over two plain numbers.
class ScheduleFieldsTest : public ::testing::Test {
protected:
    // The fields own no numbers. They read and write through two pairs of functions bound to the
    // members below, so a test can look at min and max directly after typing.
    ScheduleFieldsTest()
        : fields({ [this] { return min; }, [this](double v) { min = v; } },
            { [this] { return max; }, [this](double v) { max = v; } })
    {
        fields.show();
    }

    // Index 0 is the field of the smaller number and 1 that of the larger.
    QLineEdit* field(int i) { return fields.fields()[i].second; }
    // Selecting everything first makes the typed text replace the old number. The keys arrive one
    // at a time, so the fields also see what lies between: "10" passes through "1".
    void type(int i, const QString& text)
    {
        field(i)->setFocus();
        field(i)->selectAll();
        QTest::keyClicks(field(i), text);
    }

    double min = 3;
    double max = 3;
    // Declared after the two numbers because members are initialised in this order, so both hold 3
    // by the time the fields are built over them.
    ScheduleFields fields;
};

TEST_F(ScheduleFieldsTest, KeepsAQuarterSecondFloorAndTheOrder)
{
    type(0, QStringLiteral("10"));
    // Written while typing, without leaving the field. After "1" the pair is 1 and 3; after "10"
    // the first number has passed the second, which is raised to 10 as well.
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 10) << "the second number follows the first up";
    type(1, QStringLiteral("5"));
    EXPECT_EQ(max, 10) << "the second number never goes below the first";
    type(0, QStringLiteral("0.1"));
    // 0.1 lies below the floor of a quarter second and is stored as 0.25. Lowering the first
    // number leaves the second at 10.
    EXPECT_EQ(min, 0.25);
    type(1, QStringLiteral("-3"));
    // A negative number does not get past the floor either. Both limits on the second number, the
    // floor and the first number, are 0.25 here.
    EXPECT_EQ(max, 0.25);
}

TEST_F(ScheduleFieldsTest, ShowsTwoDecimalsButWritesBackOnlyWhatWasTyped)
{
    EXPECT_EQ(ScheduleFields::shown(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(ScheduleFields::shown(3), QStringLiteral("3"));
    EXPECT_EQ(ScheduleFields::shown(0.25), QStringLiteral("0.25"));
    // Whole numbers have no decimals, and thousands are not grouped: a separator would have to be
    // read back when the field is edited.
    EXPECT_EQ(ScheduleFields::shown(1234), QStringLiteral("1234"));
    // Needs three decimals, so the field cannot show it in full. The check below looks at the
    // length alone, which is four characters whichever way the last digit is rounded.
    min = 2.125;
    max = 4;
    fields.refresh();
    EXPECT_EQ(field(0)->text().size(), 4);
    // Focus enters the first field and leaves it without a key being pressed. Writing the shown
    // text back at that point would replace 2.125 by its rounded form.
    field(0)->setFocus();
    field(1)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(min, 2.125) << "leaving the field rounded the stored number";
}

// ---- The settings page and its draft ------------------------------------------------------------

class BehaviorSettingsTest : public ViewsTest {
protected:
    BehaviorSettingsTest()
    {
        project = addProject(QStringLiteral("Home"));
        // A watching behavior that does not act, with a schedule of 2 to 5 seconds. The tests
        // change the stored behavior or its draft from here.
        door = addBehavior(project, QStringLiteral("Door"), BehaviorKind::identification, true, false, 2, 5);
        model().updateBehavior(door, [](Behavior& b) {
            b.instructions = QStringLiteral("Click the bell.");
            b.area.rect = QRectF(10, 20, 300, 200);
        });
    }

    Behavior stored() const { return *controller->model().behavior(door); }

    QUuid project;
    QUuid door;
};

TEST_F(BehaviorSettingsTest, OpeningCopiesTheBehaviorWithoutItsRules)
{
    // Gives the behavior rules that fit its text as well as two settings, to tell apart what the
    // draft takes over from what it leaves out.
    model().updateBehavior(door, [](Behavior& b) {
        Compiled compiled;
        compiled.source = b.instructions;
        b.compiled = compiled;
        b.notInUse = NotInUse::waitForIt;
        b.onDemand = true;
    });
    controller->openSettings(stored());
    ASSERT_TRUE(model().behaviorDraft());
    const BehaviorDraft& draft = *model().behaviorDraft();
    EXPECT_EQ(draft.name, QStringLiteral("Door"));
    EXPECT_EQ(draft.instructions, QStringLiteral("Click the bell."));
    EXPECT_EQ(draft.notInUse, NotInUse::waitForIt);
    EXPECT_TRUE(draft.onDemand);
    // The draft starts without rules even though the stored ones fit the text. Rules in a draft
    // are therefore ones made while the page was open.
    EXPECT_FALSE(draft.compiled);
    EXPECT_EQ(model().route(), Route::behaviorSettings(door));
}

enum class Leave { cancel, back, escape };

// Takes the seeded behavior from one base and the way of leaving from the other, so the same edits
// are followed by each of the three ways.
class LeavingTest : public BehaviorSettingsTest, public ::testing::WithParamInterface<Leave> { };

TEST_P(LeavingTest, LeavesTheStoredBehaviorUntouched)
{
    // Kept whole and compared whole at the end, so a change to a field that the test does not name
    // would be noticed too.
    const Behavior before = stored();
    controller->openSettings(before);
    BehaviorSettingsView view(controller.get());
    view.show();
    ASSERT_TRUE(view.showing());
    QTest::keyClicks(view.name()->field(), QStringLiteral(" bell"));
    view.onDemand()->click();
    view.notInUse()->option(NotInUse::waitForIt)->click();
    view.instructions()->setText(QStringLiteral("Press Return."));
    // The text is set from code, so the signal that typing would send is sent by hand to bring the
    // change into the draft.
    Q_EMIT view.instructions()->textEdited(QStringLiteral("Press Return."));
    EXPECT_EQ(view.title(), QStringLiteral("Door")) << "the title follows the field before saving";
    EXPECT_EQ(model().behaviorDraft()->name, QStringLiteral("Door bell"));
    EXPECT_TRUE(model().behaviorDraft()->onDemand);
    EXPECT_EQ(model().behaviorDraft()->notInUse, NotInUse::waitForIt);

    switch (GetParam()) {
    case Leave::cancel:
        view.cancel()->click();
        break;
    case Leave::back:
        view.back()->click();
        break;
    case Leave::escape:
        // The key goes to the text editor, the place where a person would be writing. Escape has
        // to leave the page from there as well and must not be swallowed by the editor.
        view.instructions()->textView()->setFocus();
        QTest::keyClick(view.instructions()->textView(), Qt::Key_Escape);
        break;
    }
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(model().behaviorDraft());
    EXPECT_EQ(model().route(), Route::behaviors());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTest, ::testing::Values(Leave::cancel, Leave::back, Leave::escape));

TEST_F(BehaviorSettingsTest, EscapeClosesAnOpenCompletionListFirst)
{
    // A second behavior, so that the completion list has a name to offer once "{{" is typed.
    addBehavior(project, QStringLiteral("Bell"), BehaviorKind::identification, true);
    controller->openSettings(stored());
    MainView main(controller.get());
    main.resize(1200, 800);
    main.show();
    // The keys below are sent to the native window, as real ones would be, so the window has to
    // exist and be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    BehaviorSettingsView* view = main.behaviorSettings();
    ASSERT_TRUE(view->showing());
    ReferenceTextView* text = view->instructions()->textView();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral(" {{"));
    QAbstractItemView* popup = text->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    // Sent to the window and not to the list: the test is about who gets the key. The first Escape
    // closes the list and stops there, and the second one reaches the page and drops the draft.
    QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(model().behaviorDraft()) << "the Escape meant for the list dropped the draft";
    QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(model().behaviorDraft());
}

TEST_F(BehaviorSettingsTest, SaveIsRefusedWhileAReferenceIsBroken)
{
    controller->openSettings(stored());
    BehaviorSettingsView view(controller.get());
    EXPECT_TRUE(view.save()->isEnabled());
    // A copy: changing it does nothing until it is set on the model again, which is also what
    // makes the view check its Save button anew.
    std::optional<BehaviorDraft> draft = model().behaviorDraft();
    draft->instructions = QStringLiteral("Click when {{}} is on.");
    model().setBehaviorDraft(draft);
    EXPECT_FALSE(view.save()->isEnabled());
    EXPECT_FALSE(controller->instructionProblems(draft->instructions, draft->name, door).isEmpty());
    // Saving anyway (the controller's own guard) changes nothing.
    controller->saveSettings();
    EXPECT_EQ(stored().instructions, QStringLiteral("Click the bell."));
    // The refused draft stays, so the text can be corrected and saved. A save that went through
    // would have cleared it.
    EXPECT_TRUE(model().behaviorDraft());

    draft->instructions = QStringLiteral("Click when it is on.");
    model().setBehaviorDraft(draft);
    EXPECT_TRUE(view.save()->isEnabled());
}

TEST_F(BehaviorSettingsTest, SavingBoundsTheScheduleAndKeepsOnlyRulesOfTheSavedText)
{
    Compiled old;
    old.source = QStringLiteral("Click the bell.");
    model().updateBehavior(door, [&old](Behavior& b) { b.compiled = old; });
    controller->openSettings(stored());
    std::optional<BehaviorDraft> draft = model().behaviorDraft();
    // Both values are below the floor, so saving raises each to 0.25. The draft itself may hold
    // them as they are.
    draft->minSeconds = 0.1;
    draft->maxSeconds = 0.2;
    draft->name = QStringLiteral("Front door");
    Compiled fresh;
    // Three texts are in play: the old rules were made from "Click the bell.", the fresh ones from
    // "twice", and the text being saved says "three times". Neither set of rules fits it.
    fresh.source = QStringLiteral("Click the bell twice.");
    draft->compiled = fresh;
    // Edited after the draft's training: its rules no longer fit and are not stored.
    draft->instructions = QStringLiteral("Click the bell three times.");
    model().setBehaviorDraft(draft);
    controller->saveSettings();

    const Behavior saved = stored();
    EXPECT_EQ(saved.minSeconds, 0.25);
    EXPECT_EQ(saved.maxSeconds, 0.25);
    EXPECT_EQ(saved.name, QStringLiteral("Front door"));
    EXPECT_EQ(saved.instructions, QStringLiteral("Click the bell three times."));
    // The stored rules stay, although the saved text has moved on from them. They still carry the
    // text they were made from, so they can be told apart from current ones.
    EXPECT_EQ(saved.compiled, old);
    EXPECT_FALSE(model().behaviorDraft());
    EXPECT_EQ(model().route(), Route::behaviors());

    // Rules compiled from exactly the saved text are stored with it.
    controller->openSettings(saved);
    draft = model().behaviorDraft();
    // Now the source and the instructions are the same text, which is the condition for the
    // draft's rules to replace the stored ones.
    fresh.source = draft->instructions;
    draft->compiled = fresh;
    model().setBehaviorDraft(draft);
    controller->saveSettings();
    EXPECT_EQ(stored().compiled, fresh);
}

TEST_F(BehaviorSettingsTest, TheLanguagesLineComesBackToWhereItWasOpened)
{
    controller->openSettings(stored());
    controller->openSettingsFromHere();
    EXPECT_EQ(model().route(), Route::settings());
    // The way back is remembered along with the route, and the draft is kept, so edits made before
    // the detour are still there on return.
    EXPECT_EQ(model().settingsReturn(), Route::behaviorSettings(door));
    EXPECT_TRUE(model().behaviorDraft());
}

TEST_F(BehaviorSettingsTest, KindDecidesTheBlocks)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    controller->openSettings(*model().behavior(chat));
    BehaviorSettingsView translation(controller.get());
    EXPECT_EQ(translation.notInUse(), nullptr);
    EXPECT_NE(translation.languages(), nullptr);
    EXPECT_EQ(translation.rules(), nullptr);
    // Opening the other behavior replaces the draft, and the second view is built after that,
    // because the kind of the draft decides which blocks a view gets.
    controller->openSettings(stored());
    BehaviorSettingsView identification(controller.get());
    EXPECT_NE(identification.notInUse(), nullptr);
    EXPECT_EQ(identification.languages(), nullptr);
    EXPECT_NE(identification.rules(), nullptr);
    // Removed elsewhere: the page empties.
    model().removeBehavior(door);
    EXPECT_FALSE(identification.showing());
}

TEST_F(BehaviorSettingsTest, NotInUseHalvesShowTheChoice)
{
    controller->openSettings(stored());
    BehaviorSettingsView view(controller.get());
    NotInUseChoice* choice = view.notInUse();
    choice->option(NotInUse::waitForIt)->click();
    EXPECT_EQ(model().behaviorDraft()->notInUse, NotInUse::waitForIt);
    EXPECT_EQ(choice->row()->toolTip(),
        QStringLiteral("It acts once its window is the one in use again, on whatever is there then."));
    // Clicking the half that is already chosen must not clear it: one of the two is in force at
    // any time.
    choice->option(NotInUse::waitForIt)->click();
    EXPECT_EQ(model().behaviorDraft()->notInUse, NotInUse::waitForIt);
}

// ---- The schedule step ---------------------------------------------------------------------------

TEST_F(ViewsTest, ScheduleStepEditsTheBehaviorBeingMadeOnly)
{
    ScheduleView view(controller.get());
    EXPECT_FALSE(view.showing());
    // The step needs two things before it shows: a behavior being made and a training. The checks
    // between the two calls show that the behavior alone is not enough.
    NewBehavior made;
    made.kind = BehaviorKind::identification;
    made.name = QStringLiteral("Bell");
    made.area.rect = QRectF(0, 0, 300, 200);
    model().setNewBehavior(made);
    EXPECT_FALSE(view.showing()) << "no training yet";
    model().setTraining(bareTraining(Training::Mode::fresh()));
    ASSERT_TRUE(view.showing());
    view.show();
    QTest::keyClicks(view.name()->field(), QStringLiteral(" ring"));
    EXPECT_EQ(model().newBehavior()->name, QStringLiteral("Bell ring"));
    QLineEdit* first = view.schedule()->fields()[0].second;
    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("10"));
    EXPECT_EQ(model().newBehavior()->minSeconds, 10);
    // The same rule as in the behavior settings: the second number is pulled up when the first one
    // passes it.
    EXPECT_EQ(model().newBehavior()->maxSeconds, 10);
    // Name and schedule go to the behavior being made. Nothing has been added to the stored
    // behaviors yet.
    EXPECT_TRUE(model().allBehaviors().isEmpty());
    EXPECT_EQ(view.watches()->text(), made.area.summary());

    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Back"))
            button->click();
    // Going back changes the route and nothing more, so what was entered in this step is there
    // when it is shown again.
    EXPECT_EQ(model().route(), Route::training());
    EXPECT_EQ(model().newBehavior()->name, QStringLiteral("Bell ring"));
}

// ---- The area block ------------------------------------------------------------------------------

class FixedWindows final : public Windows {
public:
    // Public so that a test can open and close windows between two refreshes. The listing asked
    // for makes no difference to the result.
    QList<WindowInfo> windows;
    QList<WindowInfo> list(WindowListing) const override { return windows; }
};

WindowInfo openWindow()
{
    WindowInfo window;
    window.id = 7;
    window.appName = QStringLiteral("Chat");
    window.title = QStringLiteral("Team");
    window.frame = QRectF(100, 200, 1000, 700);
    window.isOnScreen = true;
    return window;
}

// An area kept for a window of 800 by 600 and anchored at the bottom right. Its right edge is at
// 790 and its lower edge at 590, so it stays 10 away from both sides.
Area windowArea()
{
    Area area;
    area.basis = Area::Basis::window;
    area.rect = QRectF(690, 540, 100, 50);
    area.windowSize = QSizeF(800, 600);
    area.anchor = Corner::bottomRight;
    area.window = WindowRef { std::nullopt, QStringLiteral("Chat"), QStringLiteral("Team"), std::nullopt };
    return area;
}

TEST(AreaFieldsTest, ShowsReanchoredNumbersAndSwitchesBasisBothWays)
{
    const WindowInfo window = openWindow();
    const Area area = windowArea();
    // The window is 1000 by 700 now, and the distance of 10 to the right and lower sides is kept:
    // 1000 - 10 - 100 = 890 and 700 - 10 - 50 = 640.
    EXPECT_EQ(AreaFields::shown(area, window), QRectF(890, 640, 100, 50));
    EXPECT_EQ(AreaFields::shown(area, std::nullopt), area.rect);

    const std::optional<Area> screen = AreaFields::switched(area, window, Area::Basis::screen);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->basis, Area::Basis::screen);
    // The re-anchored position plus the window's own origin: 890 + 100 = 990 and 640 + 200 = 840.
    EXPECT_EQ(screen->rect, QRectF(990, 840, 100, 50));
    EXPECT_EQ(screen->windowSize, QSizeF(0, 0));
    EXPECT_EQ(screen->anchor, Corner::topLeft);
    // Size and anchor mean nothing on the screen basis and are reset. The window reference is
    // kept, since switching back needs it to know the window.
    EXPECT_EQ(screen->window, area.window);

    const std::optional<Area> back = AreaFields::switched(*screen, window, Area::Basis::window);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rect, QRectF(890, 640, 100, 50));
    EXPECT_EQ(back->windowSize, QSizeF(1000, 700));
    // Chosen anew from where the area lies: its centre (940, 665) is right of the window's middle
    // at 500 and below the one at 350.
    EXPECT_EQ(back->anchor, Corner::bottomRight);

    EXPECT_FALSE(AreaFields::switched(area, window, Area::Basis::window)) << "the basis already chosen";
    EXPECT_FALSE(AreaFields::switched(area, std::nullopt, Area::Basis::screen)) << "no live window";

    Area loose;
    loose.rect = QRectF(10.4, 20.6, 99.2, 50);
    loose.window = area.window;
    WindowInfo corner = window;
    corner.frame = QRectF(0, 0, 1000, 700);
    // The edges are moved outwards to whole numbers, so nothing that was covered is lost. From
    // 10.4 to 109.6 becomes 10 to 110, which is 100 wide, and from 20.6 to 70.6 becomes 20 to 71,
    // which is 51 high.
    EXPECT_EQ(AreaFields::switched(loose, corner, Area::Basis::window)->rect, QRectF(10, 20, 100, 51));
}

TEST(AreaFieldsTest, EditsAreTakenUnlessASizeFallsBelowOne)
{
    const WindowInfo window = openWindow();
    Area topLeft = windowArea();
    topLeft.anchor = Corner::topLeft;
    topLeft.rect = QRectF(100, 100, 100, 50);
    // The same size as the live window, so no re-anchoring comes between the numbers stored and
    // the numbers edited.
    topLeft.windowSize = QSizeF(1000, 700);
    EXPECT_FALSE(AreaFields::edited(topLeft, window, 2, 0)) << "width 0";
    // The numbers are indexed 0 and 1 for the position and 2 for the width. A position may be
    // negative, as an area can reach beyond its window.
    EXPECT_EQ(AreaFields::edited(topLeft, window, 0, -5)->rect, QRectF(-5, 100, 100, 50));
    const std::optional<Area> moved = AreaFields::edited(topLeft, window, 0, 700);
    ASSERT_TRUE(moved);
    // At x = 700 the centre is at 750, right of the middle at 500, while its height of 125 is
    // still in the upper half. The anchor goes to the right and stays at the top.
    EXPECT_EQ(moved->anchor, Corner::topRight) << "its centre moved past the middle";

    // A negative width is stored as typed and read everywhere as the rectangle reaching left.
    Area screen;
    screen.rect = QRectF(300, 40, 100, 80);
    const std::optional<Area> flipped = AreaFields::edited(screen, std::nullopt, 2, -50);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->rect.width(), -50);
    // The area starts at 300 and reaches 50 to the left, so it covers 250 to 300.
    EXPECT_EQ(flipped->bounds(), QRectF(250, 40, 50, 80));
    EXPECT_EQ(AreaFields::shown(*flipped, std::nullopt), QRectF(250, 40, 50, 80));
    EXPECT_EQ(flipped->numbers(), QStringLiteral("50 × 80 at 250, 40"));
    Area inWindow = windowArea();
    inWindow.rect = QRectF(790, 540, -100, 50);
    // From 790 reaching 100 to the left is the same area as 690 with a width of 100, so anchoring
    // gives the same result as for the positive form.
    EXPECT_EQ(inWindow.anchoredRect(QSizeF(1000, 700)), QRectF(890, 640, 100, 50));
}

TEST_F(BehaviorSettingsTest, AreaBlockWithoutItsWindowShowsTheStoredNumbersDisabled)
{
    FixedWindows windows;
    // The controller holds a pointer to a local list, so it is set back to null at the end of the
    // test.
    controller->windows = &windows;
    model().updateBehavior(door, [](Behavior& b) { b.area = windowArea(); });
    controller->openSettings(stored());
    AreaFields fields(controller.get());
    EXPECT_FALSE(fields.basis()->isEnabled());
    EXPECT_FALSE(fields.numbers()[0]->isEnabled());
    EXPECT_FALSE(fields.note()->isHidden());
    EXPECT_EQ(fields.numbers()[0]->text(), QStringLiteral("690"));
    ASSERT_NE(fields.outline(), nullptr);

    windows.windows = { openWindow() };
    // Opening the window does not reach the block by itself in this test: refresh() makes it look
    // through the list again. It then enables the fields and moves from the stored 690 to the
    // re-anchored 890.
    fields.refresh();
    EXPECT_TRUE(fields.basis()->isEnabled());
    EXPECT_TRUE(fields.numbers()[0]->isEnabled());
    EXPECT_TRUE(fields.note()->isHidden());
    EXPECT_EQ(fields.numbers()[0]->text(), QStringLiteral("890"));
    fields.show();
    fields.numbers()[2]->setFocus();
    fields.numbers()[2]->selectAll();
    QTest::keyClicks(fields.numbers()[2], QStringLiteral("0"));
    EXPECT_EQ(model().behaviorDraft()->area.rect.width(), 100) << "width 0 is ignored";
    controller->windows = nullptr;
}

// Typing "-50" into Width passes through "-" and "-5": the origin must not move on the way, and the
// rectangle takes a positive size only once the field is left.
TEST_F(BehaviorSettingsTest, ANegativeWidthIsTakenAsTypedAndSettledWhenTheFieldIsLeft)
{
    model().updateBehavior(door, [](Behavior& b) {
        b.area = Area();
        b.area.rect = QRectF(100, 100, 200, 50);
    });
    controller->openSettings(stored());
    AreaFields fields(controller.get());
    fields.show();
    QLineEdit* width = fields.numbers()[2];
    ASSERT_TRUE(width->isEnabled());
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("-50"));
    // The lone "-" is no number and changes nothing; "-5" and "-50" are taken as widths. The
    // origin stays at 100 throughout, for moving it at "-5" would make the next key start from the
    // wrong place.
    EXPECT_EQ(model().behaviorDraft()->area.rect, QRectF(100, 100, -50, 50));

    QTest::keyClick(width, Qt::Key_Return);
    // Settling keeps the area that is covered: 100 to 50 leftwards becomes 50 to 100. The x field
    // changes along with the width, as the origin has moved.
    EXPECT_EQ(model().behaviorDraft()->area.rect, QRectF(50, 100, 50, 50));
    EXPECT_EQ(width->text(), QStringLiteral("50"));
    EXPECT_EQ(fields.numbers()[0]->text(), QStringLiteral("50"));
}

// A number field left with Tab holding a text short of a number shows the area's number again; a
// number the field takes is the area's.
struct LeftCase {
    const char* name;
    int field;
    QString typed;
    QString shown;
    QRectF rect;
};

class AreaFieldLeft : public BehaviorSettingsTest, public ::testing::WithParamInterface<LeftCase> { };

TEST_P(AreaFieldLeft, ShowsTheAreaAfterTab)
{
    model().updateBehavior(door, [](Behavior& b) {
        b.area = Area();
        b.area.rect = QRectF(10, 20, 300, 200);
    });
    controller->openSettings(stored());
    BehaviorSettingsView view(controller.get());
    view.show();
    view.activateWindow();
    // Tab moves the focus only within an active window, and the behavior under test hangs on the
    // field losing it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QLineEdit* field = view.area()->numbers()[GetParam().field];
    ASSERT_TRUE(field->isEnabled());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();
    // Empties the field explicitly. The cases with an empty text type nothing afterwards, so
    // without this key the old number would still be there.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, GetParam().typed);
    // Letters never reach the field.
    ASSERT_EQ(field->text(), GetParam().typed == QStringLiteral("abc") ? QString() : GetParam().typed);

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), GetParam().shown);
    EXPECT_EQ(model().behaviorDraft()->area.rect, GetParam().rect);
}

// "-0" ends differently in the two fields. As a width it is 0, which is refused, so 300 comes
// back. As a position 0 is valid, so the area moves to x = 0 and the field shows a plain "0".
INSTANTIATE_TEST_SUITE_P(Typed, AreaFieldLeft,
    ::testing::Values(
        LeftCase { "WidthMinus", 2, QStringLiteral("-"), QStringLiteral("300"), QRectF(10, 20, 300, 200) },
        LeftCase { "WidthEmpty", 2, QString(), QStringLiteral("300"), QRectF(10, 20, 300, 200) },
        LeftCase {
            "WidthMinusZero", 2, QStringLiteral("-0"), QStringLiteral("300"), QRectF(10, 20, 300, 200) },
        LeftCase {
            "WidthLetters", 2, QStringLiteral("abc"), QStringLiteral("300"), QRectF(10, 20, 300, 200) },
        LeftCase { "XMinus", 0, QStringLiteral("-"), QStringLiteral("10"), QRectF(10, 20, 300, 200) },
        LeftCase { "XEmpty", 0, QString(), QStringLiteral("10"), QRectF(10, 20, 300, 200) },
        LeftCase { "XMinusZero", 0, QStringLiteral("-0"), QStringLiteral("0"), QRectF(0, 20, 300, 200) }),
    [](const ::testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel::testing
