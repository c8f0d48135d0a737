// The training page, its transcript, its step indicator and watching switch, and the Flags window,
// over a seeded model offscreen. The model's answers come from a script; time is the fake clock.
#include "views_fixture.h"

#include "training_fixture.h"

#include "qt_printing.h"

#include "model/settings.h"
#include "rules/compiled.h"
#include "training/training.h"
#include "training/training_services.h"
#include "ui/behavior/schedule_view.h"
#include "ui/controls/wait_lines.h"
#include "ui/editor/chat_input.h"
#include "ui/editor/instructions_editor.h"
#include "ui/editor/reference_notes.h"
#include "ui/flags/flags_view.h"
#include "ui/main/main_view.h"
#include "ui/training/conversation.h"
#include "ui/training/steps.h"
#include "ui/training/training_view.h"

#include <QBuffer>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tovanel::testing {
namespace {

using Kind = TrainTurn::Kind;

// Sets only kind, text and question. Flags such as working, offersSettings, offersRetry and asked
// keep their defaults, and a test that needs one sets it on the result.
TrainTurn turn(Kind kind, const QString& text, const QString& question = {})
{
    TrainTurn made;
    made.kind = kind;
    made.text = text;
    made.question = question;
    return made;
}

// ---- The transcript ---------------------------------------------------------------------------

// One piece of the drawn transcript: a turn's label row, or its message or note text, read back
// from the turn index and the chrome mark its characters carry.
struct Drawn {
    int index = -1;
    bool chrome = false;
    QString text;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Drawn& drawn)
{
    return out << drawn.index << (drawn.chrome ? " row " : " text ") << '"' << drawn.text.toStdString()
               << '"';
}

// Rebuilds the transcript from character formats instead of plain text, so a piece drawn under the
// wrong turn shows even when the words are right. The result lines up with expected(): a bubble
// gives a row piece and then a text piece.
QList<Drawn> drawn(const QTextDocument& document)
{
    QList<Drawn> out;
    auto add = [&out](const QTextCharFormat& format, const QString& text) {
        const QVariant index = format.property(Conversation::turnIndexProperty);
        // Characters without a turn index belong to no turn and are left out.
        if (!index.isValid())
            return;
        const bool chrome = format.boolProperty(Conversation::chromeProperty);
        // Neighbouring characters with the same index and the same mark form one piece, however
        // many fragments or blocks they span. A turn drawn again further down starts a new piece,
        // and one drawn twice in a row gives doubled text; both fail the comparison.
        if (!out.isEmpty() && out.last().index == index.toInt() && out.last().chrome == chrome)
            out.last().text += text;
        else
            out.append({ index.toInt(), chrome, text });
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Starts from the block's own format for a block without fragments, and ends as the last
        // fragment's format, so the line break added after the loop goes to the turn the line
        // belongs to.
        QTextCharFormat last = block.charFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            last = it.fragment().charFormat();
            add(last, it.fragment().text());
        }
        // An empty line inside a message has no fragment: its block's own format tells whose it is.
        add(last, QStringLiteral("\n"));
    }
    // Each block added a line break, so a piece ends in at least one too many: "Hello\n\nHi\n"
    // becomes "Hello\n\nHi". Blank lines inside the piece stay.
    for (Drawn& piece : out)
        while (piece.text.endsWith(u'\n'))
            piece.text.chop(1);
    return out;
}

// What the transcript of these shown turns must draw: each turn once, in order.
QList<Drawn> expected(const QList<TrainTurn>& shown)
{
    QList<Drawn> out;
    for (int i = 0; i < shown.size(); ++i) {
        const TrainTurn& turn = shown[i];
        // A note has no label row. Its text comes first, and the offer of Settings follows as a
        // chrome piece of the same turn, the two spaces included.
        if (turn.kind.kind() == TrainTurn::Kind::note) {
            out.append({ i, false, turn.text });
            if (turn.offersSettings)
                out.append({ i, true, QStringLiteral("  Settings") });
            continue;
        }
        // A turn still being worked on has no link, but its row keeps the tab, so it reads
        // "MODEL", a tab and nothing more.
        const QString link = turn.working ? QString() : QStringLiteral("Copy");
        const QString label = turn.kind == TrainTurn::Kind::analyze ? QStringLiteral("AI: ANALYZE")
            : turn.kind == TrainTurn::Kind::user                    ? QStringLiteral("YOU")
                                                                    : QStringLiteral("MODEL");
        // The user's row is the mirror of the others: the link comes first and the label after the
        // tab, as "Copy", tab, "YOU".
        out.append(
            { i, true, turn.kind == TrainTurn::Kind::user ? link + u'\t' + label : label + u'\t' + link });
        // The drawn text must equal what the copy link gives, which is the text, a blank line and
        // the question when there is one.
        out.append({ i, false, Conversation::copyText(turn) });
    }
    return out;
}

// The selection copy of the whole transcript: every message and note once, blank lines kept.
QString copiedWhole(const QList<TrainTurn>& shown)
{
    // The label rows are not part of a copy, so only the texts are joined, with one blank line
    // between turns.
    QStringList texts;
    for (const TrainTurn& turn : shown)
        texts.append(Conversation::copyText(turn));
    return texts.join(QStringLiteral("\n\n"));
}

