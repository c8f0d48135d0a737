/*
 * Runs whole exchanges between a person and a refining model whose answers are scripted. A test
 * puts answers or failures into fake.script, sends a message, and then checks both sides: what
 * went out in fake.requests, and what the training shows in its turns, input, instructions and
 * notes. Requests end through the event loop, so after send() or open() a test spins until busy()
 * is false before it looks at the result. With fake.holding set, a request waits until
 * fake.release is cancelled, which makes the state in between visible.
 */
#include "training_fixture.h"

#include "training/conversation_answer.h"

namespace tovanel::testing {
namespace {

using Mode = Training::Mode;
using Kind = TrainTurn::Kind;

// Put at the end of the newest user message on its way out. It is not kept in the turns, and older
// messages are replayed without it.
const QString reminder = QStringLiteral("\n\n(Answer with the one JSON object in the shape given above, its "
                                        "fields in that order, and nothing else.)");

class ConversationTest : public TrainingParts {
protected:
    // Reduces a conversation to its sequence of kinds, so that one comparison catches missing,
    // extra and misplaced turns.
    static QList<Kind> kinds(const Training& training)
    {
        QList<Kind> out;
        for (const TrainTurn& turn : training.turns())
            out.append(turn.kind);
        return out;
    }
};

TEST_F(ConversationTest, theOpeningGoesWithTheFirstShotAndIgnoresAllButTheReply)
{
    const auto training = make(Mode::fresh(), BehaviorKind::translation, {}, { shot('a') });
    // The extra fields ask for a rewrite and claim to be finishing. In an opening they must have
    // no effect, so the instructions are expected to stay empty below.
    fake.script.push_back(answer(QStringLiteral("A chat."), QStringLiteral("Who writes in grey?"),
        QStringLiteral("\"requests\": true, \"instructions\": \"- x\", \"finishing\": true")));
    // Set before open(), so that the request is still waiting when the busy state is checked.
    fake.holding = true;
    training->open();
    EXPECT_TRUE(training->busy());
    EXPECT_TRUE(training->turns().last().working);
    // Cancelling the hold lets the answer through. It does not cancel the request.
    fake.release.cancel();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));

    ASSERT_EQ(fake.requests.size(), 1);
    const QList<ChatTurn>& turns = fake.requests[0].turns;
    // The system text and the opening message. The person has not said anything yet.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].role, ChatTurn::Role::system);
    EXPECT_EQ(turns[1].images, QList<QByteArray> { training->shots()[0].png });
    EXPECT_TRUE(turns[1].text.startsWith(QStringLiteral("Here is the first snapshot of the area.")));
    EXPECT_TRUE(turns[1].text.endsWith(reminder));
    EXPECT_TRUE(training->shots()[0].sentHere);

    EXPECT_TRUE(training->openingArrived());
    // The opening message stays in the conversation as a hidden turn, so the model's turn is at
    // index 1.
    EXPECT_EQ(kinds(*training), (QList<Kind> { Kind::hidden, Kind::model }));
    EXPECT_EQ(training->turns()[1].question, QStringLiteral("Who writes in grey?"));
    // The question is remembered, which is what later questions are checked against for repeats.
    EXPECT_EQ(training->asked(), QStringList { QStringLiteral("Who writes in grey?") });
    EXPECT_EQ(training->instructions(), QString());
    EXPECT_FALSE(training->untold());
    EXPECT_EQ(training->suggestions, 1);
}

