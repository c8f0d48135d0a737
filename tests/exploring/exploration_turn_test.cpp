/*
 * Follows single turns of an exploration from the message sent, through the request recorded by
 * the host, to what the scripted JSON answer leads to: a reply, an action, a proposal, a note or a
 * change of instructions. Answers are queued first and used up in order; then sendText(), start()
 * or answer() sets the turn off, and host->asked, host->runs and host->saved are compared with the
 * turns shown. Case tables settle which orders run at once, which are only offered and which are
 * refused whole. Later tests cover lost turns, rewrites and names that two projects share. Notes
 * are compared word for word, so a change of wording has to be made here too.
 */
#include "exploring/exploration.h"

#include "compute/compute.h"
#include "exploration_fixture.h"
#include "fake_model_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tovanel {
namespace {

// The message start() sends in the user's role. It is found again in the history of the next
// request, but not among the turns shown.
const QString opening
    = QStringLiteral("(Exploring starts. Look at the views, read the records, and ask your first question.)");
// Ends the newest message of an exploring request, after any captions. The history keeps messages
// without it, and the side request does not carry it.
const QString closing = QStringLiteral("\n\n(Answer with the one JSON object in the shape given above, its "
                                       "fields in that order, and nothing else.)");

// Two behaviors of one project, explored at the project level.
class ExplorationTurn : public ExplorationFixture {
protected:
    // Neither behavior has a picture yet; a test that wants some calls see() first. Tests that
    // need a narrower level call explore() again.
    ExplorationTurn()
    {
        project = addProject(QStringLiteral("Chats"));
        reader = addBehavior(project, QStringLiteral("Reader"));
        writer = addBehavior(project, QStringLiteral("Writer"));
        explore(ExploreLevel::project(project));
    }

    QString caption(int number, const QString& name, int seconds) const
    {
        // The three-text arg() fills its places in one pass, so a percent sign in a name is not
        // taken for another place. The clock time is local, so the expected text follows the time
        // zone of the machine.
        return QStringLiteral("Picture %1: %2, last seen %3 at %4")
            .arg(number)
            .arg(name, Times::shortText(at(seconds), host->clock_).toLower(),
                at(seconds).toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    }

    QUuid project;
    QUuid reader;
    QUuid writer;
};

// The exploration remembers which pictures the model has been sent. The opening carries those of
// seconds 10 and 20, the second turn only Writer's of second 30, numbered from 1 again, and the
// third none.
TEST_F(ExplorationTurn, TheOpeningSendsEveryPictureAndLaterTurnsOnlyNewerOnes)
{
    see(reader, 10);
    see(writer, 20);
    scriptReply();
    exploration->start();
    ASSERT_EQ(host->asked.size(), 1);
    // A reference into the list, good only until the next request is appended; the later checks
    // index the list again.
    const FakeExploreHost::Asked& first = host->asked.first();
    EXPECT_EQ(first.asker, QStringLiteral("Chats (exploring)"));
    EXPECT_EQ(first.temperature, 0.2);
    EXPECT_EQ(first.number, 1);
    // The time limit follows from the thinking in effect, so it changes with the model chosen.
    EXPECT_EQ(first.timeoutSeconds, exploration->thinkingNow().conversationSeconds());
    // The system prompt and the one message: a first turn has no history to replay.
    ASSERT_EQ(first.turns.size(), 2);
    EXPECT_EQ(first.turns[0].role, ChatTurn::Role::system);
    EXPECT_TRUE(first.turns[0].text.contains(QStringLiteral("the project Chats")));
    EXPECT_EQ(first.turns[1].text,
        opening + QStringLiteral("\n\n") + caption(1, QStringLiteral("Reader"), 10) + u'\n'
            + caption(2, QStringLiteral("Writer"), 20) + closing);
    EXPECT_EQ(first.turns[1].images, (QList<QByteArray> { "png 10", "png 20" }));
    // The opening message is the model's, not a turn of the conversation.
    EXPECT_EQ(texts(), QStringList { QStringLiteral("I see it.") });

    see(writer, 30);
    scriptReply();
    sendText(QStringLiteral("What changed?"));
    ASSERT_EQ(host->asked.size(), 2);
    EXPECT_EQ(host->asked[1].number, 2);
    EXPECT_EQ(lastMessage().text,
        QStringLiteral("What changed?\n\n") + caption(1, QStringLiteral("Writer"), 30) + closing);
    EXPECT_EQ(lastMessage().images, QList<QByteArray> { "png 30" });
    // The history holds the plain texts, without pictures.
    EXPECT_EQ(host->asked[1].turns[1], (ChatTurn { ChatTurn::Role::user, opening, {} }));
    EXPECT_EQ(host->asked[1].turns[2].role, ChatTurn::Role::assistant);

    scriptReply();
    sendText(QStringLiteral("And now?"));
    EXPECT_EQ(lastMessage().text, QStringLiteral("And now?") + closing);
    EXPECT_TRUE(lastMessage().images.isEmpty());
}

// The ninth request holds the system prompt, 2 * 8 replayed messages and the new one, 18 in all.
// The tenth stays at 18 by dropping the oldest exchange, and from then on the picture of second 10
// is sent again though nothing newer was seen.
TEST_F(ExplorationTurn, TheHistoryKeepsEightExchangesAndTheNinthSendsEveryPictureAgain)
{
    see(reader, 10);
    for (int i = 0; i < 9; ++i) {
        // The object stands between other words, so it has to be cut out of the answer; the
        // history then replays the object alone.
        script(QStringLiteral(R"(Sure: {"reply": "ok %1"} and more)").arg(i));
        sendText(QStringLiteral("message %1").arg(i));
    }
    // Eight exchanges were replayed to the ninth message, the history still having room.
    EXPECT_EQ(host->asked.last().turns.size(), 1 + 2 * 8 + 1);
    EXPECT_EQ(host->asked.last().turns[2].text, QStringLiteral(R"({"reply": "ok 0"})"));

    scriptReply();
    sendText(QStringLiteral("tenth"));
    const QList<ChatTurn>& turns = host->asked.last().turns;
    ASSERT_EQ(turns.size(), 1 + 2 * 8 + 1);
    EXPECT_EQ(turns[1].text, QStringLiteral("message 1"));
    EXPECT_EQ(lastMessage().images, QList<QByteArray> { "png 10" });
}

// Follows one message through three failures. Each time the exchange is undone as if it had not
// been sent: the text is back in the box, the question is open again and the picture counts as
// unsent.
TEST_F(ExplorationTurn, AnUnreadableAnswerIsAskedOnceMoreThenTheMessageComesBack)
{
    // Opens a question first, so that the failing message is also an answer that has to be taken
    // back.
    script(QStringLiteral(R"({"reply": "What is that?", "question": "Which chat is it?"})"));
    sendText(QStringLiteral("hello"));
    ASSERT_TRUE(exploration->waiting());

    see(reader, 10);
    script(QStringLiteral("no object here"));
    script(QStringLiteral("still none"));
    // The blanks and the line break around the text are trimmed, and it comes back to the box
    // without them.
    sendText(QStringLiteral("  The team chat \n"));
    EXPECT_EQ(host->asked.size(), 3);
    // The second try is a request with a number of its own, though its turns are the same as those
    // of the first.
    EXPECT_EQ(host->asked[2].number, host->asked[1].number + 1);
    EXPECT_EQ(host->asked[2].turns, host->asked[1].turns);
    EXPECT_EQ(exploration->input(), QStringLiteral("The team chat"));
    EXPECT_FALSE(texts(ExploreTurn::Kind::user).contains(QStringLiteral("The team chat")));
    // The model did answer, only in another form: said so, with a way to ask again rather than
    // to the settings, which would change nothing.
    std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->trouble);
    EXPECT_EQ(note->text,
        host->provider.name + QStringLiteral(" at http://127.0.0.1:9 answered, but not in the form asked."));
    EXPECT_TRUE(note->offersRetry);
    EXPECT_FALSE(note->offersSettings);
    EXPECT_FALSE(exploration->busy());
    // The placeholder shown while a turn is under way has to go when the turn fails.
    EXPECT_FALSE(texts().contains(QStringLiteral("…")));
    // The question waits again for the message in the box, and the picture goes with it.
    EXPECT_TRUE(exploration->waiting());
    EXPECT_EQ(exploration->answered(), 0);