class ConversationTest : public ::testing::Test {
protected:
    ConversationTest()
    {
        view.resize(600, 400);
        // Every test starts with a known clipboard text, so a copy that did nothing can be told
        // from one that worked.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    QString documentText() const { return view.document()->toPlainText(); }

    // A shown view of 400 × 200 holding thirty turns, more than it shows at once.
    QList<TrainTurn> showManyTurns()
    {
        view.resize(400, 200);
        view.show();
        // A function that returns a value cannot use the ASSERT macros, so this one only records
        // the failure; the callers ask HasFailure() before they rely on the view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QList<TrainTurn> turns;
        // Even numbers are the user's and odd ones the model's, so the last turn, number 29, is a
        // model's.
        for (int i = 0; i < 30; ++i)
            turns.append(turn(i % 2 ? Kind::model : Kind::user, QStringLiteral("Message %1").arg(i)));
        view.setTurns(turns);
        return turns;
    }

    FakeClock clock;
    // Takes the clock by reference, so the clock is declared first and outlives the view.
    Conversation view { clock };
};

TEST_F(ConversationTest, HiddenTurnsTakeNoIndexAndTheFirstRowHasNoSpaceBefore)
{
    view.setTurns({ turn(Kind::hidden, QStringLiteral("opening")), turn(Kind::user, QStringLiteral("Hello")),
        turn(Kind::model, QStringLiteral("A chat.")) });
    // Three turns go in and two are shown; the indices used below would run out of range if this
    // failed, so it stops the test.
    ASSERT_EQ(view.shown().size(), 2);
    EXPECT_FALSE(documentText().contains(QStringLiteral("opening")));
    const QTextBlock first = view.document()->begin();
    EXPECT_EQ(first.blockFormat().topMargin(), 0);
    // Collects link targets from the fragments, since the plain text does not hold them. The
    // indices count shown turns: "Hello" is second in the list given but gets 0, because the
    // hidden opening takes none.
    QStringList links;
    for (QTextBlock block = first; block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links.append(it.fragment().charFormat().anchorHref());
    EXPECT_EQ(links, (QStringList { QStringLiteral("tovanel-copy:0"), QStringLiteral("tovanel-copy:1") }));
    EXPECT_TRUE(documentText().startsWith(QStringLiteral("Copy\tYOU")));
    EXPECT_TRUE(documentText().contains(QStringLiteral("MODEL\tCopy")));
}

// A note of an answer in another form offers to ask again, and no way to Settings.
TEST_F(ConversationTest, ANoteOfAnAnswerInAnotherFormOffersTryAgain)
{
    TrainTurn note = turn(Kind::noteWith(true), QStringLiteral("Bench answered, but not in the form asked."));
    note.offersRetry = true;
    view.setTurns({ note });
    EXPECT_TRUE(documentText().contains(QStringLiteral("not in the form asked.  Try again")));
    EXPECT_FALSE(documentText().contains(QStringLiteral("Settings")));
    int asked = 0;
    QObject::connect(&view, &Conversation::retryAsked, [&asked] { ++asked; });
    // clickLink() tells by its result whether it handled the link, and the signal goes out during
    // the call, so the count can be read right after it.
    EXPECT_TRUE(view.clickLink(QString::fromLatin1(Conversation::retryLink)));
    EXPECT_EQ(asked, 1);
}

TEST_F(ConversationTest, EachMessageKeepsItsOwnDirectionInARightToLeftInterface)
{
    // The direction belongs to the whole application. It is set before the turns are drawn and put
    // back at the end; the checks in between are EXPECTs, which do not leave the test early, so
    // the reset is always reached.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    view.setTurns({ turn(Kind::user, QStringLiteral("Translate only the grey bubbles.")),
        turn(Kind::model, QString::fromUtf8("سأترجم الفقاعات الرمادية فقط.")) });
    // Counts the blocks that were checked. Without it the loop would also pass if neither message
    // were found.
    int seen = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(QStringLiteral("Translate"))) {
            EXPECT_EQ(block.textDirection(), Qt::LeftToRight);
            ++seen;
        } else if (block.text().startsWith(QString::fromUtf8("سأترجم"))) {
            EXPECT_EQ(block.textDirection(), Qt::RightToLeft);
            ++seen;
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(seen, 2);
}

TEST_F(ConversationTest, ACopyLinkCopiesTextAndQuestionAndItsMarkGoesAfterTwoAndAHalfSeconds)
{
    TrainTurn working = turn(Kind::model, QStringLiteral("…"));
    // Marks the turn as a placeholder for an answer on its way, which is what takes its copy link
    // away.
    working.working = true;
    view.setTurns({ turn(Kind::user, QStringLiteral("Hello")),
        turn(Kind::model, QStringLiteral("A chat."), QStringLiteral("Who writes in grey?")), working });
    // The placeholder shows its label and no link.
    EXPECT_TRUE(documentText().contains(QStringLiteral("MODEL\t\n…")));

    EXPECT_TRUE(view.clickLink(QStringLiteral("tovanel-copy:1")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A chat.\n\nWho writes in grey?"));
    // The mark is asked for by the turn's id, not by its place in the transcript, where turns can
    // come and go.
    EXPECT_EQ(view.copiedMark(view.shown()[1].id), std::optional<bool>(true));
    EXPECT_TRUE(documentText().contains(QStringLiteral("MODEL\tCopied")));

    // One millisecond before the time is up the mark is still there; the next step reaches the
    // limit exactly and the mark must go. The clock is advanced by hand, so nothing here waits.
    clock.advanceMs(Conversation::copiedMarkMs - 1);
    EXPECT_TRUE(documentText().contains(QStringLiteral("Copied")));
    clock.advanceMs(1);
    EXPECT_EQ(view.copiedMark(view.shown()[1].id), std::nullopt);
    EXPECT_FALSE(documentText().contains(QStringLiteral("Copied")));

    // Only the transcript's own links with a shown index are handled.
    for (const QString& link : { QStringLiteral("tovanel-copy:3"), QStringLiteral("tovanel-copy:"),
             QStringLiteral("tovanel-copy:x"), QStringLiteral("tovanel-copy:-1"),
             QStringLiteral("https://example.com"), QStringLiteral("file:///etc/passwd") })
        EXPECT_FALSE(view.clickLink(link)) << link.toStdString();
}

TEST_F(ConversationTest, ASelectionAcrossTwoMessagesCopiesThemWithOneBlankLineAndNoLabels)
{
    view.setTurns({ turn(Kind::user, QStringLiteral("first line\nsecond line")),
        turn(Kind::model, QStringLiteral("An answer.")),
        turn(Kind::noteWith(false), QStringLiteral("A note.")) });
    // The selection covers both label rows as well; they must drop out of the copy, while the line
    // break inside the first message stays single.
    view.selectAll();
    view.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("first line\nsecond line\n\nAn answer.\n\nA note."));

    // A selection wholly within a label row copies nothing and leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The first turn is the user's, so the document begins with its row "Copy", tab, "YOU";
    // positions 0 to 4 select the word "Copy" and touch no message.
    QTextCursor label(view.document());
    label.setPosition(0);
    label.setPosition(4, QTextCursor::KeepAnchor);
    view.setTextCursor(label);
    view.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Ctrl+C goes the same way.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// Every turn is drawn once and in its place, whatever came before it: analyses after a question,
// notes between bubbles, a placeholder at the end, blank lines inside a message.
TEST_F(ConversationTest, EveryTurnIsDrawnOnceInOrderWhateverSequenceCameBefore)
{
    TrainTurn working = turn(Kind::model, QStringLiteral("…"));
    working.working = true;
    // Hidden turns open some of the sequences, so the index a turn is drawn with differs from its
    // place in the list given.
    const TrainTurn opening = turn(Kind::hidden, QStringLiteral("opening"));
    const TrainTurn user = turn(Kind::user, QStringLiteral("Hello\n\nHi"));
    const TrainTurn model
        = turn(Kind::model, QStringLiteral("An OK dialog."), QStringLiteral("Does it always look the same?"));
    const TrainTurn analysis = turn(Kind::analyze, QStringLiteral("OK button · rule 1 · would click it"));
    const TrainTurn second = turn(Kind::user, QStringLiteral("Which tab?"));
    const TrainTurn answer = turn(Kind::model, QStringLiteral("first\n\nsecond"));
    const TrainTurn rewritten
        = turn(Kind::noteWith(false), QStringLiteral("The instructions were rewritten."));
    TrainTurn failed = turn(Kind::noteWith(true), QStringLiteral("The model did not answer."));
    failed.offersSettings = true;
    // The order of the sequences matters for the reused view: it grows from two shown turns to
    // seven and later shrinks from three to a single note, so anything left over from a longer
    // transcript would be found. They also put two analyses in a row, a note first and a
    // placeholder last.
    const QList<QList<TrainTurn>> sequences {
        { opening, model, analysis },
        { opening, model, analysis, second, working },
        { opening, model, analysis, second, answer, rewritten, second, working },
        { user, model, analysis, second, answer, rewritten, failed, second, answer },
        { analysis, analysis, rewritten, user, failed, answer },
        { rewritten, user, working },
        { failed },
    };
    // One view through every sequence in turn, as a training grows and shrinks, and a fresh one.
    // Both are shown and short, so a longer text brings the scroll bar, which narrows the text
    // while it is being made.
    view.resize(520, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const QList<TrainTurn>& turns : sequences) {
        view.setTurns(turns);
        // Made anew for each sequence, so it has no past. If only the reused view fails, the fault
        // is in how one transcript is turned into the next; if both fail, it is in the drawing
        // itself.
        Conversation fresh(clock);
        fresh.resize(520, 240);
        fresh.show();
        fresh.setTurns(turns);
        for (Conversation* shown : { &view, &fresh }) {
            EXPECT_EQ(drawn(*shown->document()), expected(shown->shown()));
            shown->selectAll();
            shown->copySelection();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), copiedWhole(shown->shown()));
        }
    }
}