TEST_F(ConversationTest, sendingBeforeTheOpeningArrivedAsksForTheOpeningAgain)
{
    const auto training = make(Mode::fresh(), BehaviorKind::translation, {}, { shot('a') });
    // The first opening fails, which leaves the training without the answer it needs before a
    // message can go.
    fake.script.push_back(ChatFailure::timedOut());
    training->open();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    // A failed opening leaves its hidden turn in place, followed by a note marked as a problem.
    EXPECT_EQ(kinds(*training), (QList<Kind> { Kind::hidden, Kind::noteWith(true) }));
    // The note names the server that did not answer, and offers its settings.
    const std::optional<Provider> server = model.settings().provider(training->ref()->provider);
    ASSERT_TRUE(server);
    // The built-in server's name is its address: it is named once.
    EXPECT_EQ(training->turns().last().text,
        server->name + QStringLiteral(" did not answer: No answer before the time limit"));
    EXPECT_TRUE(training->turns().last().offersSettings);

    fake.script.push_back(answer(QStringLiteral("A chat.")));
    training->setInput(QStringLiteral("hello"));
    training->send();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    EXPECT_EQ(fake.requests.size(), 2);
    // Again only the system text and the opening message: the failed try and its note are not sent
    // along.
    EXPECT_EQ(fake.requests[1].turns.size(), 2);
    // send() spent itself on the opening, so the typed text stays in the input for the person to
    // send next.
    EXPECT_EQ(training->input(), QStringLiteral("hello"));
    // The hidden turn of the failed try is gone and a new one follows the note. Keeping both would
    // show two openings.
    EXPECT_EQ(kinds(*training), (QList<Kind> { Kind::noteWith(true), Kind::hidden, Kind::model }));
    EXPECT_TRUE(training->said().isEmpty());
}

TEST_F(ConversationTest, eachShotGoesOnceAndIsReplayedWithItsMessage)
{
    // A refine conversation takes a message right away, without an opening. The random id is
    // enough here, as the test needs no stored behavior.
    const auto training
        = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation, {}, { shot('a') });
    fake.script = { answer(QStringLiteral("one")),
        answer(QStringLiteral("two"), QStringLiteral("Which tab?")), answer(QStringLiteral("three")) };
    say(*training, QStringLiteral("first"));
    say(*training, QStringLiteral("second"));
    say(*training, QStringLiteral("third"));
    ASSERT_EQ(fake.requests.size(), 3);

    const QList<ChatTurn>& last = fake.requests[2].turns;
    // The system text, then "first", "one", "second", "two" and "third".
    ASSERT_EQ(last.size(), 6);
    EXPECT_EQ(last[1].text, QStringLiteral("first"));
    // The picture stays with the message it first went with, so the model sees it in the same
    // place on each replay.
    EXPECT_EQ(last[1].images.size(), 1);
    EXPECT_EQ(last[2].role, ChatTurn::Role::assistant);
    // The model's earlier turn is replayed as the raw JSON it gave, not as the reply alone.
    EXPECT_EQ(last[2].text, answer(QStringLiteral("one")));
    EXPECT_EQ(last[3].text, QStringLiteral("second"));
    // The shot was marked as sent with the first message, so the second one does not carry it
    // again.
    EXPECT_TRUE(last[3].images.isEmpty());
    EXPECT_EQ(last[5].text, QStringLiteral("third") + reminder);
}

TEST_F(ConversationTest, anUnreadableAnswerIsAskedOnceMoreThenTheMessageComesBack)
{
    const auto training
        = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation, {}, { shot('a') });
    // The first text has no braces and the second has no closing one, so neither can be read as an
    // answer.
    fake.script = { QStringLiteral("I think it is a chat."), QStringLiteral("{\"reply\": ") };
    say(*training, QStringLiteral("look"));
    ASSERT_EQ(fake.requests.size(), 2);
    // The second try sends the same turns: the unreadable text is not shown to the model.
    EXPECT_EQ(fake.requests[0].turns, fake.requests[1].turns);
    // The user's turn is taken out again and its text goes back to the input, which leaves just
    // the note.
    EXPECT_EQ(training->turns().size(), 1);
    EXPECT_EQ(training->turns()[0].kind, Kind::noteWith(true));
    // The server answered, only not in the form asked: it is named, and asking once more is offered
    // instead of its settings.
    const std::optional<Provider> server = model.settings().provider(training->ref()->provider);
    ASSERT_TRUE(server);
    EXPECT_EQ(
        training->turns()[0].text, server->name + QStringLiteral(" answered, but not in the form asked."));
    EXPECT_TRUE(training->turns()[0].offersRetry);
    EXPECT_FALSE(training->turns()[0].offersSettings);
    EXPECT_EQ(training->input(), QStringLiteral("look"));
    EXPECT_TRUE(training->said().isEmpty());
    // The mark is undone as well. Otherwise the next try would go without the picture.
    EXPECT_FALSE(training->shots()[0].sentHere);
}

