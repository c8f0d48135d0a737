// The behavior face and the identification face over a seeded model, offscreen.
#include "views_fixture.h"

#include "acting/hands.h"
#include "capture/capture.h"
#include "engine/watch.h"
#include "fake_acting.h"
#include "fake_screen.h"
#include "identification/stop_key.h"
#include "rules/compiled.h"
#include "ui/behavior/behavior_face.h"
#include "ui/behavior/identification_face.h"
#include "ui/controls/plain_label.h"
#include "ui/main/behavior_pane.h"
#include "ui/main/main_view.h"
#include "ui/main/status_bar.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace tovanel::testing {
namespace {

// Runs the two behavior faces and the picture with its boxes against a seeded model and checks
// what they would show. A test adds behaviors to the project, then either builds a face directly
// from a stored copy or lets a pane make one for the selected behavior. Changes go in through the
// model, the engine or a clicked button, and settle() runs before a pane's face is read again,
// because the pane may have replaced it. The drawing tests need no model: they compute placements
// for given sizes and compare pixels of an image painted in memory. Tests that hand the engine a
// capture living on their own stack take it back at the end.
class FaceTest : public ViewsTest {
protected:
    FaceTest() { project = addProject(QStringLiteral("Chats")); }

    // Returns a copy, so a value taken before a change does not show that change. The tests call
    // this again after every click or model update. The id has to belong to a behavior in the
    // model, since the result is dereferenced at once.
    Behavior stored(const QUuid& id) { return *model().behavior(id); }

    // The face the pane shows for the behavior, made anew as the pane does on every change.
    BehaviorFace* faceOf(BehaviorPane& pane, const QUuid& id)
    {
        // Selection comes first, then settle(), and the face is read last: the pane makes its face
        // in answer to the selection. The returned pointer belongs to the pane and holds until the
        // pane makes another face.
        model().setSelectedBehavior(id);
        settle();
        return pane.face();
    }

    // Turns a row of controls into a list of strings, so that one comparison checks which controls
    // there are and their order.
    static QStringList kinds(const QList<QWidget*>& controls)
    {
        QStringList names;
        for (QWidget* control : controls) {
            // A push button is named by its text, so one without text gives an empty string. Other
            // controls are named by their class with the namespace cut off, which is how
            // "ActButton" and "ColumnButton" get into the expected lists.
            if (auto* button = qobject_cast<QPushButton*>(control))
                names.append(button->text());
            else
                names.append(QString::fromLatin1(control->metaObject()->className())
                                 .section(QStringLiteral("::"), -1));
        }
        return names;
    }

    QUuid project;
};

TEST_F(FaceTest, EachKindHasItsOwnControls)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    const QUuid door = addBehavior(project, QStringLiteral("Door"), BehaviorKind::identification, false);
    BehaviorFace translation(controller.get(), stored(chat));
    // The fourth argument of addBehavior is whether the behavior is watching. The chat is, so its
    // button reads "Pause"; the door below is not, so the same place in its row reads "Resume".
    EXPECT_EQ(kinds(translation.buttons()),
        (QStringList { "ShowAreaSwitch", "Floating window", "Pause", "Refine instructions",
            "Explore Behavior", "", "ColumnButton" }));
    EXPECT_NE(translation.log(), nullptr);
    EXPECT_NE(translation.showOriginals(), nullptr);
    EXPECT_EQ(translation.identification(), nullptr);

    BehaviorFace identification(controller.get(), stored(door));
    EXPECT_EQ(kinds(identification.buttons()),
        (QStringList {
            "ShowAreaSwitch", "ActButton", "Resume", "Refine instructions", "Explore Behavior", "" }));
    EXPECT_EQ(identification.log(), nullptr);
    EXPECT_EQ(identification.showOriginals(), nullptr);
    EXPECT_NE(identification.identification(), nullptr);
}