TEST_F(ConversationTest, CopyingKeepsTheBlankLinesInsideAMessage)
{
    view.setTurns(
        { turn(Kind::user, QStringLiteral("Hello\n\nHi")), turn(Kind::model, QStringLiteral("Which tab?")) });
    view.selectAll();
    view.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello\n\nHi\n\nWhich tab?"));
    view.setTurns({ turn(Kind::model, QStringLiteral("first\n\n\nsecond")) });
    // Reads the whole document through the range from 0 to its character count, without a
    // selection or the clipboard. Two blank lines in the message must come out as two, not as one.
    EXPECT_EQ(Conversation::plain(*view.document(), { { 0, view.document()->characterCount() } }),
        QStringLiteral("first\n\n\nsecond"));
}

TEST_F(ConversationTest, AModelsMarkupStaysTextAndMakesNoLink)
{
    const QString answer
        = QStringLiteral("<a href=\"file:///etc/passwd\">open</a> <img src=\"http://x/y.png\"> <b>b</b>");
    view.setTurns({ turn(Kind::model, answer) });
    EXPECT_TRUE(documentText().contains(answer));
    int anchors = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            anchors += it.fragment().charFormat().isAnchor() ? 1 : 0;
    // The one anchor is the Copy link of the turn's own row; a second one would mean that the
    // model's markup was taken as a link.
    EXPECT_EQ(anchors, 1);
}

TEST_F(ConversationTest, TheViewFollowsNewTurnsOnlyWithinEightPixelsOfTheBottom)
{
    QList<TrainTurn> turns = showManyTurns();
    // showManyTurns() can only note a failure, not stop the test, so it is stopped here if the
    // view never came up.
    ASSERT_FALSE(HasFailure()) << "the view was never shown";
    QScrollBar* bar = view.verticalScrollBar();
    // The cases below scroll up by as much as 60 pixels, so there must be room for it.
    ASSERT_GT(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), bar->maximum());

    struct Case {
        int fromBottom;
        bool follows;
    };
    // 8 and 9 are the two sides of the limit, 0 and 60 the plain cases. Each round adds a turn, so
    // the maximum grows and the distance is taken from the new bottom every time.
    for (const Case& c : { Case { 0, true }, Case { 8, true }, Case { 9, false }, Case { 60, false } }) {
        bar->setValue(bar->maximum() - c.fromBottom);
        // Read back after setting, before the new turn comes: staying put means keeping this value
        // although the maximum has grown.
        const int before = bar->value();
        turns.append(turn(Kind::model, QStringLiteral("More")));
        view.setTurns(turns);
        if (c.follows)
            EXPECT_EQ(bar->value(), bar->maximum()) << c.fromBottom;
        else
            EXPECT_EQ(bar->value(), before) << c.fromBottom;
    }
}

// What the user asked for is shown wherever the reader was: an analysis, their own message.
TEST_F(ConversationTest, AnAnalysisAndTheUsersOwnMessageAreScrolledToFromAnywhere)
{
    QList<TrainTurn> turns = showManyTurns();
    ASSERT_FALSE(HasFailure()) << "the view was never shown";
    QScrollBar* bar = view.verticalScrollBar();
    for (const Kind kind : { Kind::analyze, Kind::user }) {
        // 60 pixels is beyond the distance of eight within which any new turn is followed, so
        // reaching the bottom can only be due to the kind of turn.
        bar->setValue(bar->maximum() - 60);
        turns.append(turn(kind, QStringLiteral("Ana · Spanish\n  Hola → Hello")));
        view.setTurns(turns);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    // A failed AI: Analyze is brought into view as a finding is; another note is not.
    bar->setValue(bar->maximum() - 60);
    TrainTurn note = turn(Kind::noteWith(true), QStringLiteral("A note of its own."));
    turns.append(note);
    view.setTurns(turns);
    EXPECT_LT(bar->value(), bar->maximum());
    const int stayed = bar->value();
    TrainTurn failed = turn(Kind::noteWith(true), QStringLiteral("AI: Analyze did not answer: boom"));
    // The one flag that sets this note apart from the one before: both are of the same kind, but
    // this one answers something the user asked for.
    failed.asked = true;
    turns.append(failed);
    view.setTurns(turns);
    // Makes sure the bar moved, not only that it is at the maximum.
    EXPECT_NE(bar->value(), stayed);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The same turns again, or the copy mark of an old one, move nothing.
    bar->setValue(bar->maximum() - 60);
    const int before = bar->value();
    view.setTurns(turns);
    // Turn 0 is far above the part in view. The click rewrites its label to "Copied", which
    // changes the document without a new turn and so must not scroll.
    ASSERT_TRUE(view.clickLink(QString::fromLatin1(Conversation::copyScheme) + QStringLiteral(":0")));
    EXPECT_EQ(bar->value(), before);
}

// A line coming up under the transcript, as the wait line does, leaves the newest turn in view.
TEST_F(ConversationTest, AtTheEndItStaysAtTheEndAsItGrowsShorter)
{
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QList<TrainTurn> turns;
    for (int i = 0; i < 30; ++i)
        turns.append(turn(i % 2 ? Kind::model : Kind::user, QStringLiteral("Message %1").arg(i)));
    view.setTurns(turns);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    // The view loses 60 pixels, so the end of the scroll range moves down by about that much. A
    // bar that kept its value would leave the newest turn hidden.
    view.resize(400, 240);
    // Lets posted events run, so that the bar is read after the new size has been taken in.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());

    // A reader further up stays where they read.
    bar->setValue(bar->maximum() - 60);
    const int before = bar->value();
    view.resize(400, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), before);
}