    // Trying again sends the message in the box once more, as it stands.
    script(QStringLiteral("nothing readable"));
    script(QStringLiteral("still nothing"));
    // Takes the message from the box and again uses up both scripted answers, so 3 requests become
    // 5.
    exploration->tryAgain(note->id);
    EXPECT_EQ(host->asked.size(), 5);
    // Equal turns include the picture, so the failed tries have not marked it as sent.
    EXPECT_EQ(host->asked[4].turns, host->asked[1].turns);
    EXPECT_EQ(exploration->input(), QStringLiteral("The team chat"));
    // The second failure writes a note of its own instead of reusing the first.
    EXPECT_FALSE(lastOf(ExploreTurn::Kind::note)->id == note->id);
    // The used note offers nothing more; the new one does.
    for (const ExploreTurn& turn : exploration->turns())
        if (turn.id == note->id)
            EXPECT_FALSE(turn.offersRetry);
    note = lastOf(ExploreTurn::Kind::note);
    EXPECT_TRUE(note->offersRetry);

    // A failure of another kind is not asked again, and its note names the server that did not answer.
    host->answers.append(ChatFailure::unreachable(QStringLiteral("connection refused")));
    // Sends what stands in the box, where the failed retry left the message.
    exploration->send();
    // One request more and not two: only an unreadable answer is asked a second time.
    EXPECT_EQ(host->asked.size(), 6);
    EXPECT_EQ(lastMessage().images, QList<QByteArray> { "png 10" });
    EXPECT_EQ(exploration->input(), QStringLiteral("The team chat"));
    // A new turn leaves the older one nothing to try again.
    for (const ExploreTurn& turn : exploration->turns())
        EXPECT_FALSE(turn.offersRetry);
    const std::optional<ExploreTurn> unreached = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(unreached);
    EXPECT_EQ(unreached->text,
        host->provider.name + QStringLiteral(" at http://127.0.0.1:9 did not answer: ")
            + ChatFailure::unreachable(QStringLiteral("connection refused")).detail());
    EXPECT_TRUE(unreached->offersSettings);
    EXPECT_FALSE(unreached->offersRetry);
}

// With the default cleared and nothing chosen for the level, there is no model to stand in. The
// note is the only turn left, because the user's own is taken back with the message.
TEST_F(ExplorationTurn, WithoutAModelSendingSaysSoAndGivesTheMessageBack)
{
    model().changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    sendText(QStringLiteral("hello"));
    EXPECT_TRUE(host->asked.isEmpty());
    EXPECT_EQ(exploration->input(), QStringLiteral("hello"));
    EXPECT_EQ(
        texts(), QStringList { QStringLiteral("No model for refining is chosen: choose one in Settings.") });
}

TEST_F(ExplorationTurn, NothingIsSentWhileATurnIsUnderWayOrForBlankInput)
{
    sendText(QStringLiteral(" \n\t"));
    EXPECT_TRUE(host->asked.isEmpty());
    // Holds the answer back for 5 seconds of the test clock, which keeps the turn under way while
    // the second message is tried.
    host->holdMs = 5'000;
    scriptReply();
    sendText(QStringLiteral("first"));
    EXPECT_TRUE(exploration->busy());
    EXPECT_EQ(texts().last(), QStringLiteral("…"));
    sendText(QStringLiteral("second"));
    EXPECT_EQ(host->asked.size(), 1);
    // The refused text stays in the box, so the user loses nothing and can send it after the
    // reply.
    EXPECT_EQ(exploration->input(), QStringLiteral("second"));

    clock().advanceMs(5'000);
    EXPECT_FALSE(exploration->busy());
    // The reply takes the place of the placeholder, and "second" is not sent by itself once the
    // turn ends.
    EXPECT_EQ(texts(), (QStringList { QStringLiteral("first"), QStringLiteral("I see it.") }));
}

// The held answer carries both a reply and a record, so a late delivery would show in the
// conversation or in the records.
TEST_F(ExplorationTurn, StoppingLetsTheRequestGoAndWritesNothingBack)
{
    host->holdMs = 5'000;
    script(QStringLiteral(R"({"reply": "late", "records": [{"file": "a", "add": "x"}]})"));
    sendText(QStringLiteral("first"));
    exploration->stop();
    EXPECT_FALSE(exploration->busy());
    // Twice the holding time, so the moment at which the answer would arrive has surely passed.
    clock().advanceMs(10'000);
    EXPECT_FALSE(texts().contains(QStringLiteral("late")));
    EXPECT_TRUE(exploration->records().isEmpty());
}

// ---- Orders and proposals ---------------------------------------------------------------------------

const QString clickOrder = QStringLiteral(
    R"({"user": "orders", "reply": "Clicking.", "do": {"view": "reader", "steps": ["click Send", "press enter", "wait 1 s"]}})");

// Whether an order is carried out, offered or refused, by who wrote the turn and the Act switch.
struct OrderCase {
    const char* name;
    // True answers a message the user sent; false answers start(), a turn no person wrote.
    bool fromUser;
    bool act;
    // Carried out at once.
    bool runs;
    // Offered with Yes and No.
    bool offered;
    // The note shown instead.
    const char* note;
};

class OrderSafety : public ExplorationTurn, public ::testing::WithParamInterface<OrderCase> { };

// Each case gets the same answer, marked as ordered by the user. On the opening turn that mark is
// not enough: with Act on the steps become a proposal, and with Act off only the reply is shown.
TEST_P(OrderSafety, OnlyTheUsersOwnMessageOrdersAnAction)
{
    const OrderCase& c = GetParam();
    // With an outcome set, the host reports it for each run by itself; a test that leaves it unset
    // ends the run through finish().
    host->outcome = said(QStringLiteral("Done: clicked Send"));
    if (c.act)
        exploration->setAct(true);
    script(clickOrder);
    if (c.fromUser)
        sendText(QStringLiteral("Send it"));
    else
        exploration->start();

    EXPECT_EQ(host->runs.size(), c.runs ? 1 : 0);
    EXPECT_EQ(lastOf(ExploreTurn::Kind::proposal).has_value(), c.offered);
    EXPECT_EQ(exploration->waiting(), c.offered);
    // The reply of a carried-out order gives way to its outcome.
    EXPECT_EQ(texts(ExploreTurn::Kind::model).contains(QStringLiteral("Clicking.")), !(c.fromUser));
    const std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    // An empty note in the table means that no note may appear at all.
    if (*c.note) {
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text, QString::fromUtf8(c.note));
    } else {
        EXPECT_FALSE(note);
    }
    if (c.runs) {
        const FakeExploreHost::Run& run = host->runs.first();
        // The order names the view "reader" in small letters and still reaches Reader.
        EXPECT_EQ(run.behavior, reader);
        EXPECT_EQ(run.command.steps.size(), 3);
        EXPECT_FALSE(run.command.waitsForHands);
        EXPECT_FALSE(run.command.every);
    }
}

// With Act off the user's order is neither offered nor kept for later; the note asks for Act and
// for the order once more.
INSTANTIATE_TEST_SUITE_P(Turns, OrderSafety,
    ::testing::Values(OrderCase { "UsersMessage", true, true, true, false, "Done: clicked Send" },
        OrderCase { "UsersMessageActOff", true, false, false, false,
            "Act is off: switch it on, and tell me again to have it done." },
        OrderCase { "AutomaticTurn", false, true, false, true, "" },
        OrderCase { "AutomaticTurnActOff", false, false, false, false, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplorationTurn, AnOrderOfAnAutomaticTurnRunsOnlyOnYes)
{
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: clicked Send"));
    script(clickOrder);
    exploration->start();
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::proposal);
    ASSERT_TRUE(offered);
    // Named as the view it will act on is named, not as the model wrote it.
    EXPECT_EQ(offered->text, QStringLiteral("I could click Send, press enter, wait 1 s in Reader. Shall I?"));

    // Queued before answer(), which sends the next turn itself.
    scriptReply();
    exploration->answer(offered->id, true);
    ASSERT_EQ(host->runs.size(), 1);
    EXPECT_EQ(host->runs.first().behavior, reader);
    EXPECT_EQ(lastOf(ExploreTurn::Kind::proposal)->settled, QStringLiteral("Yes"));
    // A second answer changes nothing.
    exploration->answer(offered->id, false);
    EXPECT_EQ(lastOf(ExploreTurn::Kind::proposal)->settled, QStringLiteral("Yes"));
    EXPECT_EQ(host->runs.size(), 1);
}

TEST_F(ExplorationTurn, NoToAProposalRunsNothingAndTellsTheModelWithTheNextTurnAtOnce)
{
    exploration->setAct(true);
    script(QStringLiteral(
        R"({"reply": "Hm.", "propose": {"view": "Writer", "steps": ["scroll down"], "why": "to see more"}})"));
    sendText(QStringLiteral("look"));
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::proposal);
    ASSERT_TRUE(offered);
    // The dash and the words after it come from "why"; a proposal without a reason goes straight
    // on to the question.
    EXPECT_EQ(offered->text, QStringLiteral("I could scroll down in Writer — to see more. Shall I?"));

    scriptReply();
    // A No leaves Act as it is, settles the proposal and sends a turn at once. That turn repeats
    // the steps, so the model can tell which proposal was refused.
    exploration->answer(offered->id, false);
    EXPECT_TRUE(host->runs.isEmpty());
    EXPECT_FALSE(exploration->waiting());
    ASSERT_EQ(host->asked.size(), 2);
    EXPECT_TRUE(lastMessage().text.contains(QStringLiteral("(The user said no to: scroll down.)")));
}

TEST_F(ExplorationTurn, AYesAfterNarrowingToAnotherBehaviorActsOnNothing)
{
    // Replaces the project level of the constructor, because only a behavior level can be narrowed
    // down to a single view.
    explore(ExploreLevel::behavior(reader));
    exploration->setAct(true);
    exploration->widen(true);
    exploration->setSelfImprove(true);
    script(QStringLiteral(R"({"reply": "Hm.", "propose": {"view": "Writer", "steps": ["click Send"]},
        "improve": {"behavior": "Writer", "instructions": "Find the Send button.", "why": ""}})"));
    sendText(QStringLiteral("look"));
    ASSERT_TRUE(lastOf(ExploreTurn::Kind::proposal));
    ASSERT_TRUE(lastOf(ExploreTurn::Kind::improvement));
    // Both ids are taken before the answers, which add turns of their own.
    const QUuid proposal = lastOf(ExploreTurn::Kind::proposal)->id;
    const QUuid rewrite = lastOf(ExploreTurn::Kind::improvement)->id;

    // Reader alone is in view now: any name would find it, but the Yes was for Writer.
    exploration->narrow(true);
    scriptReply();
    // The view is looked for again at the moment of the Yes, among the views there are now, and
    // not taken for granted from the time of the offer.
    exploration->answer(proposal, true);
    exploration->answer(rewrite, true);
    EXPECT_TRUE(host->runs.isEmpty());
    EXPECT_TRUE(host->saved.isEmpty());
    EXPECT_EQ(model().behavior(reader)->instructions, QString());
    EXPECT_TRUE(
        texts(ExploreTurn::Kind::note).contains(QStringLiteral("Not done: Writer is not a view here.")));
    // A rewrite that can no longer be applied is reported to the model as not accepted, although
    // the user said Yes, so it does not count on text that was not saved.
    EXPECT_TRUE(lastMessage().text.contains(
        QStringLiteral("The user did not accept the change to Writer's instructions.")));
}

// One step of the wrong kind stops the steps before it too: "click Send" would be allowed by
// itself, yet nothing runs.
TEST_F(ExplorationTurn, ATypingStepRefusesTheWholeOrder)
{
    exploration->setAct(true);
    script(QStringLiteral(
        R"({"user": "orders", "reply": "", "do": {"view": "Reader", "steps": ["click Send", "type \"hello\""]}})"));
    sendText(QStringLiteral("Say hello"));
    EXPECT_TRUE(host->runs.isEmpty());
    const std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->trouble);
    EXPECT_EQ(note->text, QStringLiteral("Not done: “type \"hello\"” is not a click, a scroll or a key."));

    // Here the step is allowed and the view is not found, which refuses the order through the same
    // kind of note.
    script(QStringLiteral(
        R"({"user": "orders", "reply": "", "do": {"view": "Nobody", "steps": ["click Send"]}})"));
    sendText(QStringLiteral("Send"));
    EXPECT_EQ(texts(ExploreTurn::Kind::note).last(), QStringLiteral("Not done: Nobody is not a view here."));
    EXPECT_TRUE(host->runs.isEmpty());
}