TEST_F(FaceTest, TheParticipantsColumnBelongsToTranslationOnly)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    const QUuid door = addBehavior(project, QStringLiteral("Door"), BehaviorKind::identification, true);
    // Set before the face is built, so that the face is made with the column. The face without the
    // column further down is likewise built after the setting was switched off.
    controller->setParticipantsOpen(true);
    BehaviorFace translation(controller.get(), stored(chat));
    ASSERT_NE(translation.participants(), nullptr);
    EXPECT_EQ(translation.participants()->width(), 240);
    // The column button is the last control in a translation face's row. The cast gives null if
    // another control takes that place, and the assertion stops the test before the pointer is
    // used.
    auto* column = qobject_cast<ColumnButton*>(translation.buttons().last());
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->open());
    EXPECT_EQ(column->toolTip(), QStringLiteral("Hide participants"));

    // The header fits beside the column, not under it.
    const int width = int(180 + 12 + 12 + translation.buttonsWidth() + 36 + 60);
    // The fixed parts of the width add up to 300, so the face is 300 wider than its buttons. With
    // the 240 of the participants column taken away 60 are left beside the buttons, which is too
    // little, and the header wraps. The second face has the same width and no column, so the
    // column alone makes the difference.
    translation.resize(width, 700);
    translation.show();
    settle();
    EXPECT_TRUE(translation.narrow());
    controller->setParticipantsOpen(false);
    BehaviorFace without(controller.get(), stored(chat));
    without.resize(width, 700);
    without.show();
    settle();
    EXPECT_FALSE(without.narrow());
    // Switched on again so that the missing column below comes from the behavior's kind and not
    // from the setting. The last check shows that building an identification face leaves the
    // setting as it was.
    controller->setParticipantsOpen(true);

    BehaviorFace identification(controller.get(), stored(door));
    EXPECT_EQ(identification.participants(), nullptr);
    EXPECT_EQ(identification.findChild<ColumnButton*>(), nullptr);
    EXPECT_TRUE(model().settings().participantsOpen);
}

TEST_F(FaceTest, PauseSwitchesActOffAndResumeLeavesItOff)
{
    // Switching Act on needs a desktop that lets this program act.
    FakeInput input;
    engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    const QUuid door = addBehavior(project, QStringLiteral("Door"), BehaviorKind::identification, true, true);
    BehaviorPane pane(controller.get());
    BehaviorFace* face = faceOf(pane, door);
    auto* act = face->findChild<ActButton*>();
    ASSERT_NE(act, nullptr);
    EXPECT_TRUE(act->isEnabled());
    EXPECT_TRUE(act->on());

    // Looks the button up in the pane's present face on every call, since a click can make the
    // pane replace it. It returns straight after settle(), without going on through a list that
    // may belong to the old face. The pane is never shown here, so visibility is asked relative to
    // the face; plain isVisible() would be false for every button.
    auto press = [&](const QString& text) {
        for (QPushButton* button : pane.face()->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisibleTo(pane.face())) {
                button->click();
                settle();
                return true;
            }
        return false;
    };
    // One press changes two stored values: watching and act both go off.
    ASSERT_TRUE(press(QStringLiteral("Pause")));
    EXPECT_FALSE(stored(door).watching);
    EXPECT_FALSE(stored(door).act);
    // Fetched again from the pane, because the earlier pointer belongs to the face from before the
    // press.
    act = pane.face()->findChild<ActButton*>();
    EXPECT_FALSE(act->isEnabled()) << "neither watching nor acting";
    EXPECT_EQ(act->textColour(), Theme::dim());
    EXPECT_EQ(act->toolTip(), QStringLiteral("Act can be switched on only while it is watching."));

    // Resume brings back watching alone. A behavior that was acting before the pause does not
    // begin to act again until someone switches Act on, which the click at the end does.
    ASSERT_TRUE(press(QStringLiteral("Resume")));
    EXPECT_TRUE(stored(door).watching);
    EXPECT_FALSE(stored(door).act);
    act = pane.face()->findChild<ActButton*>();
    EXPECT_TRUE(act->isEnabled());
    EXPECT_EQ(act->textColour(), Theme::text());
    EXPECT_EQ(act->toolTip(),
        QStringLiteral("Its mouse and keys: off until switched on. Ctrl+Alt+Backspace switches Act off for "
                       "every behavior."));
    act->click();
    settle();
    EXPECT_TRUE(stored(door).act);
}

TEST_F(FaceTest, ANewMessageKeepsTheFaceAndAChangedSettingMakesItAgain)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    BehaviorPane pane(controller.get());
    BehaviorFace* face = faceOf(pane, chat);
    ASSERT_NE(face, nullptr);
    // Adds a line to the record and touches no setting. The pane has to show it in the face it
    // already has, so the check compares the pointers and not the contents.
    model().updateBehavior(chat, [](Behavior& b) {
        b.record.lines.append(Line { QUuid::createUuid(), QStringLiteral("Jonas"), QStringLiteral("German"),
            QStringLiteral("Hallo"), QStringLiteral("Hello"), std::nullopt, QDateTime::currentDateTime() });
    });
    settle();
    EXPECT_EQ(pane.face(), face) << "a reply being typed would lose its focus";
    model().updateBehavior(chat, [](Behavior& b) { b.showArea = true; });
    settle();
    EXPECT_NE(pane.face(), face);
    EXPECT_TRUE(pane.face()->behavior().showArea);
}