// ---- The step indicator and the watching switch -------------------------------------------------

TEST(StepsTest, TheSwitchCallsItsOwnerAndShowsOnlyWhatItIsGiven)
{
    QList<bool> calls;
    // The switch is given true and a callback. It reports clicks to the callback and does not move
    // by itself, so whoever owns it must answer with setWatching().
    PausedWatching pair(true, [&calls](bool on) { calls.append(on); });
    EXPECT_TRUE(pair.watchingSegment()->chosen());
    QTest::mouseClick(pair.watchingSegment(), Qt::LeftButton);
    QTest::mouseClick(pair.paused(), Qt::LeftButton);
    // The half already chosen reports its click as well, so two clicks make two calls.
    EXPECT_EQ(calls, (QList<bool> { true, false }));
    // Nothing changes until the owner says so.
    EXPECT_TRUE(pair.watchingSegment()->chosen());
    // Only now does the chosen half change, without a click and after both calls were made.
    pair.setWatching(false);
    EXPECT_TRUE(pair.paused()->chosen());
    EXPECT_EQ(pair.paused()->size(), QSize(84, 28));
}

// ---- The training page --------------------------------------------------------------------------

class TrainingViewTest : public ViewsTest {
protected:
    // Everything a training needs, taken from the fixture: its model, engine and clock by pointer,
    // the model's answers from the script, and a confirmation that always says yes. The fixture
    // has to outlive every training made with it.
    TrainingServices services()
    {
        TrainingServices s;
        s.model = &model();
        s.engine = &engine();
        s.clock = &clock;
        s.ask = fake.ask(clock);
        s.confirm = [](const QString&, const QString&, const QString&, const QString&) { return true; };
        return s;
    }

    // Opens the page of a training made here, as the flow does.
    TrainingView* open(Training::Mode mode, QList<Shot> shots = {}, QString instructions = {},
        std::optional<ModelRef> ref = std::nullopt, BehaviorKind kind = BehaviorKind::translation)
    {
        // The assignment gives up the fixture's hold on the training before, while a page made for
        // that one keeps a raw pointer to it. Tests that open a second page therefore reset the
        // old page first.
        training = std::make_shared<Training>(services(), mode, kind, QStringLiteral("Team chat"), Area(),
            std::move(instructions), std::move(shots), ref, std::nullopt);
        model().setTraining(training);
        // The training is put into the model before the route changes, so whatever follows the
        // route finds it there.
        model().setRoute(Route::training());
        page = std::make_unique<TrainingView>(controller.get(), training.get());
        page->resize(1200, 760);
        return page.get();
    }

    // Makes a real PNG of 40 by 30 pixels. Hour and second are fixed, so the minute alone tells
    // shots apart: minute 3 is shown as 14:03:09.
    static Shot picture(int minute, bool sent = false)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return Shot { QUuid::createUuid(), png, QDateTime(QDate(2026, 1, 1), QTime(14, minute, 9)), sent };
    }

    ScriptedModel fake;
    std::shared_ptr<Training> training;
    // Declared last and so destroyed first, since the page holds a raw pointer to the training
    // above it.
    std::unique_ptr<TrainingView> page;
};

TEST_F(TrainingViewTest, ThePositionAndTheBrowseButtonsFollowTheShots)
{
    // A fresh id stands for no stored behavior, which is enough for the parts of the page tested
    // here.
    TrainingView* view = open(Training::Mode::refine(QUuid::createUuid()));
    EXPECT_EQ(view->positionLabel()->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(view->previousButton()->isEnabled());
    EXPECT_FALSE(view->nextShotButton()->isEnabled());
    EXPECT_FALSE(view->analyzeButton()->isEnabled());

    // The old page goes before open() replaces the training it points to.
    page.reset();
    view = open(Training::Mode::refine(QUuid::createUuid()), { picture(3, true), picture(4), picture(5) });
    // Set outright, so the test does not depend on which shot a training shows first.
    training->setShown(0);
    EXPECT_EQ(view->positionLabel()->text(), QStringLiteral("1/3 · 14:03:09"));
    EXPECT_FALSE(view->previousButton()->isEnabled());
    EXPECT_TRUE(view->nextShotButton()->isEnabled());
    EXPECT_TRUE(view->analyzeButton()->isEnabled());
    QTest::mouseClick(view->nextShotButton(), Qt::LeftButton);
    EXPECT_EQ(training->shown(), 1);
    // The position counts from one, so shown() 1 reads 2/3. The first picture was already sent and
    // has no such addition; this one was not, so its label says that it goes along.
    EXPECT_EQ(view->positionLabel()->text(), QStringLiteral("2/3 · 14:04:09 · goes with your next message"));
    QTest::mouseClick(view->nextShotButton(), Qt::LeftButton);
    EXPECT_TRUE(view->previousButton()->isEnabled());
    EXPECT_FALSE(view->nextShotButton()->isEnabled());
}

TEST_F(TrainingViewTest, TheSendLabelAndTheButtonsFollowTheConversation)
{
    TrainingView* view = open(Training::Mode::fresh(), { picture(1) });
    // A new training without any turn has no opening answer yet, so the button offers to ask for
    // it again instead of sending.
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("Try again"));
    EXPECT_FALSE(view->nextButton()->isEnabled());

    // A held request stays unanswered until the release token is cancelled, which gives the test
    // time to look at the page while it is busy.
    fake.holding = true;
    fake.script.push_back(TrainingParts::answer(QStringLiteral("A team chat.")));
    training->open();
    ASSERT_TRUE(training->busy());
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("…"));
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_FALSE(view->analyzeButton()->isEnabled());
    EXPECT_FALSE(view->regenerateButton()->isEnabled());
    EXPECT_TRUE(view->editButton()->isEnabled());
    // Cancelling this token opens the gate and lets the scripted answer through; it does not
    // cancel the training's request, whose answer is checked below.
    fake.release.cancel();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));

    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("Send"));
    EXPECT_TRUE(view->sendButton()->isEnabled());
    EXPECT_TRUE(view->analyzeButton()->isEnabled());
    EXPECT_EQ(view->conversation()->shown().size(), 1);
    EXPECT_EQ(view->conversation()->shown()[0].text, QStringLiteral("A team chat."));
    // An answer alone is not enough for the next step: it also takes instructions that are not
    // blank.
    EXPECT_FALSE(view->nextButton()->isEnabled());
    training->setInstructions(QStringLiteral("- Translate."));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    EXPECT_EQ(view->instructionsText()->toPlainText(), QStringLiteral("- Translate."));

    // Blank instructions, or the box open for editing, hold "Next" back.
    training->setInstructions(QStringLiteral("  \n\t"));
    EXPECT_FALSE(view->nextButton()->isEnabled());
    training->setInstructions(QStringLiteral("- Translate."));
    QTest::mouseClick(view->editButton(), Qt::LeftButton);
    EXPECT_FALSE(view->nextButton()->isEnabled());
    QTest::mouseClick(view->cancelEditButton(), Qt::LeftButton);
    EXPECT_TRUE(view->nextButton()->isEnabled());

    // While AI: Analyze reads, a message would go without what it finds, and the page must not
    // be left behind it: Send, Return in the input and Next wait.
    fake.release = CancelToken();
    fake.holding = true;
    fake.script.push_back(QStringLiteral(R"({"messages": []})"));
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(training->analyzing());
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_FALSE(view->nextButton()->isEnabled());
    training->setInput(QStringLiteral("And the blue ones?"));
    // Called directly, as the send button is disabled. The training itself must refuse: the text
    // stays in the input and no turn is started.
    training->send();
    EXPECT_EQ(training->input(), QStringLiteral("And the blue ones?"));
    EXPECT_FALSE(training->busy());
    // Turned off before the release, so that a request made afterwards is not held in its turn.
    fake.holding = false;
    fake.release.cancel();
    ASSERT_TRUE(spinUntil([&] { return !training->analyzing(); }));
    EXPECT_TRUE(view->sendButton()->isEnabled());
    EXPECT_TRUE(view->nextButton()->isEnabled());
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_EQ(model().route(), Route::schedule());
}