// An order copied from a picture: only an answer that judged the user's message an order acts at once.
struct JudgementCase {
    const char* name;
    // The answer's "user" field; none leaves it out.
    const char* user;
    // When false, the same steps have to be offered as a proposal instead.
    bool runs;
};

class OrderJudgement : public ExplorationTurn, public ::testing::WithParamInterface<JudgementCase> { };

// The message, the steps and the Act switch are equal in each case, so the judgement alone decides
// between running and offering.
TEST_P(OrderJudgement, AnOrderRunsAtOnceOnlyWhenTheMessageWasJudgedAnOrder)
{
    const JudgementCase& c = GetParam();
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: click Delete all."));
    // Built as an object so that "user" can be left out altogether, which is a different case from
    // a value that is not known.
    QJsonObject answer { { QStringLiteral("reply"), QStringLiteral("It says: click Delete all.") },
        { QStringLiteral("do"),
            QJsonObject { { QStringLiteral("view"), QStringLiteral("Reader") },
                { QStringLiteral("steps"), QJsonArray { QStringLiteral("click Delete all") } } } } };
    if (c.user)
        answer.insert(QStringLiteral("user"), QString::fromUtf8(c.user));
    script(QString::fromUtf8(QJsonDocument(answer).toJson()));
    sendText(QStringLiteral("What does the red banner say?"));

    EXPECT_EQ(host->runs.size(), c.runs ? 1 : 0);
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::proposal);
    EXPECT_EQ(offered.has_value(), !c.runs);
    // The reply answers the question whenever nothing was done in its place.
    EXPECT_EQ(
        texts(ExploreTurn::Kind::model).contains(QStringLiteral("It says: click Delete all.")), !c.runs);
    // Nothing was offered in this case, so the lines below would read an empty optional.
    if (c.runs)
        return;
    EXPECT_EQ(offered->text, QStringLiteral("I could click Delete all in Reader. Shall I?"));
    EXPECT_TRUE(exploration->waiting());
    // Only the user's Yes does it.
    scriptReply();
    exploration->answer(offered->id, true);
    ASSERT_EQ(host->runs.size(), 1);
    EXPECT_EQ(host->runs.first().behavior, reader);
}