// The engine's notices around a reading change the line under the log; its text takes the room it
// had, so the window is not laid out again for it, and it paints all of its strip itself.
TEST_F(FaceTest, AReadingChangesTheQuietLineWithoutLayingOutOrRepaintingTheWindow)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    // Gives the behavior a screen area of 200 by 100, so that the look further down has something
    // to capture and no window has to be found for it.
    model().updateBehavior(chat, [](Behavior& b) {
        b.area.basis = Area::Basis::screen;
        b.area.rect = QRectF(0, 0, 200, 100);
    });
    FakeWindows windows;
    FakeCapturer capturer;
    capturer.picture = picture(1);
    const Capture capture(windows, capturer);
    engine().setCapture(&capture);
    // The reading answers later, by hand.
    engine().setTake(
        [](QUuid, std::shared_ptr<Watch>, Waiting, CancelToken) -> QCoro::Task<void> { co_return; });
    BehaviorPane pane(controller.get());
    faceOf(pane, chat);
    pane.resize(900, 600);
    pane.show();
    settle();
    auto* quiet = pane.findChild<QuietLine*>();
    ASSERT_NE(quiet, nullptr);
    // The text while no reading is under way. It is the reference for both later checks: the line
    // must differ from it during the reading and be equal to it after the answer.
    const QString blank = quiet->shown();

    // Layout requests to the widgets that hold the line, up to the window, and their paints of the
    // line's strip: the line paints all of itself, so nothing beneath it is painted again.
    struct LayoutRequests : QObject {
        QWidget* line = nullptr;
        int count = 0;
        int paintsBeneath = 0;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            // The line's own events are passed over, as it is meant to repaint itself. Objects
            // that are not widgets have to be turned away here too, because the static_cast below
            // relies on it.
            if (receiver == line || !receiver->isWidgetType())
                return false;
            auto* widget = static_cast<QWidget*>(receiver);
            // Keeps just the widgets that contain the line. mapTo() further down also needs this,
            // since it maps to a parent of the line and to no other widget.
            if (!widget->isAncestorOf(line))
                return false;
            if (event->type() == QEvent::LayoutRequest)
                ++count;
            // A paint event's region is in the coordinates of the widget being painted, so the
            // line's rectangle is mapped into that widget before the two are compared. Paints
            // elsewhere in the window do not count.
            if (event->type() == QEvent::Paint
                && static_cast<QPaintEvent*>(event)->region().intersects(
                    QRect(line->mapTo(widget, QPoint(0, 0)), line->size())))
                ++paintsBeneath;
            // Returning false lets every event go on to its receiver: the filter counts and
            // changes nothing.
            return false;
        }
    } requests;
    requests.line = quiet;
    qApp->installEventFilter(&requests);

    // What showing the window left to do.
    settle();
    // Showing and sizing the pane causes layout requests and paints of its own. They have been
    // handled by now, and setting the counts to zero here leaves just those caused by the reading.
    requests.count = 0;
    requests.paintsBeneath = 0;
    const std::shared_ptr<Watch> watch = engine().watch(chat);
    ASSERT_TRUE(watch);
    // The watch is given the behavior's area before the look that uses it. The take set above
    // returns at once without an answer, so the reading stays open until answered() is called.
    engine().followArea(*watch, stored(chat));
    engine().look(chat, watch, stored(chat), false);
    settle();
    EXPECT_NE(quiet->shown(), blank);
    clock.advanceMs(2000);
    engine().answered(chat, *watch);
    settle();
    EXPECT_EQ(quiet->shown(), blank);
    // The count runs across both changes of the text, from blank to the notice and back to blank.
    // Neither may ask the widgets around the line for a new layout.
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(requests.paintsBeneath, 0);
    qApp->removeEventFilter(&requests);
    // The capture, and the fakes it was built from, are locals of this test, so the engine must
    // let go of the pointer before they are destroyed.
    engine().setCapture(nullptr);
}