TEST_F(TrainingViewTest, ARefineTrainingSendsAndSavesOnlyWithoutProblemsOrAnOpenEdit)
{
    TrainingView* view
        = open(Training::Mode::refine(QUuid::createUuid()), {}, QStringLiteral("- Translate."));
    // Unlike a fresh training, one that refines offers Send at once, though no turn has been made.
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("Send"));
    EXPECT_EQ(view->saveButton()->text(), QStringLiteral("Save"));
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_TRUE(view->compileButton()->isEnabled());

    QTest::mouseClick(view->editButton(), Qt::LeftButton);
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->compileButton()->isEnabled());
    // References have two parts, or three with the project in front, so four parts make a problem
    // that the notes have to list.
    view->editor()->setText(QStringLiteral("- {{a}}.{{b}}.{{c}}.{{d}}"));
    // Emitted by hand after setText(), so that the page takes the new text for something the user
    // typed.
    emit view->editor()->textEdited(view->editor()->text());
    // Set just before Done, so that finding it false afterwards shows that Done cleared it.
    training->setUntold(true);
    QTest::mouseClick(view->doneEditButton(), Qt::LeftButton);
    EXPECT_EQ(training->instructions(), QStringLiteral("- {{a}}.{{b}}.{{c}}.{{d}}"));
    EXPECT_FALSE(training->untold());
    // The edit is closed by now, so it is the problem in the text that holds Save back.
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->referenceNotes()->problems().isEmpty());

    // Refining may save with no instructions at all, whereas Next in a fresh training waits for
    // some.
    training->setInstructions({});
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_EQ(view->instructionsNote()->text(),
        QStringLiteral("None yet. Regenerate builds them from the conversation, or Edit to write them."));

    fake.holding = true;
    training->setInput(QStringLiteral("Only the grey ones."));
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("…"));
    EXPECT_FALSE(view->compileButton()->isEnabled());
    fake.release.cancel();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    // The whole test made a single request, the one message sent: editing, Done and setting the
    // instructions asked the model nothing.
    EXPECT_EQ(fake.requests.size(), 1);
}

TEST_F(TrainingViewTest, TheModelMenuPutsAnUnofferedModelFirstAndNamesAMissingProviderWithAQuestionMark)
{
    Provider server;
    server.id = QUuid::createUuid();
    server.name = QStringLiteral("Office");
    server.api = ProviderAPI::anthropic;
    for (const char* id : { "reader-a", "reader-b" }) {
        ModelEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.enabled = true;
        server.models.append(entry);
    }
    // The provider and the default are stored before the page is opened, so the menus can be
    // filled from them.
    model().changeSettings([&](Settings& s) {
        s.providers = { server };
        s.refiningDefault = ModelRef { server.id, QStringLiteral("reader-a") };
    });

    TrainingView* view = open(Training::Mode::refine(QUuid::createUuid()));
    ASSERT_EQ(view->modelMenu()->count(), 2);
    EXPECT_EQ(view->modelMenu()->itemText(0), QStringLiteral("reader-a · Office"));
    EXPECT_EQ(view->modelMenu()->itemText(1), QStringLiteral("reader-b · Office"));
    // The training was opened without a model of its own, so the menu stands on the refining
    // default, reader-a.
    EXPECT_EQ(view->modelMenu()->currentIndex(), 0);
    EXPECT_GT(view->thinkingMenu()->count(), 0);

    // A model whose provider is not in the settings. It is still listed first, so that the current
    // choice stays visible; a question mark takes the place of the provider's name, and there is
    // nothing to offer for thinking.
    const ModelRef gone { QUuid::createUuid(), QStringLiteral("old-model") };
    EXPECT_EQ(TrainingView::refineChoices(model().settings(), gone).first(), gone);
    EXPECT_EQ(TrainingView::modelText(model().settings(), gone), QStringLiteral("old-model · ?"));
    EXPECT_TRUE(TrainingView::thinkingChoices(model().settings(), gone).isEmpty());
    EXPECT_TRUE(TrainingView::thinkingChoices(model().settings(), std::nullopt).isEmpty());

    // Picking the second model stores it as the training's choice.
    view->modelMenu()->setCurrentIndex(1);
    // QComboBox emits activated only when the user picks an item, not when the index is set in
    // code, so the signal is sent by hand after the index.
    emit view->modelMenu()->activated(1);
    EXPECT_EQ(training->ref(), (ModelRef { server.id, QStringLiteral("reader-b") }));
    EXPECT_EQ(view->modelMenu()->currentIndex(), 1);
}