TEST_F(ConversationTest, aCancelledOpeningLeavesTheTrainingAsBeforeAndIsAskedAgain)
{
    const auto training = make(Mode::fresh(), BehaviorKind::translation, {}, { shot('a') });
    fake.holding = true;
    fake.script.push_back(answer(QStringLiteral("A chat.")));
    training->open();
    ASSERT_TRUE(training->busy());
    // A running request is listed as one wait, and its id is the handle for cancelling it.
    ASSERT_EQ(training->waits().list().size(), 1);
    EXPECT_EQ(training->waits().list()[0].what, QStringLiteral("Reading the first snapshot…"));

    training->waits().cancel(training->waits().list()[0].id);
    // No spinning here: the training is free as soon as cancel() returns.
    EXPECT_FALSE(training->busy());
    EXPECT_TRUE(training->turns().isEmpty());
    EXPECT_FALSE(training->shots()[0].sentHere);
    EXPECT_TRUE(training->waits().list().isEmpty());
    // The request itself ends later, through the event loop, so this does have to be waited for.
    ASSERT_TRUE(spinUntil([&] { return fake.letGo == 1; }));
    // A second cancel of the piece that ended does nothing.
    training->waits().cancel(QUuid::createUuid());

    fake.holding = false;
    // The input is empty, yet this sends, because the opening is still owed. No new answer is
    // scripted: the one pushed above serves this second request.
    training->send();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    EXPECT_TRUE(training->openingArrived());
    EXPECT_EQ(kinds(*training), (QList<Kind> { Kind::hidden, Kind::model }));
    EXPECT_TRUE(training->waits().list().isEmpty());
}

TEST_F(ConversationTest, otherFailuresAreNotAskedAgain)
{
    const auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation);
    // One entry is enough, as a refusal by the server ends the turn at once, unlike an unreadable
    // answer, which is asked for again.
    fake.script = { ChatFailure::refused(500, QStringLiteral("boom")) };
    say(*training, QStringLiteral("look"));
    EXPECT_EQ(fake.requests.size(), 1);
    const std::optional<Provider> server = model.settings().provider(training->ref()->provider);
    ASSERT_TRUE(server);
    // The server did answer, with a refusal.
    EXPECT_EQ(
        training->turns().last().text, server->name + QStringLiteral(" refused the request: HTTP 500: boom"));

    // A server that is no longer among the settings is not named.
    model.changeSettings([](Settings& settings) { settings.providers.clear(); });
    fake.script = { ChatFailure::refused(500, QStringLiteral("boom")) };
    say(*training, QStringLiteral("look"));
    // With the provider gone there is no name to look up, so the note falls back to wording that
    // speaks of the model.
    EXPECT_EQ(training->turns().last().text, QStringLiteral("The model did not answer: HTTP 500: boom"));
    EXPECT_TRUE(training->turns().last().offersSettings);
}

// What a failed turn offers follows what failed: a model that declined is told as such, with no way
// to Settings, which would not change it; a refused key keeps the way to Settings.
TEST_F(ConversationTest, aDeclineOffersNothingAndARefusalOffersSettings)
{
    const auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation);
    // refusal() is the model declining to answer, while refused() further down is the server
    // turning the request away with an HTTP status. The two lead to different notes and different
    // offers.
    fake.script = { ChatFailure::refusal(QStringLiteral("not allowed")) };
    say(*training, QStringLiteral("look"));
    EXPECT_EQ(training->turns().last().text, QStringLiteral("The model declined: not allowed"));
    EXPECT_FALSE(training->turns().last().offersSettings);
    EXPECT_FALSE(training->turns().last().offersRetry);

    fake.script = { ChatFailure::refused(401, QStringLiteral("Invalid API key")) };
    say(*training, QStringLiteral("look"));
    // The note begins with the server's name, so only its end is compared.
    EXPECT_TRUE(training->turns().last().text.endsWith(
        QStringLiteral(" refused the request: HTTP 401: Invalid API key")));
    EXPECT_FALSE(training->turns().last().text.contains(QStringLiteral("did not answer")));
    EXPECT_TRUE(training->turns().last().offersSettings);
}