// The face draws no name: a rename keeps it, and what its buttons open holds the new name.
TEST_F(FaceTest, ARenameKeepsTheFaceAndItsButtonsTakeTheNewName)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    BehaviorPane pane(controller.get());
    BehaviorFace* face = faceOf(pane, chat);
    ASSERT_NE(face, nullptr);
    model().renameBehavior(chat, QStringLiteral("Family"));
    settle();
    ASSERT_EQ(pane.face(), face);
    EXPECT_EQ(pane.shownName(), QStringLiteral("Family"));

    QPushButton* settings = nullptr;
    for (QWidget* control : face->buttons()) {
        auto* button = qobject_cast<QPushButton*>(control);
        if (button && button->toolTip() == QStringLiteral("Behavior settings"))
            settings = button;
    }
    ASSERT_NE(settings, nullptr);
    // The face was built from a copy that still has the name "Chat". The draft must nevertheless
    // be called "Family", so the click has to take the behavior as the model has it now. Using the
    // face's own copy would put the old name into the settings page, and saving would undo the
    // rename.
    settings->click();
    ASSERT_TRUE(model().behaviorDraft().has_value());
    EXPECT_EQ(model().behaviorDraft()->name, QStringLiteral("Family"));
    EXPECT_EQ(model().route(), Route::behaviorSettings(chat));
}

TEST_F(FaceTest, ANarrowFaceWrapsItsButtonsUnderTheInfo)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    BehaviorFace face(controller.get(), stored(chat));
    // The same face is first wide and then narrow, so the test also shows that resizing a face
    // that is already shown moves its buttons.
    face.resize(1400, 700);
    face.show();
    settle();
    EXPECT_FALSE(face.narrow());

    face.resize(420, 700);
    settle();
    ASSERT_TRUE(face.narrow());
    // Collects the distinct top positions of the buttons: more than one means that the row was
    // broken.
    QSet<int> lines;
    for (QWidget* button : face.buttons())
        lines.insert(button->y());
    EXPECT_GT(lines.size(), 1) << "the buttons stay on one line";
    const QList<QWidget*> buttons = face.buttons();
    // Within a line the buttons stand 8 apart.
    EXPECT_EQ(buttons[1]->x() - (buttons[0]->x() + buttons[0]->width()), 8);
}

// At the main window's first size nothing of the area or the schedule is cut.
TEST_F(FaceTest, TheAreaAndTheScheduleShowWholeAtTheFirstWindowSize)
{
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    // The program is "chat" and the window's title is "Chat", so the expected line tells which of
    // them is shown: the title. The rectangle gives "388 × 233 at 1, 4", size before position, and
    // the seconds 2 and 5 give "every 2–5 s".
    model().updateBehavior(chat, [](Behavior& b) {
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(1, 4, 388, 233);
        b.area.windowSize = QSizeF(800, 600);
        b.area.window
            = WindowRef { std::nullopt, QStringLiteral("chat"), QStringLiteral("Chat"), std::nullopt };
        b.minSeconds = 2;
        b.maxSeconds = 5;
    });
    MainView view(controller.get());
    view.resize(1216, 800 - 38);
    view.show();
    BehaviorFace* face = faceOf(*view.behaviorPane(), chat);
    ASSERT_NE(face, nullptr);
    settle();
    QStringList shown;
    // The lines are found by their object name, and those hidden within the face are left out. The
    // list then has to match exactly, so an additional visible line would fail the test as well.
    for (const PlainLabel* line : face->findChildren<PlainLabel*>(QStringLiteral("infoLine")))
        if (line->isVisibleTo(face))
            shown.append(line->text());
    EXPECT_EQ(
        shown, (QStringList { QStringLiteral("Chat · 388 × 233 at 1, 4"), QStringLiteral("every 2–5 s") }));
}

