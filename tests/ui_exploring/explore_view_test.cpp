/*
 * Drives the exploring window through its widgets and checks both what it shows and what reaches
 * the exploration, the settings and the stored records. The base fixture creates one project with
 * two behaviors; each test, or a derived fixture's SetUp, then calls show() for the level it
 * needs. Model answers are queued on a fake host before a message is sent, and time passes on a
 * fake clock, so a turn can be held, watched and cancelled without real waiting. Redraws and
 * deletions are deferred, which is why settle() stands between many actions and their checks.
 */
#include "explore_view_fixture.h"

#include "ui/controls/off_on.h"
#include "ui/controls/wait_lines.h"
#include "ui/editor/chat_input.h"
#include "ui/exploring/explore_conversation.h"
#include "ui/exploring/explore_left.h"
#include "ui/exploring/explore_parts.h"
#include "ui/exploring/record_editor.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tovanel {

namespace {

// A copy of what a chip shows, taken so that whole rows of chips can be compared in one
// expectation. It stays valid when the chips themselves are rebuilt.
struct ChipSeen {
    QString title;
    bool on = false;
    bool fixed = false;
    bool operator==(const ChipSeen&) const = default;
};

void PrintTo(const ChipSeen& chip, std::ostream* out)
{
    *out << chip.title.toStdString() << (chip.on ? " on" : " off") << (chip.fixed ? " fixed" : "");
}

QList<QPushButton*> buttonsOf(QWidget* widget)
{
    return widget->findChildren<QPushButton*>();
}

// Looks at all levels below the widget and compares the whole title. Gives null when no button
// fits, which some callers use as the check itself.
QPushButton* buttonTitled(QWidget* widget, const QString& title)
{
    for (QPushButton* button : buttonsOf(widget)) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

// SetUp fills the model but opens no window, so a test can still add pictures or choose the level
// before it calls show().
class ExploreViewTest : public ExploreViewFixture {
protected:
    void SetUp() override
    {
        chats = addProject(QStringLiteral("Chats"));
        reader = addBehavior(chats, QStringLiteral("Reader"), true);
        writer = addBehavior(chats, QStringLiteral("Writer"));
    }

    // Settles first, so the chips read are those left after pending redraws and deletions.
    QList<ChipSeen> chips() const
    {
        settle();
        QList<ChipSeen> seen;
        for (ExploreChip* chip : view->chips())
            seen.append({ chip->title(), chip->isOn(), chip->fixed() });
        return seen;
    }
    void press(const QString& title)
    {
        for (ExploreChip* chip : view->chips()) {
            if (chip->title() == title) {
                QTest::mouseClick(chip, Qt::LeftButton);
                settle();
                // Leaves the loop right after the click: settling may have deleted the chips that
                // the rest of the list points to. A title that is not there fails the test instead
                // of passing as a press without effect.
                return;
            }
        }
        ADD_FAILURE() << "no chip " << title.toStdString();
    }

    QUuid chats;
    QUuid reader;
    QUuid writer;
};

// ---- The head and the chips ---------------------------------------------------------------------

TEST_F(ExploreViewTest, AtTheSystemLevelOnlyTheFixedSystemChipShows)
{
    show(ExploreLevel::system());
    EXPECT_EQ(chips(), (QList<ChipSeen> { { QStringLiteral("System"), true, true } }));
    EXPECT_EQ(view->levelName()->text(), QStringLiteral("Tovanel"));
    press(QStringLiteral("System"));
    // The system is the widest level, so its chip is on, fixed, and leaves the widening at 0.
    EXPECT_EQ(exploration->widened(), 0);
}

TEST_F(ExploreViewTest, AtTheProjectLevelTheSystemChipTogglesWidening)
{
    show(ExploreLevel::project(chats));
    EXPECT_EQ(chips(),
        (QList<ChipSeen> {
            { QStringLiteral("Project · Chats"), true, true }, { QStringLiteral("System"), false, false } }));
    press(QStringLiteral("System"));
    EXPECT_EQ(exploration->widened(), 1);
    EXPECT_EQ(chips()[1], (ChipSeen { QStringLiteral("System"), true, false }));
    // The widening is also kept in the settings under the level's key, not just in the open
    // exploration.
    EXPECT_EQ(model().settings().exploring.value(ExploreLevel::project(chats).key()).widened, 1);
    press(QStringLiteral("System"));
    EXPECT_EQ(exploration->widened(), 0);
    // The fixed chip changes nothing.
    press(QStringLiteral("Project · Chats"));
    EXPECT_EQ(exploration->widened(), 0);
}

// Both numbers count steps of widening from a behavior: 0 is the behavior alone, 1 adds its
// project, 2 adds the system.
struct BehaviorChipCase {
    int from;
    const char* pressed;
    int to;
};

class BehaviorChips : public ExploreViewTest, public ::testing::WithParamInterface<BehaviorChipCase> { };

TEST_P(BehaviorChips, PressingAChipWidensOrNarrowsAsTheTableSays)
{
    show(ExploreLevel::behavior(reader));
    // Brings the exploration up to the starting state without the chips, so the press below is the
    // one click under test. For a start of 0 the loop does not run.
    while (exploration->widened() < GetParam().from)
        exploration->widen(false);
    press(QString::fromUtf8(GetParam().pressed));
    EXPECT_EQ(exploration->widened(), GetParam().to);
    const int to = GetParam().to;
    // The chips are cumulative. Pressing System at 0 leads to 2, and then Project is on as well,
    // although it was not pressed.
    EXPECT_EQ(chips(),
        (QList<ChipSeen> { { QStringLiteral("Behavior · Reader"), true, true },
            { QStringLiteral("Project · Chats"), to >= 1, false },
            { QStringLiteral("System"), to == 2, false } }));
}

// Switching the project off drops the system too, so 2 goes to 0 and not to a system without its
// project. Switching the system off keeps the project, so 2 goes to 1.
INSTANTIATE_TEST_SUITE_P(Table, BehaviorChips,
    ::testing::Values(BehaviorChipCase { 2, "Project · Chats", 0 }, BehaviorChipCase { 2, "System", 1 },
        BehaviorChipCase { 0, "System", 2 }, BehaviorChipCase { 0, "Project · Chats", 1 },
        BehaviorChipCase { 1, "Project · Chats", 0 }));

TEST_F(ExploreViewTest, WithoutItsProjectABehaviorHasNoProjectChip)
{
    show(ExploreLevel::behavior(reader));
    // The project is removed while the window is open. The behavior's name goes with it, so the
    // level chip falls back to "a behavior", and the step to a project disappears from the row.
    model().removeProject(chats);
    EXPECT_EQ(chips(),
        (QList<ChipSeen> { { QStringLiteral("Behavior · a behavior"), true, true },
            { QStringLiteral("System"), false, false } }));
}

TEST_F(ExploreViewTest, ARenameShowsInTheHeadAndTheLevelChip)
{
    show(ExploreLevel::project(chats));
    model().rename(chats, QStringLiteral("Talks"));
    settle();
    EXPECT_EQ(view->levelName()->text(), QStringLiteral("Talks"));
    EXPECT_EQ(chips()[0].title, QStringLiteral("Project · Talks"));
    // The button does nothing to the window itself; it calls the function passed in by the
    // fixture, which counts the calls.
    QTest::mouseClick(view->mainWindowButton(), Qt::LeftButton);
    EXPECT_EQ(mainWindowShown, 1);
}

// ---- The switches -------------------------------------------------------------------------------

TEST_F(ExploreViewTest, TheActSwitchStaysOffWhereActingIsNotAllowed)
{
    show(ExploreLevel::project(chats));
    // The help names the key that stops acting on this desktop.
    EXPECT_TRUE(view->actSwitch()->toolTip().endsWith(QStringLiteral("Ctrl+Alt+Backspace stops it.")));
    // Stands for a desktop that does not let the program act. The click must then leave the switch
    // off, ask for the permission once, and write no entry for this level to the settings.
    host->allowed = false;
    QTest::mouseClick(view->actSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_FALSE(exploration->act());
    EXPECT_FALSE(view->actSwitch()->isOn());
    EXPECT_EQ(host->accessibilityAsks, 1);
    EXPECT_FALSE(model().settings().exploring.contains(ExploreLevel::project(chats).key()));

    host->allowed = true;
    QTest::mouseClick(view->actSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(view->actSwitch()->isOn());
    // Stopping all acting switches the exploration off; the switch follows.
    exploration->setAct(false);
    EXPECT_FALSE(view->actSwitch()->isOn());
}

TEST_F(ExploreViewTest, SelfImproveIsSetAndRemembered)
{
    show(ExploreLevel::project(chats));
    QTest::mouseClick(view->selfImproveSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(exploration->selfImprove());
    EXPECT_TRUE(view->selfImproveSwitch()->isOn());
    EXPECT_TRUE(model().settings().exploring.value(ExploreLevel::project(chats).key()).selfImprove);
}

// ---- The left column ----------------------------------------------------------------------------

TEST_F(ExploreViewTest, ViewsShowTheirNamesAndWhetherTheyAreLive)
{
    // The bytes cannot be decoded as a picture. The row must still appear and say when the view
    // was last seen.
    see(writer, 5, QByteArray("not a png"));
    show(ExploreLevel::project(chats));
    const QList<QWidget*> rows = view->left()->viewRows();
    ASSERT_EQ(rows.size(), 2);
    // The labels are found by object name, so these names are part of what the left column has to
    // keep.
    const auto liveness = [&](int i) { return rows[i]->findChild<QLabel*>(QStringLiteral("liveness")); };
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Reader"));
    // Watching, but the engine has no state for it: paused, and never seen.
    EXPECT_EQ(liveness(0)->text(), QStringLiteral("Not seen yet"));
    EXPECT_EQ(inkOf(liveness(0)), Theme::watchingDot());
    EXPECT_TRUE(liveness(1)->text().startsWith(QStringLiteral("Last seen ")));
    EXPECT_EQ(inkOf(liveness(1)), Theme::quiet());

    // At behavior level only the behavior, until the project chip is on.
    view.reset();
    show(ExploreLevel::behavior(reader));
    EXPECT_EQ(view->left()->viewRows().size(), 1);
    exploration->widen(true);
    settle();
    EXPECT_EQ(view->left()->viewRows().size(), 2);
    // Across projects each goes by the name the conversation gives it.
    exploration->widen(false);
    settle();
    // Stops the test before the next line indexes an empty list.
    ASSERT_FALSE(view->left()->viewRows().isEmpty());
    EXPECT_EQ(view->left()->viewRows()[0]->findChild<QLabel*>(QStringLiteral("name"))->text(),
        QStringLiteral("Chats / Reader"));
}

TEST_F(ExploreViewTest, RecordsListNoneYetThenEachRecordWithItsLines)
{
    show(ExploreLevel::project(chats));
    // This label exists only while there are no records: the accessor gives null as soon as one is
    // saved.
    ASSERT_NE(view->left()->noRecords(), nullptr);
    EXPECT_EQ(view->left()->noRecords()->text(), QStringLiteral("None yet."));
    EXPECT_TRUE(view->left()->recordRows().isEmpty());
    EXPECT_EQ(view->left()->keptWith()->text(), QStringLiteral("Kept with Chats"));

    exploration->saveRecord({ QStringLiteral("plan.md"), QStringLiteral("one\ntwo\nthree") });
    exploration->saveRecord({ QStringLiteral("names.md"), QStringLiteral("Ann") });
    settle();
    EXPECT_EQ(view->left()->noRecords(), nullptr);
    const QList<QWidget*> rows = view->left()->recordRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->objectName(), QStringLiteral("plan.md"));
    // Lines are counted, not line breaks: "one\ntwo\nthree" has two breaks and counts as 3. The
    // rows keep the order of saving, so plan.md stands before names.md.
    EXPECT_EQ(rows[0]->property("lines").toLongLong(), 3);
    EXPECT_EQ(rows[1]->property("lines").toLongLong(), 1);
    EXPECT_EQ(view->footText()->text(), QStringLiteral("0 asked · 0 answered · 2 records"));
}

// ---- The record editor --------------------------------------------------------------------------

class RecordEditing : public ExploreViewTest {
protected:
    // The base SetUp has to run first, since it creates the project that show() opens. The fatal
    // check at the end keeps the test bodies, which use the editor without asking, from running
    // when it did not open.
    void SetUp() override
    {
        ExploreViewTest::SetUp();
        show(ExploreLevel::project(chats));
        exploration->saveRecord({ QStringLiteral("plan.md"), QStringLiteral("one\ntwo") });
        settle();
        QTest::mouseClick(view->left()->recordRows()[0], Qt::LeftButton);
        settle();
        ASSERT_NE(view->editor(), nullptr);
    }
    // Reads the records held by the host, so the checks see what was really saved and not what the
    // editor or a row displays.
    QList<RecordFile> stored() const
    {
        return host->records().byLevel().value(ExploreLevel::project(chats).key());
    }
};

TEST_F(RecordEditing, OpeningARecordPutsTheEditorInPlaceOfTheConversation)
{
    EXPECT_FALSE(view->showsConversation());
    EXPECT_EQ(view->editor()->file(), (RecordFile { QStringLiteral("plan.md"), QStringLiteral("one\ntwo") }));
    EXPECT_TRUE(view->left()->recordRows()[0]->property("open").toBool());

    // The text is changed before Cancel, so an editor that saved on closing would be caught by the
    // check of the stored text.
    view->editor()->editor()->setPlainText(QStringLiteral("changed"));
    QTest::mouseClick(view->editor()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->showsConversation());
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_EQ(stored()[0].text, QStringLiteral("one\ntwo"));
    EXPECT_FALSE(view->left()->recordRows()[0]->property("open").toBool());
}

TEST_F(RecordEditing, ASavedTextClosesTheEditorAndTheLineCountFollows)
{
    view->editor()->editor()->setPlainText(QStringLiteral("a\nb\nc\nd"));
    QTest::mouseClick(view->editor()->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->showsConversation());
    EXPECT_EQ(stored()[0].text, QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(view->left()->recordRows()[0]->property("lines").toLongLong(), 4);
}

TEST_F(RecordEditing, ARefusedSaveKeepsTheEditorOpenWithTheText)
{
    // One character above the limit, the smallest text that must be refused. The editor stays open
    // with it, so the user's work is not lost, while the stored record keeps its old text.
    const QString tooLong(Records::maxCharacters + 1, QLatin1Char('x'));
    view->editor()->editor()->setPlainText(tooLong);
    QTest::mouseClick(view->editor()->saveButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_FALSE(view->showsConversation());
    EXPECT_EQ(view->editor()->editor()->toPlainText(), tooLong);
    EXPECT_EQ(stored()[0].text, QStringLiteral("one\ntwo"));

    // The refusal waits in the conversation, in the trouble colour.
    QTest::mouseClick(view->editor()->cancelButton(), Qt::LeftButton);
    settle();
    ASSERT_FALSE(view->conversation()->entries().isEmpty());
    QWidget* note = view->conversation()->entries().last();
    EXPECT_EQ(note->objectName(), QStringLiteral("note"));
    EXPECT_EQ(inkOf(note->findChild<QLabel*>()), Theme::trouble());
}

// ---- The conversation ---------------------------------------------------------------------------

class Conversation : public ExploreViewTest {
protected:
    void SetUp() override
    {
        ExploreViewTest::SetUp();
        show(ExploreLevel::project(chats));
    }
    ExploreConversation* column() const { return view->conversation(); }
    // value() gives null for an index past the end, where operator[] would be undefined.
    QWidget* entry(qsizetype i) const { return column()->entries().value(i); }
};

TEST_F(Conversation, EachKindOfTurnHasItsOwnLook)
{
    exploration->setAct(true);
    exploration->setSelfImprove(true);
    script(QStringLiteral(R"({"reply": "", "question": "Which chat is it?"})"));
    sendText(QStringLiteral("Look at <b>this</b>"));
    // One answer yields three entries: the reply, then the proposal, then the improvement. With
    // the three entries before it, the proposal has index 4 and the improvement index 5.
    script(QStringLiteral(R"({"reply": "Hm.", "propose": {"view": "Writer", "steps": ["scroll down"]},
        "improve": {"behavior": "Writer", "instructions": "Find the Send button.", "why": ""}})"));
    sendText(QStringLiteral("the first"));
    settle();

    QStringList kinds;
    for (QWidget* shown : column()->entries())
        kinds.append(shown->objectName());
    EXPECT_EQ(kinds,
        (QStringList { QStringLiteral("user"), QStringLiteral("model"), QStringLiteral("user"),
            QStringLiteral("model"), QStringLiteral("proposal"), QStringLiteral("improvement") }));

    // The user's words at the right edge, as written: never read as rich text.
    QWidget* user = entry(0);
    auto* words = user->findChild<QLabel*>();
    EXPECT_EQ(words->text(), QStringLiteral("Look at <b>this</b>"));
    EXPECT_EQ(words->textFormat(), Qt::PlainText);
    // A bubble keeps at least 80 pixels free on the side across from its own, here on the left.
    // QRect::right() is the last pixel inside, so a bubble flush with the right edge ends at width
    // - 1.
    EXPECT_GE(words->parentWidget()->geometry().left(), 80);
    EXPECT_EQ(words->parentWidget()->geometry().right(), user->width() - 1);

    // A model turn without text shows only its question, in the question colour, at the left edge.
    QWidget* model = entry(1);
    const QList<QLabel*> modelWords = model->findChildren<QLabel*>();
    // The reply text was empty, so a second label here would be an empty line above the question.
    ASSERT_EQ(modelWords.size(), 1);
    EXPECT_EQ(modelWords[0]->text(), QStringLiteral("Which chat is it?"));
    EXPECT_EQ(inkOf(modelWords[0]), Theme::watchingDot());
    EXPECT_EQ(modelWords[0]->parentWidget()->geometry().left(), 0);
    EXPECT_LE(modelWords[0]->parentWidget()->geometry().right(), model->width() - 80);

    QWidget* proposal = entry(4);
    EXPECT_NE(buttonTitled(proposal, QStringLiteral("Yes")), nullptr);
    EXPECT_NE(buttonTitled(proposal, QStringLiteral("No")), nullptr);
    EXPECT_EQ(static_cast<Bubble*>(proposal->findChild<Bubble*>())->stroke(), Theme::acting());
    QWidget* improvement = entry(5);
    EXPECT_NE(buttonTitled(improvement, QStringLiteral("Accept")), nullptr);
    EXPECT_NE(buttonTitled(improvement, QStringLiteral("Decline")), nullptr);
    EXPECT_EQ(improvement->findChild<Bubble*>()->stroke(), Theme::watching());
    EXPECT_EQ(
        improvement->findChild<QLabel*>(QStringLiteral("text"))->font().family(), Theme::mono().family());

    // A note of the system's own is quiet, centred across the column.
    script(QStringLiteral(
        R"({"user": "orders", "reply": "", "do": {"view": "Writer", "steps": ["scroll down"]}})"));
    sendText(QStringLiteral("scroll it"));
    settle();
    QWidget* note = column()->entries().last();
    ASSERT_EQ(note->objectName(), QStringLiteral("note"));
    auto* doing = note->findChild<QLabel*>();
    EXPECT_EQ(doing->text(), QStringLiteral("Doing it…"));
    EXPECT_EQ(inkOf(doing), Theme::quiet());
    // The text's centre need not be exact: up to 12 pixels off is accepted.
    EXPECT_NEAR(doing->geometry().center().x(), note->width() / 2, 12);
}

// One way to answer a card: which kind it is, which button is pressed, and the word that must
// stand in place of the buttons.
struct Answering {
    bool proposal;
    bool yes;
    const char* word;
};

class Settling : public Conversation, public ::testing::WithParamInterface<Answering> { };

TEST_P(Settling, TheButtonsGiveWayToTheAnswer)
{
    exploration->setAct(true);
    exploration->setSelfImprove(true);
    // Used when the proposal is accepted: this is what carrying it out reports back.
    host->outcome = said(QStringLiteral("Done: scrolled."));
    script(QStringLiteral(R"({"reply": "Hm.", "propose": {"view": "Writer", "steps": ["scroll down"]},
        "improve": {"behavior": "Writer", "instructions": "Find the Send button.", "why": ""}})"));
    sendText(QStringLiteral("look"));
    settle();
    const QString kind = GetParam().proposal ? QStringLiteral("proposal") : QStringLiteral("improvement");
    QWidget* card = nullptr;
    for (QWidget* shown : column()->entries()) {
        if (shown->objectName() == kind)
            card = shown;
    }
    ASSERT_NE(card, nullptr);
    const QString title = GetParam().proposal
        ? (GetParam().yes ? QStringLiteral("Yes") : QStringLiteral("No"))
        : (GetParam().yes ? QStringLiteral("Accept") : QStringLiteral("Decline"));
    QPushButton* button = buttonTitled(card, title);
    ASSERT_NE(button, nullptr);
    // Queued before the click, so that a turn set off by the answer finds a reply waiting.
    scriptReply();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();

    // The entries are fetched anew, because the card found above may have been rebuilt when it was
    // answered.
    for (QWidget* shown : column()->entries()) {
        if (shown->objectName() != kind)
            continue;
        EXPECT_TRUE(buttonsOf(shown).isEmpty());
        QLabel* settled = shown->findChild<QLabel*>(QStringLiteral("settled"));
        ASSERT_NE(settled, nullptr);
        EXPECT_EQ(settled->text(), QString::fromUtf8(GetParam().word));
        EXPECT_EQ(inkOf(settled), Theme::quiet());
    }
}

// An improvement is settled with the same words as a proposal: Accept leaves "Yes" and Decline
// leaves "No", not the titles of its buttons.
INSTANTIATE_TEST_SUITE_P(Answers, Settling,
    ::testing::Values(Answering { true, true, "Yes" }, Answering { true, false, "No" },
        Answering { false, true, "Yes" }, Answering { false, false, "No" }));

TEST_F(Conversation, SendShowsAnEllipsisAndIsDisabledWhileBusy)
{
    QPushButton* send = column()->sendButton();
    EXPECT_EQ(send->text(), QStringLiteral("Send"));
    host->holdMs = 5000;
    scriptReply(QStringLiteral("Seen."));
    column()->input()->textView()->setFocus();
    QTest::keyClicks(column()->input()->textView(), QStringLiteral("what is this"));
    // Typing goes through to the exploration at once, before anything is sent.
    EXPECT_EQ(exploration->input(), QStringLiteral("what is this"));
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_TRUE(exploration->busy());
    EXPECT_EQ(send->text(), QStringLiteral("…"));
    EXPECT_FALSE(send->isEnabled());
    // Sending empties the field, so the next message can be written while the model is still
    // answering.
    EXPECT_EQ(column()->input()->text(), QString());

    // Return while busy keeps what was typed.
    QTest::keyClicks(column()->input()->textView(), QStringLiteral("more"));
    QTest::keyClick(column()->input()->textView(), Qt::Key_Return);
    EXPECT_EQ(exploration->input(), QStringLiteral("more"));

    // Moves the clock by exactly the time the answer is held. The answer still arrives through the
    // event loop, so the test spins until the exploration is idle.
    clock().advanceMs(5000);
    testing::spinUntil([&] { return !exploration->busy(); });
    EXPECT_EQ(send->text(), QStringLiteral("Send"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(column()->entries().last()->findChild<QLabel*>()->text(), QStringLiteral("Seen."));
}

TEST_F(Conversation, AHeldTurnShowsItsSecondsRisingAndCancelLeavesTheConversationAsItWas)
{
    scriptReply(QStringLiteral("Seen."));
    sendText(QStringLiteral("what is this"));
    settle();
    // Taken after one complete turn, so that cancelling is compared with a conversation that
    // already has something in it.
    const QList<ExploreTurn> before = exploration->turns();
    WaitLines* lines = column()->waitLines();
    EXPECT_FALSE(lines->isVisibleTo(view.get()));

    // A fresh picture of Reader, so the turn about to be cancelled has an image to carry. The end
    // of the test follows that image.
    see(reader, 30);
    host->holdMs = 60000;
    scriptReply(QStringLiteral("Never shown."));
    exploration->setInput(QStringLiteral("and this?"));
    QTest::mouseClick(column()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(exploration->busy());
    EXPECT_TRUE(lines->isVisibleTo(view.get()));
    EXPECT_EQ(lines->texts(), QStringList { QStringLiteral("Waiting for the model's answer… 0 s") });
    clock().advanceMs(12000);
    EXPECT_EQ(lines->texts(), QStringList { QStringLiteral("Waiting for the model's answer… 12 s") });
    clock().advanceMs(1000);
    EXPECT_EQ(lines->texts(), QStringList { QStringLiteral("Waiting for the model's answer… 13 s") });

    ASSERT_EQ(lines->cancelButtons().size(), 1);
    QTest::mouseClick(lines->cancelButtons()[0], Qt::LeftButton);
    settle();
    EXPECT_FALSE(exploration->busy());
    // Cancelling takes the user's message out of the turns as well and puts its text back in the
    // input, from where send() below takes it again.
    EXPECT_EQ(exploration->turns(), before);
    EXPECT_EQ(exploration->input(), QStringLiteral("and this?"));
    EXPECT_FALSE(lines->isVisibleTo(view.get()));
    EXPECT_EQ(column()->sendButton()->text(), QStringLiteral("Send"));

    // The pictures that went with the cancelled turn go with the next one.
    host->holdMs = 0;
    const qsizetype asked = host->asked.size();
    scriptReply(QStringLiteral("Now seen."));
    exploration->send();
    settle();
    ASSERT_EQ(host->asked.size(), asked + 1);
    // The count was taken after the cancel, so index asked - 1 is the cancelled request and last()
    // is the new one. Checking for exactly one image keeps the comparison from passing on two
    // empty lists.
    ASSERT_EQ(host->asked[asked - 1].turns.last().images.size(), 1);
    EXPECT_EQ(host->asked.last().turns.last().images, host->asked[asked - 1].turns.last().images);
    EXPECT_EQ(column()->entries().last()->findChild<QLabel*>()->text(), QStringLiteral("Now seen."));
}

TEST_F(Conversation, AFailedTurnOffersTheServersSettings)
{
    host->answers.append(ChatFailure::unreachable(QStringLiteral("connection refused")));
    sendText(QStringLiteral("what is this"));
    settle();
    QWidget* note = column()->entries().last();
    ASSERT_EQ(note->objectName(), QStringLiteral("note"));
    // The note has to name the provider and its address, so the user can tell which server to look
    // at. The reason that follows is left open.
    EXPECT_TRUE(note->findChildren<QLabel*>().first()->text().startsWith(
        host->provider.name + QStringLiteral(" at http://127.0.0.1:9 did not answer: ")));
    auto* link = note->findChild<QLabel*>(QStringLiteral("settings"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral(">Settings<")));
    // Clicked in the middle of the label, where the link text lies; a click beside the link would
    // not open the settings.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(settingsOpened, 1);
}

// An answer in another form is no server's fault: its note offers to ask again, not Settings.
TEST_F(Conversation, AnAnswerInAnotherFormOffersToTryAgain)
{
    // The one message uses up both of these answers before the note appears. Were one left over,
    // the retry below would get it instead of "A chat.".
    host->answers.append(Result<QString, ChatFailure>(QStringLiteral("no object here")));
    host->answers.append(Result<QString, ChatFailure>(QStringLiteral("still none")));
    sendText(QStringLiteral("what is this"));
    settle();
    QWidget* note = column()->entries().last();
    ASSERT_EQ(note->objectName(), QStringLiteral("note"));
    EXPECT_EQ(note->findChildren<QLabel*>().first()->text(),
        host->provider.name + QStringLiteral(" at http://127.0.0.1:9 answered, but not in the form asked."));
    EXPECT_EQ(note->findChild<QLabel*>(QStringLiteral("settings")), nullptr);
    auto* retry = note->findChild<QLabel*>(QStringLiteral("retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->text().contains(QStringLiteral(">Try again<")));
    const qsizetype asked = host->asked.size();
    scriptReply(QStringLiteral("A chat."));
    // The signal is emitted directly, as a click on the link would do. The retry asks the model
    // once more without any new text from the user.
    emit retry->linkActivated(QStringLiteral("retry"));
    settle();
    EXPECT_EQ(host->asked.size(), asked + 1);
    EXPECT_EQ(column()->entries().last()->findChild<QLabel*>()->text(), QStringLiteral("A chat."));
    EXPECT_EQ(settingsOpened, 0);
}

TEST_F(Conversation, ANewTurnScrollsTheTranscriptToTheBottom)
{
    for (int i = 0; i < 12; ++i) {
        scriptReply(QStringLiteral("A long answer number %1 that fills the column.").arg(i));
        sendText(QStringLiteral("message %1").arg(i));
    }
    settle();
    QScrollBar* bar = column()->transcript()->verticalScrollBar();
    // Makes sure the twelve turns really overflow the column. Without it, a bar with nothing to
    // scroll would pass the next check with 0 equal to 0.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(Conversation, TheFootCountsAndPauses)
{
    script(QStringLiteral(R"({"reply": "What is that?", "question": "Which chat is it?"})"));
    sendText(QStringLiteral("look"));
    script(QStringLiteral(R"({"reply": "And that?", "question": "Which one?"})"));
    // Sent while the first question is open, so it counts as its answer. The question in the
    // second reply stays open, which gives 2 asked and 1 answered.
    sendText(QStringLiteral("the first"));
    exploration->saveRecord({ QStringLiteral("plan.md"), QStringLiteral("x") });
    settle();
    EXPECT_EQ(view->footText()->text(), QStringLiteral("2 asked · 1 answered · 1 record"));

    EXPECT_EQ(view->pauseButton()->text(), QStringLiteral("Pause"));
    QTest::mouseClick(view->pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(exploration->paused());
    EXPECT_EQ(view->pauseButton()->text(), QStringLiteral("Resume"));
    QTest::mouseClick(view->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stopped, 1);
}

TEST_F(Conversation, ThePickersOfferTheModelInUseFirst)
{
    EXPECT_EQ(column()->modelPicker()->currentText(), QStringLiteral("Fake · m"));
    // A refining default whose provider was removed.
    model().changeSettings([](Settings& settings) {
        // The new id belongs to no provider, so there is no name to show and the entry reads "?"
        // before the model. It must still come first and be selected, since it is the model in
        // use.
        settings.refiningDefault = ModelRef { QUuid::createUuid(), QStringLiteral("old") };
    });
    settle();
    EXPECT_EQ(column()->modelPicker()->itemText(0), QStringLiteral("? · old"));
    EXPECT_EQ(column()->modelPicker()->currentIndex(), 0);
    EXPECT_EQ(column()->thinkingPicker()->count(), 0);
}

TEST_F(ExploreViewTest, ALanguageChangeMakesTheContentAgain)
{
    show(ExploreLevel::project(chats));
    // Kept for comparison and not used otherwise, because the rebuild may delete the widget it
    // points to.
    QWidget* before = view->conversation();
    model().changeSettings([](Settings& settings) { settings.mainLanguage = QStringLiteral("German"); });
    settle();
    EXPECT_NE(view->conversation(), before);
    EXPECT_EQ(chips().size(), 2);
}

TEST_F(ExploreViewTest, AViewThatOutlivesItsExplorationShowsNoMore)
{
    // The controller forgets the exploration first and closes the window after.
    show(ExploreLevel::project(chats));
    // From here on the view has no exploration. The rename, the new behavior, the language change
    // and the new picture must each pass without touching it.
    exploration.reset();
    model().rename(chats, QStringLiteral("Talks"));
    addBehavior(chats, QStringLiteral("Third"));
    model().changeSettings([](Settings& settings) { settings.mainLanguage = QStringLiteral("German"); });
    engine().keepLatestPicture(reader, { QByteArray("png"), at(3) });
    settle();
    // The project is now called Talks; the old name shows that the view has stopped following the
    // model.
    EXPECT_EQ(view->levelName()->text(), QStringLiteral("Chats"));
}

} // namespace tovanel