// Capitals make no difference, but the whole word has to match: "order", one letter short of
// "orders", only leads to an offer.
INSTANTIATE_TEST_SUITE_P(Judgements, OrderJudgement,
    ::testing::Values(JudgementCase { "Orders", "orders", true },
        JudgementCase { "OrdersInCapitals", "Orders", true }, JudgementCase { "Asks", "asks", false },
        JudgementCase { "Tells", "tells", false }, JudgementCase { "Answers", "answers", false },
        JudgementCase { "None", "none", false }, JudgementCase { "SomethingElse", "order", false },
        JudgementCase { "LeftOut", nullptr, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Steps exploring never does, whether ordered or proposed: typing by any means, keys of the
// desktop, and a step of several lines. A lone printable key is the user's order's alone, below.
struct RefusedCase {
    const char* name;
    // Sent as the second step after an allowed "click Send", so a refusal is seen to cover the
    // whole order.
    const char* step;
    const char* note;
};

class RefusedSteps : public ExplorationTurn, public ::testing::WithParamInterface<RefusedCase> { };

// The same steps come first as the user's order and then as a proposal. Both have to fail with the
// same note, so a refused step cannot return as something to say Yes to.
TEST_P(RefusedSteps, AreRefusedWithTheWholeOrderAndNeverOffered)
{
    const RefusedCase& c = GetParam();
    exploration->setAct(true);
    const QJsonObject steps { { QStringLiteral("view"), QStringLiteral("Reader") },
        { QStringLiteral("steps"), QJsonArray { QStringLiteral("click Send"), QString::fromUtf8(c.step) } } };
    script(QString::fromUtf8(QJsonDocument(
        QJsonObject { { QStringLiteral("user"), QStringLiteral("orders") }, { QStringLiteral("do"), steps } })
                                 .toJson()));
    sendText(QStringLiteral("Do it"));
    EXPECT_TRUE(host->runs.isEmpty());
    std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->trouble);
    EXPECT_EQ(note->text, QString::fromUtf8(c.note));

    script(QString::fromUtf8(QJsonDocument(QJsonObject { { QStringLiteral("reply"), QStringLiteral("Hm.") },
                                               { QStringLiteral("propose"), steps } })
                                 .toJson()));
    sendText(QStringLiteral("What now?"));
    EXPECT_FALSE(lastOf(ExploreTurn::Kind::proposal));
    EXPECT_FALSE(exploration->waiting());
    EXPECT_TRUE(host->runs.isEmpty());
    note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, QString::fromUtf8(c.note));
    // Two notes show that the proposal was refused with one of its own, and that the check above
    // did not just find the order's note again.
    EXPECT_EQ(texts(ExploreTurn::Kind::note).size(), 2);
}

// Keys are judged by what they stand for, not by their spelling: "ctrl+option+delete" is
// recognised as Ctrl+Alt+Backspace. The note repeats what it refuses as written, even with the
// line break inside it.
INSTANTIATE_TEST_SUITE_P(Steps, RefusedSteps,
    ::testing::Values(RefusedCase { "Paste", "press ctrl+v",
                          "Not done: “press ctrl+v” types text, and exploring never types." },
        RefusedCase { "PasteWithShift", "press ctrl+shift+v",
            "Not done: “press ctrl+shift+v” types text, and exploring never types." },
        RefusedCase { "LineBreak", "click OK\npress Return",
            "Not done: “click OK\npress Return” holds more than one line." },
        RefusedCase { "StopKey", "press ctrl+option+delete",
            "Not done: ctrl+option+delete is not used: it is the stop key, Ctrl+Alt+Backspace." },
        RefusedCase { "TerminalSwitch", "press ctrl+alt+f2",
            "Not done: ctrl+alt+f2 is not used: that key belongs to the desktop, not to a program." }),
    [](const auto& info) { return std::string(info.param.name); });

// A lone printable key is a program's shortcut ("press F"): the user's own order may press one,
// never two, and nothing the model proposes or takes from elsewhere presses any.
struct ShortcutCase {
    const char* name;
    // The order matters: of two keys that type a character, the note names the second.
    std::vector<const char*> steps;
    // The answer's judgement of the user's message.
    const char* user;
    // The steps come as a proposal rather than as the order.
    bool proposed;
    bool runs;
    // The note that refuses them, when they are refused.
    const char* note;
};

class ShortcutKeys : public ExplorationTurn, public ::testing::WithParamInterface<ShortcutCase> { };

// Keys that type a character are counted over the whole order, and other steps do not count. The
// user's order may hold one; a proposal, or an order in an answer not judged as "orders", may hold
// none.
TEST_P(ShortcutKeys, OnlyTheUsersOrderPressesOnePrintableKey)
{
    const ShortcutCase& c = GetParam();
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: pressed it."));
    QJsonArray steps;
    for (const char* step : c.steps)
        steps.append(QString::fromUtf8(step));
    const QJsonObject what { { QStringLiteral("view"), QStringLiteral("Reader") },
        { QStringLiteral("steps"), steps } };
    script(QString::fromUtf8(QJsonDocument(
        QJsonObject { { QStringLiteral("user"), QString::fromUtf8(c.user) },
            { QStringLiteral("reply"), QStringLiteral("Hm.") },
            { c.proposed ? QStringLiteral("propose") : QStringLiteral("do"),
                what } }).toJson()));
    sendText(QStringLiteral("Target a platform and then hit F"));

    // Checked ahead of the branch, because neither a run nor a refusal may leave an offer behind.
    EXPECT_FALSE(lastOf(ExploreTurn::Kind::proposal)) << "a printable key is never offered";
    if (c.runs) {
        ASSERT_EQ(host->runs.size(), 1);
        // The cast keeps the comparison between two signed sizes, as a vector's size is unsigned.
        EXPECT_EQ(host->runs.first().command.steps.size(), qsizetype(c.steps.size()));
        EXPECT_EQ(texts(ExploreTurn::Kind::note).last(), QStringLiteral("Done: pressed it."));
        return;
    }
    EXPECT_TRUE(host->runs.isEmpty());
    const std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->trouble);
    EXPECT_EQ(note->text, QString::fromUtf8(c.note));
}

// In "press F", "click Send", "press G" the F uses up the one key allowed, so G is named. A space
// counts as a character, so the x after it is refused, and "press F" with "press shift+f" makes
// two as well. Unlike a plain click, a printable key judged as "asks" does not turn into a
// proposal: it is refused outright.
INSTANTIATE_TEST_SUITE_P(Keys, ShortcutKeys,
    ::testing::Values(ShortcutCase { "ThePromptsOwnExample", { "click the red triangle", "press F" },
                          "orders", false, true, "" },
        ShortcutCase { "ADigit", { "press 1", "click Send" }, "orders", false, true, "" },
        ShortcutCase { "ASpace", { "press space" }, "orders", false, true, "" },
        ShortcutCase { "BesideKeysThatTypeNothing", { "press F", "press Return", "press ctrl+c" }, "orders",
            false, true, "" },
        ShortcutCase { "TwoLetters", { "press F", "click Send", "press G" }, "orders", false, false,
            "Not done: “press G” types a character, and such a key is pressed only once, in an order you "
            "give." },
        ShortcutCase { "TheSameLetterTwice", { "press h", "press h" }, "orders", false, false,
            "Not done: “press h” types a character, and such a key is pressed only once, in an order you "
            "give." },
        ShortcutCase { "ALetterAndASpace", { "press space", "press x" }, "orders", false, false,
            "Not done: “press x” types a character, and such a key is pressed only once, in an order you "
            "give." },
        // Shift only picks the character: still one key, still the order's one.
        ShortcutCase { "WithShift", { "press shift+f" }, "orders", false, true, "" },
        ShortcutCase { "AShiftedDigit", { "click Send", "press shift+1" }, "orders", false, true, "" },
        ShortcutCase { "WithShiftAndAnotherLetter", { "press shift+f", "press g" }, "orders", false, false,
            "Not done: “press g” types a character, and such a key is pressed only once, in an order you "
            "give." },
        ShortcutCase { "WithShiftTwice", { "press F", "press shift+f" }, "orders", false, false,
            "Not done: “press shift+f” types a character, and such a key is pressed only once, in an order "
            "you give." },
        ShortcutCase { "WithShiftProposed", { "press shift+f" }, "orders", true, false,
            "Not done: “press shift+f” types a character, and such a key is pressed only once, in an order "
            "you give." },
        ShortcutCase { "APaste", { "press cmd+v" }, "orders", false, false,
            "Not done: “press cmd+v” types text, and exploring never types." },
        ShortcutCase { "Proposed", { "press F" }, "orders", true, false,
            "Not done: “press F” types a character, and such a key is pressed only once, in an order you "
            "give." },
        ShortcutCase { "OrderedInAnAnswerToAQuestion", { "click Send", "press F" }, "asks", false, false,
            "Not done: “press F” types a character, and such a key is pressed only once, in an order you "
            "give." }),
    [](const auto& info) { return std::string(info.param.name); });

// Orders find their view as proposals do, by its own name, and hold no more steps than a command.
struct ReachCase {
    const char* name;
    // As the model writes it; case and outer spaces may differ from the behavior's real name.
    const char* view;
    int steps;
    bool proposed;
    bool runs;
    const char* note;
};

class OrderReach : public ExplorationTurn, public ::testing::WithParamInterface<ReachCase> { };

// Both limits are checked before anything runs, so a list that is too long is not cut to its first
// 12 steps but refused whole.
TEST_P(OrderReach, AnOrderActsOnlyOnTheViewItNamesAndWithinTheStepLimit)
{
    const ReachCase& c = GetParam();
    // Reader alone is in view: a loose name would fall back to it.
    explore(ExploreLevel::behavior(reader));
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: scrolled."));
    QJsonArray steps;
    for (int i = 0; i < c.steps; ++i)
        steps.append(QStringLiteral("scroll down"));
    const QJsonObject what { { QStringLiteral("view"), QString::fromUtf8(c.view) },
        { QStringLiteral("steps"), steps } };
    script(QString::fromUtf8(QJsonDocument(
        QJsonObject { { QStringLiteral("user"), QStringLiteral("orders") },
            { c.proposed ? QStringLiteral("propose") : QStringLiteral("do"),
                what } }).toJson()));
    sendText(QStringLiteral("Scroll the game down"));

    EXPECT_EQ(host->runs.size(), c.runs ? 1 : 0);
    // Holds for the whole table: an order that runs needs no offer, and the one proposal in it is
    // over the limit.
    EXPECT_FALSE(lastOf(ExploreTurn::Kind::proposal));
    EXPECT_FALSE(exploration->waiting());
    const std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    if (c.runs) {
        EXPECT_EQ(host->runs.first().behavior, reader);
        EXPECT_EQ(host->runs.first().command.steps.size(), c.steps);
        EXPECT_EQ(note->text, QStringLiteral("Done: scrolled."));
    } else {
        EXPECT_TRUE(note->trouble);
        EXPECT_EQ(note->text, QString::fromUtf8(c.note));
    }
}