TEST_F(FaceTest, OnlyAWidthChangeOverHalfAPixelRefitsTheWindow)
{
    int fits = 0;
    // Counts the requests to fit the window in place of carrying them out.
    controller->fitMainWindow = [&fits] { ++fits; };
    controller->faceButtonsWidth = 500;
    EXPECT_FALSE(BehaviorFace::measured(*controller, 500.5));
    // Also shows that a width that was turned down is not stored. Had 500.5 replaced 500, then
    // 499.5 would be a whole pixel away and would ask for a fit.
    EXPECT_FALSE(BehaviorFace::measured(*controller, 499.5));
    EXPECT_EQ(fits, 0);
    EXPECT_TRUE(BehaviorFace::measured(*controller, 500.6));
    EXPECT_EQ(fits, 1);
    EXPECT_DOUBLE_EQ(controller->faceButtonsWidth, 500.6);

    // "Pause" turning into "Resume" changes the row, so the face refits when made again.
    const QUuid chat = addBehavior(project, QStringLiteral("Chat"), BehaviorKind::translation, true);
    BehaviorFace watching(controller.get(), stored(chat));
    // Building a face measures its row, so the constructor has already stored the width of the row
    // with "Pause" in it.
    const double wide = controller->faceButtonsWidth;
    model().setWatching(chat, false);
    BehaviorFace paused(controller.get(), stored(chat));
    EXPECT_NE(controller->faceButtonsWidth, wide);
    // One fit came from 500.6, one from building the watching face and one from building the
    // paused face.
    EXPECT_EQ(fits, 3);
}

// ---- The identification face ------------------------------------------------------------------

QColor pixel(const QImage& image, QPointF at)
{
    // toPoint() rounds to the nearest whole pixel, halves upwards for positive numbers: a point at
    // 79.5 reads pixel row 80.
    return image.pixelColor(at.toPoint());
}

TEST(BoxedImageTest, FitsCentresAndNeverEnlargesBeyondTwo)
{
    // A small picture is drawn at exactly two points per pixel, centred.
    BoxedImage::Placement small = BoxedImage::place(QSizeF(400, 300), QSize(50, 40), {});
    // 50 by 40 doubled is 100 by 80. The room left over is halved on both sides: (400 - 100) / 2 =
    // 150 and (300 - 80) / 2 = 110.
    EXPECT_EQ(small.picture, QRectF(150, 110, 100, 80));
    // A large one is shrunk to fit, keeping its proportions.
    BoxedImage::Placement large = BoxedImage::place(QSizeF(400, 300), QSize(1600, 600), {});
    // The width allows a scale of 400 / 1600 = 0.25 and the height 300 / 600 = 0.5. The smaller
    // one wins, giving 400 by 150, and (300 - 150) / 2 = 75 centres it vertically.
    EXPECT_EQ(large.picture, QRectF(0, 75, 400, 150));
}