TEST_F(ConversationTest, withoutARefiningModelTheMessageComesBack)
{
    // Cleared before the training is made, so that it starts with no model to ask.
    model.changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    const auto training
        = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation, {}, { shot('a') });
    training->setInput(QStringLiteral("look"));
    training->send();
    // Nothing was sent, so the outcome is there as soon as send() returns and there is no need to
    // spin.
    EXPECT_FALSE(training->busy());
    EXPECT_TRUE(fake.requests.isEmpty());
    ASSERT_EQ(training->turns().size(), 1);
    EXPECT_EQ(training->turns()[0].text,
        QStringLiteral("No model for refining is chosen: choose one in Settings."));
    // The message comes back as it does after a failed request: input restored, nothing counted as
    // said, the shot still unsent.
    EXPECT_EQ(training->input(), QStringLiteral("look"));
    EXPECT_TRUE(training->said().isEmpty());
    EXPECT_FALSE(training->shots()[0].sentHere);
}

TEST_F(ConversationTest, requestsAskAPersonsTurnWithTheTimeLimitOfTheLevel)
{
    const auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation);
    // Keeps the default model and changes only the level, from which the time limit follows:
    // medium gives 480 seconds.
    training->chooseRefining(model.settings().refiningDefault, Thinking::medium);
    fake.script = { answer(QStringLiteral("ok")) };
    say(*training, QStringLiteral("look"));
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].asker, QStringLiteral("Chat (training)"));
    EXPECT_EQ(fake.requests[0].thinking, Thinking::medium);
    EXPECT_EQ(fake.requests[0].seconds, 480);
    EXPECT_TRUE(fake.requests[0].person);
    EXPECT_EQ(fake.requests[0].temperature, 0.2);
}

TEST(ConversationLimits, byThinkingLevel)
{
    // The limit starts at 120 seconds for none and doubles with each step up to 1920 for max. The
    // plain switch maps onto that scale: off is like none, on is like high.
    const QList<std::pair<Thinking, double>> limits { { Thinking::none, 120 }, { Thinking::low, 240 },
        { Thinking::medium, 480 }, { Thinking::high, 960 }, { Thinking::max, 1920 }, { Thinking::off, 120 },
        { Thinking::on, 960 } };
    // The level's word is added to the message, since a failure inside a loop would not tell which
    // entry it was.
    for (const auto& [level, seconds] : limits)
        EXPECT_EQ(level.conversationSeconds(), seconds) << level.word().toStdString();
}

TEST_F(ConversationTest, aMessageNamingAMissingReferenceIsNudgedWithoutATrace)
{
    const auto training
        = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation, QStringLiteral("- a"));
    // The first answer leaves out the {{Name}} that the message asked for, so the training asks a
    // second time by itself. Only the second answer may leave a mark.
    fake.script = { answer(QStringLiteral("Noted."), QStringLiteral("Which tab?")),
        answer(QStringLiteral("Put in."), {},
            QStringLiteral(
                "\"requests\": true, \"instructions\": \"- a\\n- Record the name in {{Name}}.\"")) };
    say(*training, QStringLiteral("record the name in {{Name}}"));
    ASSERT_EQ(fake.requests.size(), 2);
    // The nudge stands between the message and the reminder, and exists only in the request.
    EXPECT_EQ(fake.lastUserText(),
        QStringLiteral(
            "record the name in {{Name}}\n\n(The message names {{Name}}, which the instructions do not "
            "have yet: put it in, rewriting the instructions with it exactly as written.)")
            + reminder);
    // The message appears once although two requests went out, and the first answer is not shown.
    EXPECT_EQ(kinds(*training), (QList<Kind> { Kind::user, Kind::model, Kind::noteWith(false) }));
    EXPECT_EQ(training->turns()[1].text, QStringLiteral("Put in."));
    // "Which tab?" came with the discarded answer. Had it been kept, a later question like it
    // would be dropped as a repeat of one the person never saw.
    EXPECT_TRUE(training->asked().isEmpty());
    EXPECT_EQ(training->instructions(), QStringLiteral("- a\n- Record the name in {{Name}}."));
    EXPECT_EQ(training->suggestions, 1);
}