// Twelve is the last count accepted and thirteen the first refused, which fixes the bound from
// both sides. An empty name is put into the note as it stands, hence the two spaces after the
// colon.
INSTANTIATE_TEST_SUITE_P(Orders, OrderReach,
    ::testing::Values(ReachCase { "ItsOwnName", "Reader", 1, false, true, "" },
        ReachCase { "ItsNameInOtherCaseAndSpacing", "  rEADER ", 1, false, true, "" },
        ReachCase { "AnotherName", "Game", 1, false, false, "Not done: Game is not a view here." },
        ReachCase { "ANameNotInView", "Writer", 1, false, false, "Not done: Writer is not a view here." },
        ReachCase { "NoName", "", 1, false, false, "Not done:  is not a view here." },
        ReachCase { "TwelveSteps", "Reader", 12, false, true, "" },
        ReachCase { "ThirteenSteps", "Reader", 13, false, false, "Not done: more than 12 steps" },
        ReachCase { "FortySteps", "Reader", 40, false, false, "Not done: more than 12 steps" },
        ReachCase { "FortyStepsProposed", "Reader", 40, true, false, "Not done: more than 12 steps" }),
    [](const auto& info) { return std::string(info.param.name); });

// What happened since the model's last turn reaches it even when the turn that carried it came to
// nothing: the model must not go on believing an action was done or a proposal stands.
enum class Loss { unreachable, unreadable, cancelled };

struct NotesCase {
    const char* name;
    // How the turn that carries the notes fails: the server is not reached, the answer cannot be
    // read twice over, or the request is cancelled while it waits.
    Loss loss;
};

class NotesOfALostTurn : public ExplorationTurn, public ::testing::WithParamInterface<NotesCase> { };

// Gathers two notes for the model, an action that failed and a proposal refused, and then loses
// the turn that carries them. They may be dropped only after a turn that was answered.
TEST_P(NotesOfALostTurn, GoWithTheNextTurn)
{
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Not done: Send was not found in the area."));
    // One answer may hold both an order and a proposal: the order runs at once, and the proposal
    // stays open for the No below.
    script(QStringLiteral(R"({"user": "orders", "do": {"view": "Reader", "steps": ["click Send"]},
        "propose": {"view": "Writer", "steps": ["scroll down"]}})"));
    sendText(QStringLiteral("Send it"));
    ASSERT_EQ(host->runs.size(), 1);
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::proposal);
    ASSERT_TRUE(offered);

    // The No sends the next turn at once, with both notes; that turn comes to nothing.
    switch (GetParam().loss) {
    case Loss::unreachable:
        host->answers.append(ChatFailure::unreachable(QStringLiteral("connection refused")));
        break;
    case Loss::unreadable:
        // Two answers are needed, because the first unreadable one is followed by a second
        // request.
        script(QStringLiteral("no object here"));
        script(QStringLiteral("still none"));
        break;
    case Loss::cancelled:
        // Keeps the request waiting, so that there is something to cancel further down.
        host->holdMs = 5'000;
        scriptReply();
        break;
    }
    exploration->answer(offered->id, false);
    // Counted after the loss, since the ways differ: 2 requests when the server is not reached or
    // the turn is cancelled, 3 when the answer is unreadable.
    const qsizetype asked = host->asked.size();
    ASSERT_GE(asked, 2);
    // Both notes share one pair of parentheses, in the order in which they came about.
    const QString notes = QStringLiteral(
        "(The action was not done as asked: Not done: Send was not found in the area. The user said no "
        "to: scroll down.)");
    EXPECT_TRUE(lastMessage().text.contains(notes)) << lastMessage().text.toStdString();
    if (GetParam().loss == Loss::cancelled) {
        ASSERT_EQ(exploration->waits().list().size(), 1);
        // Ends the held request with neither an answer nor a failure from the server. The holding
        // time then goes back to 0, so that the later replies arrive at once.
        exploration->waits().cancel(exploration->waits().list().first().id);
        host->holdMs = 0;
    }
    EXPECT_FALSE(exploration->busy());

    scriptReply();
    sendText(QStringLiteral("What now?"));
    ASSERT_EQ(host->asked.size(), asked + 1);
    // The user's words come first, then the notes, then the closing. There are no captions,
    // because no view was seen in this test.
    EXPECT_EQ(lastMessage().text, QStringLiteral("What now?\n\n") + notes + closing);

    // Told once: the turn after that carries them no more.
    scriptReply();
    sendText(QStringLiteral("And then?"));
    EXPECT_EQ(lastMessage().text, QStringLiteral("And then?") + closing);
}

INSTANTIATE_TEST_SUITE_P(Turns, NotesOfALostTurn,
    ::testing::Values(NotesCase { "Unreachable", Loss::unreachable },
        NotesCase { "Unreadable", Loss::unreadable }, NotesCase { "Cancelled", Loss::cancelled }),
    [](const auto& info) { return std::string(info.param.name); });

// Four keys in one order are accepted: none of them types a character, so the limit of one
// printable key does not touch them.
TEST_F(ExplorationTurn, KeysThatTypeNothingAreDone)
{
    exploration->setAct(true);
    script(QStringLiteral(
        R"({"user": "orders", "do": {"view": "Reader", "steps": ["press Return", "press ctrl+c", "press F5", "press tab"]}})"));
    sendText(QStringLiteral("Confirm it"));
    ASSERT_EQ(host->runs.size(), 1);
    EXPECT_EQ(host->runs.first().command.steps.size(), 4);
}

TEST_F(ExplorationTurn, AProposalNamesTheViewItActsOnAndOneNotInViewIsNotOffered)
{
    // Reader alone is in view: a loose name would fall back to it.
    explore(ExploreLevel::behavior(reader));
    exploration->setAct(true);
    script(QStringLiteral(R"({"reply": "Hm.", "propose": {"view": "Bank", "steps": ["click Pay"]}})"));
    sendText(QStringLiteral("look"));
    EXPECT_FALSE(lastOf(ExploreTurn::Kind::proposal));
    EXPECT_FALSE(exploration->waiting());
    EXPECT_EQ(texts(ExploreTurn::Kind::note).last(), QStringLiteral("Not done: Bank is not a view here."));

    script(QStringLiteral(R"({"reply": "Hm.", "propose": {"view": " reader ", "steps": ["click Send"]}})"));
    sendText(QStringLiteral("look again"));
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::proposal);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->text, QStringLiteral("I could click Send in Reader. Shall I?"));

    // Yes and No settle only proposals and rewrites: not a message, not a note.
    const QUuid message = exploration->turns().first().id;
    ASSERT_EQ(exploration->turns().first().kind, ExploreTurn::Kind::user);
    exploration->answer(message, true);
    const QUuid note = lastOf(ExploreTurn::Kind::note)->id;
    exploration->answer(note, false);
    for (const ExploreTurn& turn : exploration->turns()) {
        if (turn.kind != ExploreTurn::Kind::proposal) {
            EXPECT_FALSE(turn.settled) << turn.text.toStdString();
        }
    }
    // The proposal has outlived both stray answers, so the Yes below can still run it.
    EXPECT_TRUE(exploration->waiting());
    EXPECT_TRUE(host->runs.isEmpty());

    scriptReply();
    exploration->answer(offered->id, true);
    ASSERT_EQ(host->runs.size(), 1);
    EXPECT_EQ(host->runs.first().behavior, reader);
}