TEST(BoxedImageTest, BoxesTakeTheirColourFromWhetherTheirRuleActs)
{
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    // The rectangle of a find is in thousandths of the picture, whatever its size in pixels. The
    // number after it is the rule that the find belongs to, and 0 stands for no rule.
    Found idle { QStringLiteral("bell"), QRectF(100, 500, 200, 300), 0, std::nullopt };
    Found acting { QStringLiteral("button"), QRectF(600, 500, 200, 300), 2, std::nullopt };
    Found stale { QStringLiteral("menu"), QRectF(400, 20, 100, 100), 7, std::nullopt };
    const QList<Found> found { idle, acting, stale };
    const QSizeF space(200, 100);
    QImage drawn(space.toSize(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    BoxedImage::paint(painter, space, picture, found, [](int rule) { return rule == 2; });
    // Painting has to end before the pixels are read, and also before the same painter can begin
    // on the image again below.
    painter.end();

    const BoxedImage::Placement placed = BoxedImage::place(space, picture.size(), found);
    ASSERT_EQ(placed.boxes.size(), 3);
    // The picture fills the space exactly, so thousandths turn directly into points: 600 of 200
    // wide is 120, 500 of 100 high is 50, and the size 200 by 300 becomes 40 by 30.
    EXPECT_EQ(placed.boxes[1], QRectF(120, 50, 40, 30));
    // On the boxes' lower edges, clear of the labels.
    EXPECT_EQ(pixel(drawn, placed.boxes[0].bottomLeft() + QPointF(10, -0.5)), Theme::watching());
    EXPECT_EQ(pixel(drawn, placed.boxes[1].bottomLeft() + QPointF(10, -0.5)), Theme::acting());
    // Inside a box the picture stays as it was.
    EXPECT_EQ(pixel(drawn, placed.boxes[1].center()), QColor(Qt::black));

    // Labels sit 15 above their box, or at the very top when there is no room.
    EXPECT_EQ(placed.labels[0].topLeft(), QPointF(20, 35));
    // This box begins at y = 2, so a label 15 above it would start at -13. It is held at 0 and
    // keeps the box's left edge, 80.
    EXPECT_EQ(placed.labels[2].topLeft(), QPointF(80, 0));
    EXPECT_EQ(BoxedImage::labelText(idle), QStringLiteral("bell"));
    EXPECT_EQ(BoxedImage::labelText(acting), QStringLiteral("button · 2"));
    EXPECT_EQ(BoxedImage::labelText(stale), QStringLiteral("menu · 7"));

    // Faded, as the last look of what is gone: every box in the quiet colour, the picture dimmed.
    drawn.fill(Qt::transparent);
    // White and opaque on a cleared image, so the alpha below 255 in the middle of the box can
    // come only from the dimming.
    picture.fill(Qt::white);
    painter.begin(&drawn);
    BoxedImage::paint(
        painter, space, picture, found, [](int rule) { return rule == 2; }, true);
    painter.end();
    EXPECT_EQ(pixel(drawn, placed.boxes[1].bottomLeft() + QPointF(10, -0.5)), Theme::quiet());
    EXPECT_LT(drawn.pixelColor(placed.boxes[1].center().toPoint()).alpha(), 255);
}

TEST(SightViewTest, OnlyCurrentRulesWithStepsAct)
{
    Compiled compiled;
    Rule doing;
    doing.steps = { Step::press(QStringLiteral("Return")) };
    compiled.rules = { Rule {}, doing };
    // Rules are numbered from 1. Here 1 is the empty rule, 2 the one with a step and 3 lies past
    // the end, while 0 stands for no rule. Without current rules no number acts, not even 2.
    EXPECT_FALSE(SightView::acts(compiled, 0));
    EXPECT_FALSE(SightView::acts(compiled, 1)) << "a rule without steps";
    EXPECT_TRUE(SightView::acts(compiled, 2));
    EXPECT_FALSE(SightView::acts(compiled, 3));
    EXPECT_FALSE(SightView::acts(std::nullopt, 2));
}

class IdentificationFaceTest : public FaceTest { };

TEST_F(IdentificationFaceTest, RulesListFollowsWhetherTheRulesAreCurrent)
{
    const QUuid door = addBehavior(project, QStringLiteral("Door"), BehaviorKind::identification, true);
    Behavior behavior = stored(door);
    behavior.instructions = QStringLiteral("Press Return on the bell.");
    WhatItWillDo list;
    // The second argument tells whether the rules are being made at this moment. With no rules
    // stored it decides between the "not ready" line and "Making its rules…".
    list.set(behavior, false);
    EXPECT_EQ(list.texts(), QStringList { "Its rules are not ready: it acts on nothing until they are." });
    list.set(behavior, true);
    EXPECT_EQ(list.texts(), QStringList { "Making its rules…" });

    Compiled compiled;
    // The rules carry the text they were made from. It equals the instructions here, so they count
    // as current, and the empty list of rules reads as "Nothing yet" and no longer as not ready.
    compiled.source = behavior.instructions;
    behavior.compiled = compiled;
    list.set(behavior, false);
    EXPECT_EQ(list.texts(), QStringList { "Nothing yet: no rule in its instructions." });

    Rule press;
    press.when = QStringLiteral("a bell shows");
    press.steps = { Step::press(QStringLiteral("Return")) };
    behavior.compiled->rules = { press };
    FlagSpec open;
    open.name = QStringLiteral("open");
    behavior.compiled->publishes = { open };
    behavior.compiled->notUsed = { QStringLiteral("Be nice.") };
    list.set(behavior, false);
    const QStringList texts = list.texts();
    ASSERT_EQ(texts.size(), 3);
    // The expected texts are put together from description() and kindText(), so this test fixes
    // the numbering, the order and the words around them and leaves the wording of a rule to other
    // code.
    EXPECT_EQ(texts[0], QStringLiteral("1. ") + press.description());
    EXPECT_EQ(texts[1], QStringLiteral("Records: {{open}} (") + open.kindText() + QStringLiteral(")"));
    EXPECT_EQ(texts[2], QStringLiteral("Not used from its instructions: Be nice."));
}

TEST_F(IdentificationFaceTest, ShowsTheLastLookTheLogAndTheStopKeyWarningWhileActing)
{
    const QUuid door = addBehavior(project, QStringLiteral("Door"), BehaviorKind::identification, true, true);
    IdentificationBody body(controller.get(), stored(door));
    EXPECT_EQ(body.sight()->caption(), QString());
    EXPECT_EQ(body.log()->texts(), QStringList { "Nothing yet." });
    EXPECT_TRUE(body.warns()) << "the key is not heard in other programs yet";

    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7));
    // The body was built before the look arrived and has to pick it up by itself; nothing is
    // rebuilt between here and the checks.
    engine().setSight(Sight { picture, {}, at }, door);
    engine().log([] { return QStringLiteral("Clicked the bell."); }, ActEntry::Kind::acting, door);
    EXPECT_EQ(body.sight()->caption(), QStringLiteral("09:05:07 · 0 objects"));
    EXPECT_EQ(body.log()->texts(), QStringList { "Clicked the bell." });

    EXPECT_FALSE(body.sight()->image()->faded());

    // Paused, or its window gone, the last look is what was seen last, not what is there now.
    IdentificationBody paused(controller.get(), [&] {
        // Changes a copy and leaves the stored behavior watching. The body therefore has to go by
        // the behavior it was given when choosing "Last seen" and the faded picture.
        Behavior off = stored(door);
        off.watching = false;
        return off;
    }());
    EXPECT_EQ(paused.sight()->caption(), QStringLiteral("Last seen · 09:05:07 · 0 objects"));
    EXPECT_TRUE(paused.sight()->image()->faded());

    IdentificationBody resting(controller.get(), [&] {
        Behavior off = stored(door);
        off.act = false;
        return off;
    }());
    EXPECT_FALSE(resting.warns());
}