TEST_F(TrainingViewTest, TheWatchingSwitchShowsOnlyWhileRefiningAStoredBehavior)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid chat
        = addBehavior(home, QStringLiteral("Team chat"), BehaviorKind::identification, true, true);
    TrainingView* view = open(Training::Mode::refine(chat));
    ASSERT_TRUE(view->watchingSwitch()->isVisibleTo(view));
    EXPECT_TRUE(view->watchingSwitch()->watching());
    QTest::mouseClick(view->watchingSwitch()->paused(), Qt::LeftButton);
    EXPECT_FALSE(model().behavior(chat)->watching);
    // Pausing also turns Act off, so watching again later does not bring acting back by itself.
    EXPECT_FALSE(model().behavior(chat)->act);
    EXPECT_FALSE(view->watchingSwitch()->watching());
    // The behavior goes while its page is open, and the switch must disappear without the page
    // being made again.
    model().removeBehavior(chat);
    EXPECT_FALSE(view->watchingSwitch()->isVisibleTo(view));

    for (const Training::Mode mode : { Training::Mode::draft(chat), Training::Mode::fresh() }) {
        // Dropped first, because open() replaces the training this page points to.
        page.reset();
        view = open(mode);
        EXPECT_FALSE(view->watchingSwitch()->isVisibleTo(view));
    }
}

TEST_F(TrainingViewTest, EscapeCancelsTheTrainingInEveryMode)
{
    for (const Training::Mode mode :
        { Training::Mode::refine(QUuid::createUuid()), Training::Mode::fresh() }) {
        TrainingView* view = open(mode);
        QTest::keyClick(view, Qt::Key_Escape);
        // The model lets go of the training, but the fixture still shares it, so the page remains
        // usable until it is reset below.
        EXPECT_EQ(model().training(), nullptr);
        EXPECT_EQ(model().route(), Route::behaviors());
        page.reset();
    }
}

TEST_F(TrainingViewTest, TheMainWindowShowsTheTrainingPageAndTheScheduleItsCount)
{
    // Made before the training exists, so the window has to pick up the page from the changes of
    // route. The page held by the fixture is a second one over the same training.
    MainView main(controller.get());
    open(Training::Mode::fresh(), {}, QStringLiteral("- one\n\n- two"));
    NewBehavior made;
    made.name = QStringLiteral("Team chat");
    // The schedule step works on the new behavior kept in the model, so it is set before that
    // route is taken.
    model().setNewBehavior(made);
    model().setRoute(Route::training());
    ASSERT_NE(main.training(), nullptr);
    EXPECT_EQ(main.page(), main.training());
    EXPECT_EQ(main.training()->training(), training.get());
    model().setRoute(Route::schedule());
    // The window gives up its training page once the route leaves it, so a pointer to it must not
    // be kept across a change of route.
    EXPECT_EQ(main.training(), nullptr);
    // The blank line between "- one" and "- two" is not counted.
    EXPECT_EQ(main.schedule()->instructionCount()->text(), QStringLiteral("2 instructions, from training"));
}

// A training driven through the page: each turn is drawn once and in order in the transcript and
// its copy, after a send, an analysis, a send, Regenerate, a failed turn and a cancelled one.
TEST_F(TrainingViewTest, TheTranscriptFollowsEveryKindOfTurnOnceAndInOrder)
{
    const Settings& settings = model().settings();
    // The test goes on to read the provider behind the refining default, so both defaults have to
    // be set.
    ASSERT_TRUE(settings.refiningDefault && settings.behaviorsDefault);
    const std::optional<Provider> server = settings.provider(settings.refiningDefault->provider);
    ASSERT_TRUE(server);
    TrainingView* view = open(Training::Mode::refine(QUuid::createUuid()), { picture(1) });
    view->show();
    Conversation* transcript = view->conversation();
    // An answer is followed by a request for a suggestion, which takes the second entry of the
    // script. Failing it gives no suggestion and, as the list at the end shows, leaves no turn
    // behind.
    const ChatFailure quiet = ChatFailure::unreachable(QStringLiteral("no suggestion"));
    // Sends one message through the page and waits until neither the training nor any listed wait
    // is left, so the suggestion is over before the next script is set. The ASSERT inside leaves
    // only this lambda; the test itself goes on.
    auto say = [&](const QString& text) {
        training->setInput(text);
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !training->isWorking() && training->waits().list().isEmpty(); }));
    };

    fake.script = { TrainingParts::answer(
                        QStringLiteral("A team chat."), QStringLiteral("Does it always look the same?")),
        quiet };
    say(QStringLiteral("Translate the grey lines."));
    fake.script = {
        QStringLiteral(
            R"({"messages": [{"name": "Ana", "language": "Spanish", "original": "Hola", "translation": "Hello"}]})")
    };
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !training->isWorking(); }));
    fake.script = { TrainingParts::answer(QStringLiteral("Understood.\n\nOnly grey.")), quiet };
    say(QStringLiteral("Only the grey ones.\n\nNot the blue."));
    // One entry is enough here: the rewritten instructions are the whole answer.
    fake.script = { QStringLiteral("- Translate the grey lines.") };
    QTest::mouseClick(view->regenerateButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !training->isWorking(); }));
    EXPECT_EQ(training->instructions(), QStringLiteral("- Translate the grey lines."));
    fake.script = { ChatFailure::unreachable(NetworkFault::refused) };
    say(QStringLiteral("Hello?"));
    // A message that failed is put back into the input, and its turn is taken out: "Hello?" is
    // missing from the list of turns at the end.
    EXPECT_EQ(training->input(), QStringLiteral("Hello?"));

    // Taken after the failure, so it includes the note about it. The input still holds "Hello?",
    // which is what the next click on Send tries again.
    const QList<TrainTurn> before = training->turns();
    fake.holding = true;
    fake.script = { TrainingParts::answer(QStringLiteral("Never shown.")) };
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(training->busy());
    ASSERT_EQ(view->waitLines()->cancelButtons().size(), 1);
    QTest::mouseClick(view->waitLines()->cancelButtons()[0], Qt::LeftButton);
    // No spinning here: the cancel has to take effect within the click, and the scripted answer
    // must never appear.
    EXPECT_FALSE(training->busy());
    EXPECT_EQ(training->turns(), before);

    struct Shown {
        Kind kind;
        QString text;
    };
    // Only kind and text are compared, so the question of the first answer is not listed; it is
    // covered by the comparison of the drawn pieces below.
    const QList<Shown> wanted { { Kind::user, QStringLiteral("Translate the grey lines.") },
        { Kind::model, QStringLiteral("A team chat.") },
        { Kind::analyze, QStringLiteral("Ana · Spanish\n  Hola → Hello") },
        { Kind::user, QStringLiteral("Only the grey ones.\n\nNot the blue.") },
        { Kind::model, QStringLiteral("Understood.\n\nOnly grey.") },
        { Kind::noteWith(false), QStringLiteral("The instructions were rewritten.") },
        { Kind::noteWith(true),
            server->name
                + QStringLiteral(" did not answer: Can't be reached: the connection was refused") } };
    const QList<TrainTurn> shown = transcript->shown();
    ASSERT_EQ(shown.size(), wanted.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].kind, wanted[i].kind) << i;
        EXPECT_EQ(shown[i].text, wanted[i].text) << i;
    }
    EXPECT_TRUE(shown.last().offersSettings);
    // Checks the document that was built up turn by turn, with changes in between, against what
    // the final list of turns should give.
    EXPECT_EQ(drawn(*transcript->document()), expected(shown));
    transcript->selectAll();
    // Copies with the keyboard, so the whole way from the key to the clipboard is covered.
    QTest::keyClick(transcript, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copiedWhole(shown));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
        QStringLiteral("Not the blue.\n\nUnderstood.\n\nOnly grey.")));

    // The failed turn's note leads to Settings, to come back to the training.
    EXPECT_TRUE(transcript->clickLink(QString::fromLatin1(Conversation::settingsLink)));
    // Besides changing the route, the link stores where the settings page has to lead back to.
    EXPECT_EQ(model().route(), Route::settings());
    EXPECT_EQ(model().settingsReturn(), Route::training());
}