TEST_F(ConversationTest, aRewriteThatStillLosesAReferenceIsTakenWithANote)
{
    const auto training
        = make(Mode::refine(QUuid::createUuid()), BehaviorKind::identification, QStringLiteral("- a"));
    const QString lossy = answer(
        QStringLiteral("Done."), {}, QStringLiteral("\"requests\": true, \"instructions\": \"- a\\n- b\""));
    // Two answers for each of the two messages: one nudge is made per message, and whatever comes
    // after it is accepted.
    fake.script = { answer(QStringLiteral("Sure.")), answer(QStringLiteral("Fine.")), lossy, lossy };
    say(*training, QStringLiteral("I care about {{Chat}}.{{unread}}"));
    EXPECT_EQ(fake.requests.size(), 2);
    // This message names no reference itself. The one from the earlier message is still owed, so a
    // rewrite without it is caught.
    say(*training, QStringLiteral("put that in"));
    ASSERT_EQ(fake.requests.size(), 4);
    EXPECT_EQ(fake.lastUserText(),
        QStringLiteral(
            "put that in\n\n(Your rewrite left out {{Chat}}.{{unread}}: rewrite the instructions with "
            "every one of them, each exactly as written.)")
            + reminder);
    // The first exchange leaves no note. The second leaves a plain one for the rewrite and then
    // one marked as a problem for what is missing.
    EXPECT_EQ(kinds(*training),
        (QList<Kind> {
            Kind::user, Kind::model, Kind::user, Kind::model, Kind::noteWith(false), Kind::noteWith(true) }));
    // The second lossy rewrite is taken over even so. Turning it down would cost the person the
    // new line "- b".
    EXPECT_EQ(training->instructions(), QStringLiteral("- a\n- b"));
    EXPECT_EQ(training->turns().last().text, QStringLiteral("Not in them: {{Chat}}.{{unread}}."));
    EXPECT_EQ(training->turns().last().kind, Kind::noteWith(true));
    EXPECT_FALSE(training->untold());
    EXPECT_EQ(training->intoSentences, QList<bool> { true });
}

TEST_F(ConversationTest, anUnaskedRewriteIsDroppedAndWhatWasToldIsUntold)
{
    const auto training
        = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation, QStringLiteral("- a"));
    // The answer has instructions but no "requests" flag, so the rewrite counts as unasked. Since
    // it also says it is finishing, the person gets the note on what is not in the instructions
    // yet.
    fake.script = { answer(QStringLiteral("I see."), QStringLiteral("What is the red dot?"),
        QStringLiteral("\"instructions\": \"- z\", \"finishing\": true")) };
    say(*training, QStringLiteral("grey messages are mine"));
    EXPECT_EQ(training->instructions(), QStringLiteral("- a"));
    EXPECT_TRUE(training->untold());
    EXPECT_EQ(training->turns().last().text,
        QStringLiteral("Not everything you told me is in the instructions yet: ask me to put it in, press "
                       "Regenerate, or paste it in with Edit."));
    // A repeated question is dropped without a word.
    fake.script = { answer(QStringLiteral("Right."), QStringLiteral("what is that red dot")) };
    say(*training, QStringLiteral("thanks"));
    // "what is that red dot" shares its telling words with the question asked before, so it is
    // neither shown nor added to the list.
    EXPECT_EQ(training->asked(), QStringList { QStringLiteral("What is the red dot?") });
    EXPECT_EQ(training->turns().last().question, QString());
}