// The dialog an identification behavior watches closes: its last look stays, marked as the last one
// seen and faded, until a look finds the window again.
TEST_F(IdentificationFaceTest, TheLookOfAClosedWindowIsTheLastOneSeenUntilItIsBack)
{
    const QUuid confirm = addBehavior(project, QStringLiteral("Confirm"), BehaviorKind::identification, true);
    model().updateBehavior(confirm, [](Behavior& b) {
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(0, 0, 200, 100);
        b.area.windowSize = QSizeF(200, 100);
        b.area.window = WindowRef { std::nullopt, QStringLiteral("Dialogs"), QStringLiteral("Save?"), {} };
    });
    // The program name and the title are those of the behavior's window reference, which is how
    // the look finds this window as the watched one.
    WindowInfo dialog;
    dialog.id = 9;
    dialog.appName = QStringLiteral("Dialogs");
    dialog.title = QStringLiteral("Save?");
    dialog.frame = QRectF(0, 0, 200, 100);
    dialog.isOnScreen = true;
    FakeWindows windows;
    FakeCapturer capturer;
    capturer.picture = picture(1);
    const Capture capture(windows, capturer);
    engine().setCapture(&capture);
    // One round as the engine would do it: the area is followed first, and then the look uses what
    // was found. The watch and the behavior are fetched anew each time.
    const auto look = [&] {
        const std::shared_ptr<Watch> watch = engine().watch(confirm);
        ASSERT_TRUE(watch);
        const Behavior behavior = *model().behavior(confirm);
        engine().followArea(*watch, behavior);
        engine().look(confirm, watch, behavior, false);
    };
    engine().setSight(
        Sight { picture(1), { Found { QStringLiteral("OK"), QRectF(300, 300, 400, 400), 1, std::nullopt } },
            QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7)) },
        confirm);
    IdentificationBody body(controller.get(), stored(confirm));

    // The capture was built over this fake list, so changing the list is enough to open or close
    // the dialog before the next look.
    windows.windows = { dialog };
    look();
    EXPECT_EQ(body.sight()->caption(), QStringLiteral("09:05:07 · 1 object"));
    EXPECT_FALSE(body.sight()->image()->faded());

    windows.windows.clear();
    look();
    // Time and number of objects stay those of the stored look in all three checks. Losing the
    // window adds "Last seen" and fades the picture, and finding it again takes both away without
    // a new sight being set.
    EXPECT_EQ(body.sight()->caption(), QStringLiteral("Last seen · 09:05:07 · 1 object"));
    EXPECT_TRUE(body.sight()->image()->faded());

    windows.windows = { dialog };
    look();
    EXPECT_EQ(body.sight()->caption(), QStringLiteral("09:05:07 · 1 object"));
    EXPECT_FALSE(body.sight()->image()->faded());
    engine().setCapture(nullptr);
}

} // namespace
} // namespace tovanel::testing