// Every piece of model work waited for shows its seconds and its Cancel, and a cancel leaves the
// conversation, the input and the shot as they were before the work began.
TEST_F(TrainingViewTest, WorkInProgressShowsItsSecondsAndCancelLeavesEverythingAsItWas)
{
    TrainingView* view
        = open(Training::Mode::refine(QUuid::createUuid()), { picture(1) }, QStringLiteral("- Translate."));
    WaitLines* lines = view->waitLines();
    EXPECT_FALSE(lines->isVisibleTo(view));
    // Compiling asks through the engine.
    engine().setAsk(fake.ask(clock));
    // Nothing releases the requests in this test, so each can end only through its Cancel.
    fake.holding = true;

    struct Case {
        const char* name;
        std::function<void()> start;
        QString what;
        // What the input box holds again after the cancel.
        QString input;
    };
    // Puts the words into the training and presses Send. The same way serves an ordinary message
    // and the words that ask for a compile.
    const auto typed = [&](const QString& text) {
        training->setInput(text);
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    };
    // One entry for each kind of work, with the line to be shown while it runs. Only the two that
    // start from typed words expect something back in the input.
    const QList<Case> cases {
        { "send", [&] { typed(QStringLiteral("Only the grey ones.")); },
            QStringLiteral("Waiting for the model's answer…"), QStringLiteral("Only the grey ones.") },
        { "analyze", [&] { QTest::mouseClick(view->analyzeButton(), Qt::LeftButton); },
            QStringLiteral("Reading the snapshot…"), {} },
        { "regenerate", [&] { QTest::mouseClick(view->regenerateButton(), Qt::LeftButton); },
            QStringLiteral("Rewriting the instructions…"), {} },
        { "suggest", [&] { training->suggest(); }, QStringLiteral("Thinking of a suggestion…"), {} },
        // The compile asked for in words: the words come back as a message's do.
        { "compile typed", [&] { typed(QStringLiteral("Compile instructions")); },
            QStringLiteral("Compiling the instructions…"), QStringLiteral("Compile instructions") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cancelled message leaves its words in the input, so they are cleared before the next
        // case; "analyze", for one, expects an empty input at the end.
        training->setInput(QString());
        const QList<TrainTurn> turns = training->turns();
        const QList<Shot> shots = training->shots();
        const QString instructions = training->instructions();
        c.start();
        const QString& input = c.input;
        // The line is there as soon as the work has started, and it is the only one.
        ASSERT_EQ(lines->texts(), QStringList { c.what + QStringLiteral(" 0 s") });
        EXPECT_TRUE(lines->isVisibleTo(view));
        // Seconds are counted whole and rounded down: 999 ms still reads 0 s, 1000 ms reads 1 s,
        // and 57000 ms more make 58 s.
        clock.advanceMs(999);
        EXPECT_EQ(lines->texts(), QStringList { c.what + QStringLiteral(" 0 s") });
        clock.advanceMs(1);
        EXPECT_EQ(lines->texts(), QStringList { c.what + QStringLiteral(" 1 s") });
        clock.advanceMs(57000);
        EXPECT_EQ(lines->texts(), QStringList { c.what + QStringLiteral(" 58 s") });

        // There is one line and so one button. All that follows is checked without spinning,
        // because the page must be back as it was when the click returns.
        QTest::mouseClick(lines->cancelButtons()[0], Qt::LeftButton);
        EXPECT_TRUE(lines->texts().isEmpty());
        EXPECT_FALSE(lines->isVisibleTo(view));
        EXPECT_FALSE(training->isWorking());
        // Compared with the copies taken before the work began, so a sent message has to be taken
        // out again and a snapshot must not count as sent.
        EXPECT_EQ(training->turns(), turns);
        EXPECT_EQ(training->shots(), shots);
        EXPECT_EQ(training->instructions(), instructions);
        EXPECT_EQ(training->input(), input);
        EXPECT_EQ(view->sendButton()->text(), QStringLiteral("Send"));
        EXPECT_TRUE(view->analyzeButton()->isEnabled());
    }
    // Every held request heard its cancel.
    EXPECT_TRUE(spinUntil([&] { return fake.letGo == int(cases.size()); }));
}

TEST_F(TrainingViewTest, TheScheduleCountFollowsEveryEditOfTheInstructions)
{
    MainView main(controller.get());
    // The kind is given to the training here and to the new behavior below; the two have to agree.
    open(Training::Mode::fresh(), {}, {}, std::nullopt, BehaviorKind::identification);
    NewBehavior made;
    made.name = QStringLiteral("OK button");
    made.kind = BehaviorKind::identification;
    model().setNewBehavior(made);
    model().setRoute(Route::training());
    // An identification behavior has no languages: its last step is the schedule alone.
    ASSERT_NE(main.training(), nullptr);
    EXPECT_EQ(main.training()->findChild<Steps*>()->names().last(), QStringLiteral("Schedule"));
    EXPECT_EQ(main.training()->nextButton()->text(), QStringLiteral("Next: schedule"));
    model().setRoute(Route::schedule());
    // Belongs to the schedule page on show now. After the routes have changed, the label is
    // fetched again through the window.
    QLabel* count = main.schedule()->instructionCount();
    EXPECT_EQ(count->text(), QStringLiteral("0 instructions, from training"));
    EXPECT_EQ(main.schedule()->findChild<Steps*>()->names().last(), QStringLiteral("Schedule"));

    // Back, an edit in the instructions box, and Next again.
    model().setRoute(Route::training());
    // The window's own training page, fetched anew after the change of route; within this test the
    // name hides the fixture's page.
    TrainingView* page = main.training();
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    // setText() and the signal together stand for typing, and Done then hands the text to the
    // training.
    page->editor()->setText(QStringLiteral("- Click OK.\n- Then close it."));
    emit page->editor()->textEdited(page->editor()->text());
    QTest::mouseClick(page->doneEditButton(), Qt::LeftButton);
    model().setRoute(Route::schedule());
    EXPECT_EQ(main.schedule()->instructionCount()->text(), QStringLiteral("2 instructions, from training"));
    // A change while the step is shown shows at once.
    training->setInstructions(QStringLiteral("- Click OK."));
    // The schedule page follows the training while it is open, and a count of one takes the
    // singular.
    EXPECT_EQ(main.schedule()->instructionCount()->text(), QStringLiteral("1 instruction, from training"));
}

// ---- The Flags window ---------------------------------------------------------------------------

class FlagsWindowTest : public TrainingViewTest {
protected:
    static FlagSpec flag(const QString& name, FlagKind kind)
    {
        FlagSpec made;
        made.name = name;
        made.kind = kind;
        return made;
    }

    // Stores a behavior that publishes the given flags. Only the list of published flags is filled
    // in, everything else in the compiled form keeps its default; the specs are moved out, so the
    // change can run only once.
    QUuid publisher(const QUuid& project, const QString& name, QList<FlagSpec> specs)
    {
        const QUuid id = addBehavior(project, name, BehaviorKind::identification, true);
        model().updateBehavior(id, [&](Behavior& b) {
            Compiled compiled;
            compiled.publishes = std::move(specs);
            b.compiled = compiled;
        });
        return id;
    }

    // Returns null when no flags window is open. The view belongs to the window, so it has to be
    // fetched again after a close.
    FlagsView* flagsView() const
    {
        QWidget* window = controller->flagsWindow();
        return window ? window->findChild<FlagsView*>() : nullptr;
    }
};

TEST_F(FlagsWindowTest, WithNoPublisherItSaysSo)
{
    open(Training::Mode::fresh());
    // With nothing to list the button is hidden, so the window is opened through the controller
    // instead.
    EXPECT_FALSE(page->flagsButton()->isVisibleTo(page.get()));
    controller->showFlags(*training);
    ASSERT_NE(flagsView(), nullptr);
    EXPECT_EQ(controller->flagsWindow()->windowTitle(), QStringLiteral("Flags · Team chat"));
    EXPECT_EQ(flagsView()->emptyText(), QStringLiteral("No other behavior publishes a flag yet."));
    EXPECT_TRUE(flagsView()->rowTexts().isEmpty());
}

TEST_F(FlagsWindowTest, RowsNotUnderstoodValuesAndClearAll)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid office = addProject(QStringLiteral("Office"));
    const QUuid trained
        = publisher(home, QStringLiteral("Team chat"), { flag(QStringLiteral("own"), FlagKind::yesNo) });
    const QUuid door = publisher(home, QStringLiteral("Door"),
        { flag(QStringLiteral("open"), FlagKind::yesNo), flag(QStringLiteral("count"), FlagKind::number) });
    publisher(office, QStringLiteral("Bell"), { flag(QStringLiteral("open"), FlagKind::yesNo) });
    // Only count gets a value, so open stays without one and its row has to say unknown.
    engine().publish(door, model().behavior(door)->compiled->publishes,
        QJsonObject { { QStringLiteral("count"), 2 } }, clock.wallNow());

    TrainingView* view = open(Training::Mode::refine(trained));
    ASSERT_TRUE(view->flagsButton()->isVisibleTo(view));
    EXPECT_EQ(view->flagsButton()->text(), QStringLiteral("Flags"));
    QTest::mouseClick(view->flagsButton(), Qt::LeftButton);
    FlagsView* flags = flagsView();
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->heading(), QStringLiteral("Flags · Team chat"));
    // The trained behavior's own flag is not listed.
    const QStringList rows = flags->rowTexts();
    // Four flags are published in all; without the trained behavior's own, three rows remain,
    // those of Door first.
    ASSERT_EQ(rows.size(), 3);
    // Door is in the same project as the trained behavior, so its flag needs two parts; Bell is in
    // another one, and its name starts with the project.
    EXPECT_TRUE(rows[0].contains(QStringLiteral("{{Door}}.{{open}}"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("\nlive: unknown")));
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("\nlive: 2")));
    EXPECT_TRUE(rows[2].contains(QStringLiteral("{{Office}}.{{Bell}}.{{open}}")));

    // Blank counts as the live value; "maybe" is no yes or no, in both behaviors' "open".
    const QList<QLineEdit*> fields = flags->fields();
    QTest::keyClicks(fields[1], QStringLiteral("   "));
    EXPECT_EQ(flags->problem(), QString());
    EXPECT_EQ(view->flagsButton()->text(), QStringLiteral("Flags"));
    QTest::keyClicks(fields[0], QStringLiteral("maybe"));
    QTest::keyClicks(fields[2], QStringLiteral("maybe"));
    // Takes everything after the first line of the row, so the verdict stands in place of the live
    // value.
    EXPECT_EQ(flags->rowTexts()[0].section(u'\n', 1), QStringLiteral("not understood"));
    // The flags are named in the order of the rows and without behavior or project, which is why
    // open appears twice.
    EXPECT_EQ(flags->problem(),
        QStringLiteral("Not understood: open, open. Change it, or empty it for the live value."));
    // The button counts any text that is not blank as set by hand, even one that is not
    // understood.
    EXPECT_EQ(view->flagsButton()->text(), QStringLiteral("Flags · set by hand"));
    // Typing kept its field: the rows were not made again.
    EXPECT_EQ(flags->fields(), fields);

    // Closing and opening again during the training keeps the texts; Clear all empties them.
    controller->flagsWindow()->close();
    // The window is gone as soon as it is closed, and the view taken from it must not be used any
    // more.
    EXPECT_EQ(controller->flagsWindow(), nullptr);
    controller->showFlags(*training);
    flags = flagsView();
    // The typed texts are kept in the training, not in the window, so a new window can show them
    // again.
    EXPECT_EQ(flags->fields()[0]->text(), QStringLiteral("maybe"));
    QTest::mouseClick(flags->clearAllButton(), Qt::LeftButton);
    // Clearing has to reach the training as well as the fields, or the texts would be back at the
    // next opening.
    EXPECT_TRUE(training->asIfText().isEmpty());
    EXPECT_EQ(flags->fields()[0]->text(), QString());
    EXPECT_EQ(flags->problem(), QString());

    // The window goes with the training.
    controller->endTraining();
    EXPECT_EQ(controller->flagsWindow(), nullptr);
}

} // namespace
} // namespace tovanel::testing