TEST_F(ConversationTest, theLoopQuestionThenNowHandsTheCommandOn)
{
    Behavior game;
    game.name = QStringLiteral("Game");
    game.kind = BehaviorKind::identification;
    game = store(game);
    const auto training = make(Mode::refine(game.id), BehaviorKind::identification);
    // With "loop" set to "ask", the training puts its own fixed question first. The model's
    // question and its rewrite are both left out, although "requests" is true, because the person
    // has yet to choose between the two ways.
    fake.script = { answer(QStringLiteral("Shall I?"), QStringLiteral("Where is F5?"),
                        QStringLiteral(
                            "\"loop\": \"ask\", \"instructions\": \"- press F5\", \"requests\": true")),
        answer(QStringLiteral("Doing it."), {}, QStringLiteral("\"loop\": \"now\", \"command\": true")) };
    say(*training, QStringLiteral("press F5 every 2 minutes"));
    EXPECT_EQ(training->turns().last().text,
        QStringLiteral("Should I do it right now, until you leave Refine, or put it in the instructions?"));
    EXPECT_EQ(training->turns().last().question, QString());
    EXPECT_TRUE(training->asked().isEmpty());
    EXPECT_EQ(training->instructions(), QString());
    // The original message is kept until the choice is made, as the reply to the question may be a
    // single word.
    EXPECT_EQ(training->loopAsked(), QStringLiteral("press F5 every 2 minutes"));

    say(*training, QStringLiteral("now"));
    // The system text of the next request repeats the kept message, so that the model can tell
    // what a short reply refers to.
    EXPECT_TRUE(fake.requests[1].turns[0].text.contains(
        QStringLiteral("put in the instructions: \"press F5 every 2 minutes\". A short answer")));
    ASSERT_EQ(commands.size(), 1);
    // The kept message and the reply are joined by a line break. "now" alone would not say what is
    // to be done.
    EXPECT_EQ(commands[0].text, QStringLiteral("press F5 every 2 minutes\nnow"));
    EXPECT_EQ(commands[0].behavior, game.id);
    // Cleared once handed on, so a later "now" does not start the same command again.
    EXPECT_EQ(training->loopAsked(), std::nullopt);
    EXPECT_EQ(training->turns().last().text, QStringLiteral("Doing it…"));
    EXPECT_FALSE(training->untold());

    // Each report stands in for the one before it, at the end of the conversation.
    report(QStringLiteral("Done: press F5"), false);
    // The second argument says whether the command failed, and it decides how the note is marked.
    report(QStringLiteral("Not done: the window is closed"), true);
    EXPECT_EQ(training->turns().size(), 5);
    EXPECT_EQ(training->turns().last().text, QStringLiteral("Not done: the window is closed"));
    EXPECT_EQ(training->turns().last().kind, Kind::noteWith(true));
}

TEST_F(ConversationTest, aDraftOrTranslationConversationHandsNothingOn)
{
    Behavior game;
    game.kind = BehaviorKind::identification;
    game = store(game);
    // A command is handed on only when refining an identification behavior. Each pair here breaks
    // one half of that: a draft of an identification behavior, then refining a translation.
    for (const Mode mode : { Mode::draft(game.id), Mode::refine(game.id) }) {
        const auto training = make(
            mode, mode.kind == Mode::Kind::draft ? BehaviorKind::identification : BehaviorKind::translation);
        fake.script = { answer(
            QStringLiteral("Will do."), {}, QStringLiteral("\"loop\": \"ask\", \"command\": true")) };
        say(*training, QStringLiteral("press F5 every 2 minutes"));
        // The model's reply is shown as it came: neither the loop question nor a command replaces
        // it.
        EXPECT_EQ(training->turns().last().text, QStringLiteral("Will do."));
        EXPECT_EQ(training->loopAsked(), std::nullopt);
        // As nothing was handed on, what the person said still counts as missing from the
        // instructions.
        EXPECT_TRUE(training->untold());
    }
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(ConversationTest, aPendingAnalysisGoesWithOneMessageUnseen)
{
    const auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation);
    training->setPendingAnalysis(QStringLiteral("Anna: hi"));
    fake.script = { answer(QStringLiteral("ok")), answer(QStringLiteral("ok")) };
    say(*training, QStringLiteral("look"));
    // The analysis goes between the typed text and the reminder.
    EXPECT_EQ(fake.lastUserText(),
        QStringLiteral(
            "look\n\n(What Tovanel read from the snapshot under the instructions as they stand:\nAnna: "
            "hi)")
            + reminder);
    EXPECT_EQ(training->turns()[0].text, QStringLiteral("look"));
    say(*training, QStringLiteral("again"));
    // It was used up by the first message, so the second goes without it.
    EXPECT_EQ(fake.lastUserText(), QStringLiteral("again") + reminder);
    // The replayed first message is what the person typed. The analysis does not come back through
    // the history either.
    EXPECT_EQ(fake.requests[1].turns[1].text, QStringLiteral("look"));
}