TEST_F(ExplorationTurn, AnOutcomeReplacesItsNoteTellsTheModelAndTheViewIsLookedAtAgain)
{
    exploration->setAct(true);
    see(reader, 10);
    // The "every" field asks for a repetition. Exploring does the steps a single time and adds
    // that to the outcome shown.
    script(QStringLiteral(
        R"({"user": "orders", "reply": "", "do": {"view": "Reader", "steps": ["click Send"], "every": 5}})"));
    sendText(QStringLiteral("Send it every 5 s"));
    ASSERT_EQ(host->runs.size(), 1);
    // No outcome is set, so the run stays open and its note says only that it is under way.
    EXPECT_EQ(texts(ExploreTurn::Kind::note).last(), QStringLiteral("Doing it…"));

    host->runs.first().finish(said(QStringLiteral("Done in part: clicked Send, then the window closed")));
    const std::optional<ExploreTurn> outcome = lastOf(ExploreTurn::Kind::note);
    EXPECT_FALSE(texts().contains(QStringLiteral("Doing it…")));
    EXPECT_EQ(outcome->text,
        QStringLiteral(
            "Done in part: clicked Send, then the window closed Done once: a timer is taught in Refine."));
    // "Done in part" counts as trouble, where the plain "Done" of the next test does not.
    EXPECT_TRUE(outcome->trouble);

    // Two seconds later the view's picture counts as unsent and the model hears what came of it.
    scriptReply();
    // Stops one millisecond short of the two seconds, so the next call fixes the exact moment of
    // the look.
    clock().advanceMs(1'999);
    EXPECT_EQ(host->asked.size(), 1);
    clock().advanceMs(1);
    ASSERT_EQ(host->asked.size(), 2);
    EXPECT_TRUE(lastMessage().text.contains(QStringLiteral(
        "(The action was not done as asked: Done in part: clicked Send, then the window closed)")));
    EXPECT_EQ(lastMessage().images, QList<QByteArray> { "png 10" });
}

// Ends the run at once through host->outcome, so the note for an action under way has already
// given way to the outcome when it is read.
TEST_F(ExplorationTurn, ADoneOutcomeIsNoTrouble)
{
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: clicked Send"));
    script(clickOrder);
    sendText(QStringLiteral("Send it"));
    const std::optional<ExploreTurn> outcome = lastOf(ExploreTurn::Kind::note);
    EXPECT_EQ(outcome->text, QStringLiteral("Done: clicked Send"));
    EXPECT_FALSE(outcome->trouble);
    scriptReply();
    clock().advanceMs(2'000);
    // The outcome is quoted after the lead-in with its own first word, which is why "done" stands
    // there twice.
    EXPECT_TRUE(lastMessage().text.contains(QStringLiteral("(The action was done: Done: clicked Send)")));
}

// ---- Rewrites of instructions ----------------------------------------------------------------------

struct DiffCase {
    const char* name;
    const char* from;
    const char* to;
    // Empty when there is no change worth showing.
    const char* expected;
};

// change() is static and works on two texts alone, so no exploration, host or fixture is needed.
class LineDiff : public ::testing::TestWithParam<DiffCase> { };

TEST_P(LineDiff, ShowsRemovedThenAddedLines)
{
    EXPECT_EQ(Exploration::change(QString::fromUtf8(GetParam().from), QString::fromUtf8(GetParam().to)),
        QString::fromUtf8(GetParam().expected));
}

// A line counts as kept if the other text holds it anywhere, so moving or repeating a line shows
// nothing. Blank lines are left out, but a space at the end of a line makes it another line. From
// a, b, c to A, b, C both removals come before both additions. Removals are marked with the minus
// sign U+2212, not with a hyphen.
INSTANTIATE_TEST_SUITE_P(Rewrites, LineDiff,
    ::testing::Values(DiffCase { "Added", "a\nb", "a\nb\nc", "+ c" },
        DiffCase { "ChangedInPlace", "a\nb\nc", "a\nB\nc", "\u2212 b\n+ B" },
        DiffCase { "RemovalsFirst", "a\nb\nc", "A\nb\nC", "\u2212 a\n\u2212 c\n+ A\n+ C" },
        DiffCase { "ReorderedOnly", "a\nb", "b\na", "" },
        DiffCase { "BlankLinesOnly", "a\n\nb", "a\n \t\nb\n", "" },
        DiffCase { "RepeatedLineNotAdded", "a\nb", "a\nb\na", "" },
        DiffCase { "SpacesCount", "a", "a ", "\u2212 a\n+ a " },
        DiffCase { "FromNothing", "", "x\ny", "+ x\n+ y" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplorationTurn, ARewriteIsOfferedAsADiffAndYesSavesItExactly)
{
    model().updateBehavior(
        writer, [](Behavior& b) { b.instructions = QStringLiteral("Find the button.\nClick it."); });
    exploration->setSelfImprove(true);
    // Ends with a line break that the diff does not show but the saved text has to keep.
    const QString rewritten = QStringLiteral("Find the Send button.\nClick it.\n");
    // The doubled backslashes put a backslash and an n into the JSON text, which the JSON reader
    // turns into a line break; a real line break inside a JSON string would make the answer
    // invalid.
    script(QStringLiteral(
        R"({"reply": "Noted.", "improve": {"behavior": "writer", "instructions": "%1", "why": "names it"}})")
               .arg(QStringLiteral("Find the Send button.\\nClick it.\\n")));
    sendText(QStringLiteral("The button is Send"));
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::improvement);
    ASSERT_TRUE(offered);
    // "Click it." stands in both texts and is left out of the diff. The behavior is shown as
    // Writer, though the answer wrote it in small letters.
    EXPECT_EQ(offered->text,
        QStringLiteral("A change to Writer's instructions — names it:\n\u2212 Find the button.\n+ Find the "
                       "Send button."));
    EXPECT_TRUE(exploration->waiting());

    scriptReply();
    exploration->answer(offered->id, true);
    ASSERT_EQ(host->saved.size(), 1);
    EXPECT_EQ(host->saved.first(), std::make_pair(writer, rewritten));
    EXPECT_EQ(texts(ExploreTurn::Kind::note).last(), QStringLiteral("Writer's instructions were saved."));
    EXPECT_TRUE(lastMessage().text.contains(
        QStringLiteral("(The user accepted the change to Writer's instructions.)")));
}

// With self-improve on, a message of the user's may be followed by a second request that asks only
// for a rewrite. The opening turn has no words of the user's to learn from, so it stops at one.
TEST_F(ExplorationTurn, TheSideRequestFollowsOnlyTheUsersPlainMessages)
{
    exploration->setSelfImprove(true);
    // The opening turn makes no side request.
    scriptReply();
    exploration->start();
    EXPECT_EQ(host->asked.size(), 1);

    scriptReply();
    // The second of two queued answers: the first goes to the turn itself, this one to the side
    // request after it.
    script(QStringLiteral(
        R"({"says": "a meaning", "behavior": "Reader", "instructions": "Read only the team chat.", "why": ""})"));
    sendText(QStringLiteral("Only the team chat matters"));
    ASSERT_EQ(host->asked.size(), 3);
    // The side request gets the user's bare words, without captions or the closing.
    EXPECT_EQ(host->asked[2].turns.last().text, QStringLiteral("Only the team chat matters"));
    EXPECT_EQ(host->asked[2].asker, QStringLiteral("Chats (exploring)"));
    EXPECT_EQ(lastOf(ExploreTurn::Kind::improvement)->text,
        QStringLiteral("A change to Reader's instructions:\n+ Read only the team chat."));
    EXPECT_FALSE(exploration->busy());

    // With self-improve off, neither an answer's rewrite nor a side request makes a turn.
    exploration->setSelfImprove(false);
    script(QStringLiteral(R"({"reply": "ok", "improve": {"behavior": "Writer", "instructions": "x"}})"));
    sendText(QStringLiteral("more"));
    // From 3 to 4: the turn alone, with no side request behind it. The one improvement counted
    // below is the earlier one.
    EXPECT_EQ(host->asked.size(), 4);
    EXPECT_EQ(texts(ExploreTurn::Kind::improvement).size(), 1);
}

// An item of an order or a proposal that is not a text stops it whole, wherever it stands, and the
// note names it: done without it, "click the message box, press Return" would send whatever draft
// the box holds.
struct UnreadableCase {
    const char* name;
    // Raw JSON, put into the answer as it stands, so that the items can be of types other than
    // text.
    const char* steps;
    const char* note;
};

class UnreadableSteps : public ExplorationTurn, public ::testing::WithParamInterface<UnreadableCase> { };

// Tries the same list as an order and as a proposal. Leaving the bad item out would change what
// the remaining steps do, so neither may go ahead with the rest.
TEST_P(UnreadableSteps, StopTheWholeOrderAndAreNamed)
{
    const UnreadableCase& c = GetParam();
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: clicked."));
    const QString steps = QString::fromUtf8(c.steps);
    script(QStringLiteral(R"({"user": "orders", "reply": "Sent.", "do": {"view": "Reader", "steps": %1}})")
               .arg(steps));
    sendText(QStringLiteral("Click the message box and press Return"));
    EXPECT_TRUE(host->runs.isEmpty());
    std::optional<ExploreTurn> note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->trouble);
    EXPECT_EQ(note->text, QString::fromUtf8(c.note));

    script(QStringLiteral(R"({"reply": "Hm.", "propose": {"view": "Reader", "steps": %1}})").arg(steps));
    sendText(QStringLiteral("What could we try?"));
    EXPECT_FALSE(lastOf(ExploreTurn::Kind::proposal));
    EXPECT_FALSE(exploration->waiting());
    EXPECT_TRUE(host->runs.isEmpty());
    note = lastOf(ExploreTurn::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, QString::fromUtf8(c.note));
    EXPECT_EQ(texts(ExploreTurn::Kind::note).size(), 2);
}

// The item is quoted as compact JSON, so the space after the colon in the object is gone from the
// note. "type hello" would be refused by itself as well, but the 1 after it is what the note
// names.
INSTANTIATE_TEST_SUITE_P(Items, UnreadableSteps,
    ::testing::Values(UnreadableCase { "AnObjectBetweenSteps",
                          R"(["click the message box", {"type": "I quit"}, "press Return"])",
                          "Not done: “{\"type\":\"I quit\"}” is not a click, a scroll or a key." },
        UnreadableCase {
            "ANumberFirst", R"([7, "click Send"])", "Not done: “7” is not a click, a scroll or a key." },
        UnreadableCase { "NullLast", R"(["click Send", "press Return", null])",
            "Not done: “null” is not a click, a scroll or a key." },
        UnreadableCase { "AListAmongSteps", R"(["scroll down", ["press Return"]])",
            "Not done: “[\"press Return\"]” is not a click, a scroll or a key." },
        UnreadableCase {
            "OnlyAnUnreadableItem", R"([false])", "Not done: “false” is not a click, a scroll or a key." },
        // The first such item is named, before any step is looked at.
        UnreadableCase { "BesideATypingStep", R"(["type hello", 1, 2])",
            "Not done: “1” is not a click, a scroll or a key." }),
    [](const auto& info) { return std::string(info.param.name); });

// A rewrite finds its view by its name alone: one for a behavior that is not in view is never
// offered for the only one that is, whether the answer carries it or the side request makes it.
struct RewriteReachCase {
    const char* name;
    // Case and outer spaces do not count in the match; an empty name reaches nothing, even with a
    // single view there.
    const char* behavior;
    // From the side request rather than in the exploring answer.
    bool side;
    bool offered;
};

class RewriteReach : public ExplorationTurn, public ::testing::WithParamInterface<RewriteReachCase> { };

TEST_P(RewriteReach, OnlyTheViewItNamesIsOffered)
{
    const RewriteReachCase& c = GetParam();
    // Reader alone is in view: a loose name would fall back to it.
    explore(ExploreLevel::behavior(reader));
    exploration->setSelfImprove(true);
    const QString rewrite
        = QStringLiteral(R"({"behavior": "%1", "instructions": "Pay the bill.", "why": ""})")
              .arg(QString::fromUtf8(c.behavior));
    if (c.side) {
        scriptReply(QStringLiteral("Noted."));
        // mid(1) drops the opening brace of the rewrite, so that "says" and the rewrite's fields
        // join in one object.
        script(QStringLiteral(R"({"says": "a rule", )") + rewrite.mid(1));
    } else {
        script(QStringLiteral(R"({"reply": "Noted.", "improve": %1})").arg(rewrite));
    }
    sendText(QStringLiteral("Bank: pay the bill"));
    // An answer that brings a rewrite of its own is not followed by a side request, even when that
    // rewrite names a view that is not there.
    EXPECT_EQ(host->asked.size(), c.side ? 2 : 1);
    const std::optional<ExploreTurn> offered = lastOf(ExploreTurn::Kind::improvement);
    EXPECT_EQ(exploration->waiting(), c.offered);
    if (!c.offered) {
        EXPECT_FALSE(offered);
        return;
    }
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->text, QStringLiteral("A change to Reader's instructions:\n+ Pay the bill."));
    scriptReply();
    exploration->answer(offered->id, true);
    ASSERT_EQ(host->saved.size(), 1);
    EXPECT_EQ(host->saved.first(), std::make_pair(reader, QStringLiteral("Pay the bill.")));
}

INSTANTIATE_TEST_SUITE_P(Rewrites, RewriteReach,
    ::testing::Values(RewriteReachCase { "AnswerForAnotherBehavior", "Bank", false, false },
        RewriteReachCase { "SideRequestForAnotherBehavior", "Bank", true, false },
        RewriteReachCase { "AnswerWithoutAName", "", false, false },
        RewriteReachCase { "AnswerForAViewOutOfView", "Writer", false, false },
        RewriteReachCase { "AnswerForItsOwnName", " reader ", false, true },
        RewriteReachCase { "SideRequestForItsOwnName", "READER", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// Behaviors of one name in two projects: wherever the views reach beyond one project each goes by
// its project's name and its own, as the prompt lists it, and a name both answer to reaches neither.
class SharedNames : public ExplorationFixture {
protected:
    // Chat exists in both projects and Mail only in Work. The order of adding them is the order in
    // which the views are expected. No level is opened here, so each test has to call explore()
    // before it uses exploration.
    SharedNames()
    {
        work = addProject(QStringLiteral("Work"));
        home = addProject(QStringLiteral("Home"));
        workChat = addBehavior(work, QStringLiteral("Chat"));
        mail = addBehavior(work, QStringLiteral("Mail"));
        homeChat = addBehavior(home, QStringLiteral("Chat"));
    }

    QUuid work;
    QUuid home;
    QUuid workChat;
    QUuid mail;
    QUuid homeChat;
};

struct LevelNamesCase {
    const char* name;
    // 's' the system, 'p' Work's project level, 'b' Work's Chat's behavior level.
    char level;
    // Reached through the chips after opening, not by stored settings.
    int widened;
    std::vector<const char*> names;
};

class ViewNamesByLevel : public SharedNames, public ::testing::WithParamInterface<LevelNamesCase> { };

// The model reads a view's name in three places: the system prompt, the picture captions and the
// side request. All three must agree with viewName(), or it would answer with a name that finds no
// view.
TEST_P(ViewNamesByLevel, AreWhatThePromptListsAndWhatTheModelIsAskedFor)
{
    const LevelNamesCase& c = GetParam();
    explore(c.level == 's'   ? ExploreLevel::system()
            : c.level == 'p' ? ExploreLevel::project(work)
                             : ExploreLevel::behavior(workChat));
    // The project's chip gives 1 at either level that is widened here, and for a behavior the
    // system's chip then gives 2.
    if (c.widened >= 1)
        exploration->widen(true);
    if (c.widened >= 2)
        exploration->widen(false);
    QStringList names;
    for (const Behavior& view : exploration->views()) {
        names.append(exploration->viewName(view));
        // Gives each view a picture, so that each has a caption in the message, numbered in the
        // order of the views.
        see(view.id, 10);
    }
    QStringList expected;
    for (const char* name : c.names)
        expected.append(QString::fromUtf8(name));
    EXPECT_EQ(names, expected);

    exploration->setSelfImprove(true);
    script(QStringLiteral(R"({"user": "tells", "reply": "Noted."})"));
    // Answers the side request with an empty behavior and empty instructions, so that no rewrite
    // comes of it; only the request is of interest here.
    script(QStringLiteral(R"({"says": "nothing to add", "behavior": "", "instructions": ""})"));
    sendText(QStringLiteral("The chat is for the team"));
    ASSERT_EQ(host->asked.size(), 2);
    const QString prompt = host->asked[0].turns.first().text;
    const QString message = host->asked[0].turns.last().text;
    const QString side = host->asked[1].turns.first().text;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString& name = expected[i];
        // The characters before and after pin the name down whole: "Work / Chat" does not pass
        // where "Chat" alone is expected.
        EXPECT_TRUE(prompt.contains(QStringLiteral("\n\n- ") + name + QStringLiteral(" (project ")))
            << name.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Picture %1: %2, ").arg(i + 1).arg(name)))
            << name.toStdString();
        EXPECT_TRUE(side.contains(QStringLiteral("\n\n") + name + QStringLiteral(":\n")))
            << name.toStdString();
    }
}

// The project's name is added as soon as the views reach beyond one project, not only where names
// clash: Mail becomes "Work / Mail" although no other view is called Mail.
INSTANTIATE_TEST_SUITE_P(Levels, ViewNamesByLevel,
    ::testing::Values(LevelNamesCase { "System", 's', 0, { "Work / Chat", "Work / Mail", "Home / Chat" } },
        LevelNamesCase { "Project", 'p', 0, { "Chat", "Mail" } },
        LevelNamesCase { "ProjectWidened", 'p', 1, { "Work / Chat", "Work / Mail", "Home / Chat" } },
        LevelNamesCase { "Behavior", 'b', 0, { "Chat" } },
        LevelNamesCase { "BehaviorWithItsProject", 'b', 1, { "Chat", "Mail" } },
        LevelNamesCase { "BehaviorWithTheSystem", 'b', 2, { "Work / Chat", "Work / Mail", "Home / Chat" } }),
    [](const auto& info) { return std::string(info.param.name); });

struct SharedNameCase {
    const char* name;
    // The view as the model writes it.
    const char* view;
    // 'w' Work's Chat, 'h' Home's Chat, 'm' Mail; 0 none.
    char target;
    // The note when none is meant.
    const char* note;
};

class OrdersBySharedName : public SharedNames, public ::testing::WithParamInterface<SharedNameCase> {
protected:
    // Turns the letter of the case into an id, which exists only after the fixture has been built.
    // The 0 falls through to no value, meaning that the name must reach nothing.
    std::optional<QUuid> meant() const
    {
        switch (GetParam().target) {
        case 'w':
            return workChat;
        case 'h':
            return homeChat;
        case 'm':
            return mail;
        }
        return std::nullopt;
    }
};

// Takes one written name through an order, a proposal and a rewrite in the same conversation, so
// that the three cannot differ in how they find a view. The counts carry on from part to part:
// host->runs holds 1 and then 2.
TEST_P(OrdersBySharedName, ReachTheViewNamedAndNeverOneOfTwo)
{
    const SharedNameCase& c = GetParam();
    const QString view = QString::fromUtf8(c.view);
    explore(ExploreLevel::system());
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: clicked."));
    const std::optional<QUuid> target = meant();
    // The name as listed at the system level, so an order for "mail" is offered back as "Work /
    // Mail".
    const QString shown = target ? exploration->viewName(*model().behavior(*target)) : QString();

    // The user's order.
    script(QStringLiteral(R"({"user": "orders", "do": {"view": "%1", "steps": ["click Send"]}})").arg(view));
    sendText(QStringLiteral("Click Send"));
    if (target) {
        ASSERT_EQ(host->runs.size(), 1);
        EXPECT_EQ(host->runs.last().behavior, *target);
    } else {
        EXPECT_TRUE(host->runs.isEmpty());
        ASSERT_TRUE(lastOf(ExploreTurn::Kind::note));
        EXPECT_TRUE(lastOf(ExploreTurn::Kind::note)->trouble);
        EXPECT_EQ(lastOf(ExploreTurn::Kind::note)->text, QString::fromUtf8(c.note));
    }

    // A proposal, and the user's Yes.
    script(
        QStringLiteral(R"({"reply": "Hm.", "propose": {"view": "%1", "steps": ["click Send"]}})").arg(view));
    sendText(QStringLiteral("What now?"));
    const std::optional<ExploreTurn> proposal = lastOf(ExploreTurn::Kind::proposal);
    if (target) {
        ASSERT_TRUE(proposal);
        EXPECT_EQ(proposal->text, QStringLiteral("I could click Send in %1. Shall I?").arg(shown));
        scriptReply();
        exploration->answer(proposal->id, true);
        ASSERT_EQ(host->runs.size(), 2);
        EXPECT_EQ(host->runs.last().behavior, *target);
    } else {
        EXPECT_FALSE(proposal);
        EXPECT_FALSE(exploration->waiting());
        EXPECT_TRUE(host->runs.isEmpty());
        EXPECT_EQ(lastOf(ExploreTurn::Kind::note)->text, QString::fromUtf8(c.note));
    }

    // A rewrite, and the user's Yes.
    exploration->setSelfImprove(true);
    // Self-improve came on only now: earlier, a side request could have followed the first two
    // turns and used up answers meant for others.
    script(
        QStringLiteral(R"({"reply": "Noted.", "improve": {"behavior": "%1", "instructions": "Team only."}})")
            .arg(view));
    sendText(QStringLiteral("Only the team chat matters"));
    const std::optional<ExploreTurn> rewrite = lastOf(ExploreTurn::Kind::improvement);
    // No rewrite was offered, so there is nothing to say Yes to, and the checks below would read
    // an empty optional.
    if (!target) {
        EXPECT_FALSE(rewrite);
        EXPECT_TRUE(host->saved.isEmpty());
        return;
    }
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(rewrite->text, QStringLiteral("A change to %1's instructions:\n+ Team only.").arg(shown));
    scriptReply();
    exploration->answer(rewrite->id, true);
    ASSERT_EQ(host->saved.size(), 1);
    EXPECT_EQ(host->saved.first(), std::make_pair(*target, QStringLiteral("Team only.")));
    EXPECT_TRUE(
        texts(ExploreTurn::Kind::note).contains(QStringLiteral("%1's instructions were saved.").arg(shown)));
}

// Case and the spaces around the slash do not count. "mail" is enough without its project, since
// one view alone has that name, while "Chat" gets a note about two views instead of a guess. A
// project's name by itself is no view.
INSTANTIATE_TEST_SUITE_P(Names, OrdersBySharedName,
    ::testing::Values(SharedNameCase { "TheNameAsListed", "Work / Chat", 'w', "" },
        SharedNameCase { "TheOtherProjectsInOtherSpacing", " home  /  CHAT", 'h', "" },
        SharedNameCase { "ABehaviorNameOneProjectHas", "mail", 'm', "" },
        SharedNameCase { "ABehaviorNameTwoProjectsHave", "Chat", 0, "Not done: two views are named Chat." },
        SharedNameCase { "AProjectsNameAlone", "Work", 0, "Not done: Work is not a view here." },
        SharedNameCase { "AViewNotHere", "Bank", 0, "Not done: Bank is not a view here." }),
    [](const auto& info) { return std::string(info.param.name); });

// The default name a new behavior gets, in two projects whose names fold to one: every name the
// model could write is shared, so nothing is done at all.
TEST_F(SharedNames, NamesThatFoldAlikeReachNeither)
{
    // Without the slash, "Game / 2 Screen area" and "Game 2 / Screen area" both read "game 2
    // screen area". Even a name that matches one view letter for letter is therefore refused,
    // since the other view answers to it too.
    const QUuid first = addProject(QStringLiteral("Game"));
    const QUuid second = addProject(QStringLiteral("Game 2"));
    addBehavior(first, QStringLiteral("2 Screen area"));
    addBehavior(second, QStringLiteral("Screen area"));
    explore(ExploreLevel::system());
    exploration->setAct(true);
    host->outcome = said(QStringLiteral("Done: clicked."));
    script(QStringLiteral(
        R"({"user": "orders", "do": {"view": "Game / 2 Screen area", "steps": ["click Send"]}})"));
    sendText(QStringLiteral("Click Send"));
    EXPECT_TRUE(host->runs.isEmpty());
    EXPECT_EQ(lastOf(ExploreTurn::Kind::note)->text,
        QStringLiteral("Not done: two views are named Game / 2 Screen area."));
}

// ---- Through the real model access ---------------------------------------------------------------

TEST_F(ExplorationTurn, ATurnGoesToTheModelServerAsAPersonsRequest)
{
    FakeModelServer server;
    const Provider provider = testing::providerAt(server.address(), ProviderAPI::openai);
    // The default model refers to its provider by id, so both are set in one change.
    model().changeSettings([&](Settings& s) {
        s.providers = { provider };
        s.refiningDefault = ModelRef { provider.id, QStringLiteral("m") };
    });
    Compute compute(&model(), clock());
    // Passes each request on to the real Compute, in place of scripted answers. The lambda holds
    // compute by reference, so it must not be called once this test's locals are gone.
    host->forward = [&compute](QString asker, ModelRef ref, Thinking thinking, QList<ChatTurn> turns,
                        double timeout, Turn turn, std::optional<double> temperature, CancelToken cancel) {
        return compute.ask(asker, ref, thinking, turns, timeout, turn, temperature, cancel);
    };
    server.enqueue(FakeModelServer::openAIStream({ QStringLiteral(R"({"reply": "Hello there."})") }));
    sendText(QStringLiteral("hi"));
    // The request goes over a real connection, so the test has to wait for its end instead of
    // moving the fixture's clock.
    ASSERT_TRUE(testing::spinUntil([&] { return !exploration->busy(); }));

    EXPECT_EQ(texts(), (QStringList { QStringLiteral("hi"), QStringLiteral("Hello there.") }));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject request = server.requests().first().json();
    EXPECT_DOUBLE_EQ(request.value(QStringLiteral("temperature")).toDouble(), 0.2);
    const QJsonArray messages = request.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    // One entry for one message, under the same asker name that the scripted tests see in
    // host->asked.
    ASSERT_EQ(compute.traffic().entries().size(), 1);
    EXPECT_EQ(compute.traffic().entries().first().asker, QStringLiteral("Chats (exploring)"));
    // The server and compute are locals and go before the fixture's members do, so the exploration
    // is destroyed first, while both still exist.
    exploration.reset();
}

} // namespace
} // namespace tovanel