TEST_F(ConversationTest, typedCompileAndBlankOrBusySendsAddNoTurn)
{
    const auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::identification);
    // Only spaces and a line break: this must not become a message.
    training->setInput(QStringLiteral(" \n "));
    training->send();
    // Capitals, the doubled space and the full stop do not keep this from being taken as the
    // command to compile.
    training->setInput(QStringLiteral("Compile  Instructions."));
    training->send();
    EXPECT_EQ(training->compiles, 1);
    EXPECT_EQ(training->input(), QString());
    // Neither the blank text nor the command is a turn, and neither has reached the model.
    EXPECT_TRUE(training->turns().isEmpty());
    EXPECT_TRUE(training->said().isEmpty());

    fake.holding = true;
    training->setInput(QStringLiteral("first"));
    training->send();
    training->setInput(QStringLiteral("second"));
    // The training is busy with "first", so this does nothing and "second" stays in the input.
    training->send();
    EXPECT_EQ(training->input(), QStringLiteral("second"));
    EXPECT_EQ(training->said(), QStringList { QStringLiteral("first") });
    // The answer can be scripted this late because the held request takes it only once it is
    // released.
    fake.script = { answer(QStringLiteral("ok")) };
    fake.release.cancel();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    EXPECT_EQ(fake.requests.size(), 1);
}

TEST_F(ConversationTest, stoppingLetsTheRequestGoAndChangesNothing)
{
    const QUuid id = QUuid::createUuid();
    const auto training = make(Mode::refine(id), BehaviorKind::translation);
    fake.holding = true;
    training->setInput(QStringLiteral("look"));
    training->send();
    ASSERT_EQ(fake.requests.size(), 1);
    // A copy of the turns while the request is out, to compare with after the stop.
    const QList<TrainTurn> before = training->turns();
    training->stop();
    ASSERT_TRUE(spinUntil([&] { return fake.letGo == 1; }));
    // Runs what is still queued, so that a late result would have its chance to change the turns
    // before they are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(training->turns(), before);
    EXPECT_EQ(fake.requests.size(), 1);
    // Stopping also reports the end of the behavior's loops, once and under its own id.
    EXPECT_EQ(loopsEnded, QList<QUuid> { id });
}

TEST_F(ConversationTest, restoringTakesBackOnlyTheLaterOfTwoEqualMessages)
{
    const auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation);
    // The first message is answered and the second fails, so only the second has to be taken back
    // although the texts are equal.
    fake.script = { answer(QStringLiteral("ok")), ChatFailure::timedOut() };
    say(*training, QStringLiteral("same"));
    say(*training, QStringLiteral("same"));
    EXPECT_EQ(training->said(), QStringList { QStringLiteral("same") });
    // The order shows which one went. Removing the first match by text would leave the model's
    // turn at the front and an unanswered "same" after it.
    EXPECT_EQ(kinds(*training), (QList<Kind> { Kind::user, Kind::model, Kind::noteWith(true) }));
    EXPECT_EQ(training->input(), QStringLiteral("same"));
}

} // namespace
} // namespace tovanel::testing
