/*
 * Drives a Training through the three ways its instructions are rewritten or compiled: regenerate,
 * putIntoSentences and compileInstructions. A test queues answers in the scripted model, starts a
 * step, lets it settle, then checks the requests sent, the instructions, the compiled rules, the
 * untold flag and the notes in the conversation. Other tests hold the answer back to change the
 * instructions, leave or send a message in the middle. The scripted model is shared by the
 * trainings within a test, so its request count adds up across them.
 */
#include "training_fixture.h"

#include "qt_printing.h"
#include "rules/sentences.h"
#include "training/prompts.h"

namespace tovanel::testing {
namespace {

using Mode = Training::Mode;
using Kind = TrainTurn::Kind;

// Expected at the end of the put-in request and expected to be gone from messages replayed for
// Regenerate, whose answer is a plain list and not JSON.
const QString shapeReminder
    = QStringLiteral("\n\n(Answer with the one JSON object in the shape given above, its "
                     "fields in that order, and nothing else.)");
// Tail of the second request after a rewrite that dropped references; the test puts "You left out"
// and the reference in front.
const QString leftOut
    = QStringLiteral(": rewrite the whole list with every one of them, each exactly as written.");

// Identification instructions that read another behavior's flag.
const QString bell = QStringLiteral("When a bell appears and {{Chat}}.{{unread}} is yes, click it.");
// A compile answer whose sentences keep that reference, with one line it could not place.
const QString keeping = QStringLiteral(
    R"({"descriptions": ["A bell is yellow."], "rules": [{"when": "a bell appears", "requires": [{"ref": "{{Chat}}.{{unread}}", "test": "yes"}], "steps": ["click it"]}], "unplaced": ["Mind the tabs."]})");
// One whose sentences lose it.
const QString losing = QStringLiteral(R"({"rules": [{"when": "a bell appears", "steps": ["click it"]}]})");

class RewritingTest : public TrainingParts {
protected:
    // Sends the engine's requests to the scripted model, so the answers come from fake.script and
    // the requests can be read back from fake.requests.
    RewritingTest() { engine.setAsk(fake.ask(clock)); }

    // Builds a training with one screenshot and both switches on, so that putting into sentences
    // and compiling really run. A test that wants to see just the recorded call turns a switch off
    // again.
    std::shared_ptr<CountingTraining> live(Mode mode, BehaviorKind kind, QString instructions = {})
    {
        auto training = make(mode, kind, std::move(instructions), { shot('a') });
        training->runsSentences = true;
        training->runsCompile = true;
        return training;
    }

    // The text of each turn in order. Comparing the whole list also proves that no further note
    // was written.
    static QStringList texts(const Training& training)
    {
        QStringList out;
        for (const TrainTurn& turn : training.turns())
            out.append(turn.text);
        return out;
    }
};

// ---- Regenerate -------------------------------------------------------------------------------

TEST_F(RewritingTest, regenerateRepliesTheConversationThenAsksOnceMoreForALeftOutReference)
{
    const auto training
        = live(Mode::refine(QUuid::createUuid()), BehaviorKind::translation, QStringLiteral("- a"));
    // The message's reference is nudged for once, then the answer without it is taken.
    fake.script = { answer(QStringLiteral("Noted.")), answer(QStringLiteral("Noted.")) };
    // Uses up both scripted answers, so the requests of the rewrite start at index 2.
    say(*training, QStringLiteral("mark {{Chat}}.{{unread}} in grey"));

    // The first rewrite lacks the reference, and so does the second, which is also fenced. That
    // covers the repeat request, the removal of the fence and the acceptance of a second answer
    // that is still incomplete.
    fake.script = { QStringLiteral("- a\n- grey"), QStringLiteral("```text\n- a\n- grey rows\n```") };
    training->regenerate();
    settle(*training);

    ASSERT_EQ(fake.requests.size(), 4);
    const ScriptedModel::Request& first = fake.requests[2];
    EXPECT_EQ(first.asker, QStringLiteral("Chat (training)"));
    EXPECT_TRUE(first.person);
    EXPECT_EQ(first.temperature, 0.2);
    EXPECT_EQ(first.seconds, training->thinking().conversationSeconds());
    // Its own system prompt, then the conversation without the JSON shapeReminder, then the request.
    ASSERT_EQ(first.turns.size(), 4);
    EXPECT_EQ(first.turns[0].role, ChatTurn::Role::system);
    EXPECT_EQ(
        first.turns[0].text, Prompts::regenerateSystem(QStringLiteral("- a"), QStringLiteral("English")));
    EXPECT_EQ(first.turns[1].text, QStringLiteral("mark {{Chat}}.{{unread}} in grey"));
    // The screenshot goes along with the replayed message.
    EXPECT_EQ(first.turns[1].images.size(), 1);
    // The reply follows the message directly: with four turns in all, there is no room for the
    // nudge about the reference or for the answer it was given to.
    EXPECT_EQ(first.turns[2].role, ChatTurn::Role::assistant);
    EXPECT_EQ(first.turns[3],
        (ChatTurn { ChatTurn::Role::user, QStringLiteral("Rewrite the instructions now."), {} }));

    // The second request must be the first one unchanged, followed by the model's own answer and
    // the complaint, so the model sees what it is to correct.
    QList<ChatTurn> again = first.turns;
    again.append({ ChatTurn::Role::assistant, QStringLiteral("- a\n- grey"), {} });
    again.append({ ChatTurn::Role::user, QStringLiteral("You left out {{Chat}}.{{unread}}") + leftOut, {} });
    EXPECT_EQ(fake.requests[3].turns, again);

    // The second answer stands, unfenced, and what it still lacks is told.
    EXPECT_EQ(training->instructions(), QStringLiteral("- a\n- grey rows"));
    EXPECT_FALSE(training->updating());
    // Skips the user's message and the model's reply, leaving the two notes of the rewrite.
    EXPECT_EQ(texts(*training).mid(2),
        (QStringList { QStringLiteral("The instructions were rewritten."),
            QStringLiteral("Not in them: {{Chat}}.{{unread}}.") }));
    // The note on the missing reference has the same kind as the failure notes in the tests below.
    EXPECT_EQ(training->turns().last().kind, Kind::noteWith(true));
}

TEST_F(RewritingTest, aReferenceOfTheSameKeyCountsAndAConversationEndingOnAMessageGetsNoRequestTurn)
{
    // The opening failed: its hidden message is the last turn replayed.
    const auto training
        = live(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- {{Chat}}.{{unread}}"));
    // The time-out is for open(), the text for regenerate(). No third answer is queued, because
    // the reference must be recognised despite its different capitals and so cause no repeat.
    fake.script = { ChatFailure::timedOut(), QStringLiteral("- {{chat}}.{{Unread}} rows") };
    training->open();
    settle(*training);
    // Set by hand so that the check below can see a successful rewrite clear it.
    training->setUntold(true);
    training->regenerate();
    settle(*training);

    ASSERT_EQ(fake.requests.size(), 2);
    const QList<ChatTurn>& turns = fake.requests[1].turns;
    // The system prompt and the hidden message. As the conversation already ends on a user turn,
    // "Rewrite the instructions now." is not added.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].role, ChatTurn::Role::user);
    EXPECT_FALSE(turns[1].text.endsWith(shapeReminder));
    EXPECT_EQ(training->instructions(), QStringLiteral("- {{chat}}.{{Unread}} rows"));
    EXPECT_FALSE(training->untold());
    EXPECT_EQ(training->turns().last().text, QStringLiteral("The instructions were rewritten."));
}

TEST_F(RewritingTest, aFailedOrBlankRewriteKeepsTheInstructions)
{
    // One way for Regenerate to fail: the instructions at the start, the answers in the order they
    // are given, each a text or a failure, and the one note expected.
    struct Case {
        QString instructions;
        QList<Result<QString, ChatFailure>> answers;
        QString note;
    };
    const QString empty = QStringLiteral("Regenerate did not answer: the answer was empty");
    // The last three rows are blank in different ways: a fence with nothing in it, bare line
    // breaks, and a fence around whitespace. The fence has to come off before the test for
    // emptiness, or the second and fourth rows would pass as rewrites.
    const QList<Case> cases {
        // The first answer left the reference out, and asking again failed.
        { QStringLiteral("- {{Chat}}.{{unread}}"), { QStringLiteral("- a"), ChatFailure::timedOut() },
            QStringLiteral("Regenerate did not answer: No answer before the time limit") },
        { QStringLiteral("- a"), { QStringLiteral("```text```") }, empty },
        { QStringLiteral("- a"), { QStringLiteral("\n\r\n") }, empty },
        { QStringLiteral("- a"), { QStringLiteral("```\n \n```") }, empty },
    };
    // A new training for each row keeps the notes apart, so exactly one note is expected each
    // time.
    for (const Case& c : cases) {
        const auto training = live(Mode::fresh(), BehaviorKind::translation, c.instructions);
        training->setUntold(true);
        fake.script.assign(c.answers.cbegin(), c.answers.cend());
        training->regenerate();
        settle(*training);
        EXPECT_EQ(training->instructions(), c.instructions);
        // Nothing was rewritten, so what the user told is still not in the instructions and the
        // flag has to stay.
        EXPECT_TRUE(training->untold());
        EXPECT_EQ(texts(*training), QStringList { c.note });
        EXPECT_EQ(training->turns().last().kind, Kind::noteWith(true));
    }
}

TEST_F(RewritingTest, aRewriteThatFinishesAfterTheInstructionsChangedWritesNothingBack)
{
    const auto training = live(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- a"));
    fake.script = { QStringLiteral("- older") };
    // Holds the answer back until release is cancelled. The change of instructions must fall
    // between the start of the rewrite and that release, or the test would not meet the case it is
    // named for.
    fake.holding = true;
    training->regenerate();
    training->setInstructions(QStringLiteral("- newer"));
    fake.release.cancel();
    settle(*training);
    // The user's newer text wins over a finished rewrite that was based on "- a".
    EXPECT_EQ(training->instructions(), QStringLiteral("- newer"));
    EXPECT_EQ(texts(*training),
        QStringList {
            QStringLiteral("The instructions changed while Regenerate ran, so its rewrite was not used.") });
}

TEST_F(RewritingTest, leavingWhileRegenerateWaitsWritesNothing)
{
    const auto training = live(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- a"));
    fake.holding = true;
    training->regenerate();
    training->stop();
    // Waits until the model side has seen its request dropped; checking straight after stop()
    // could be too early.
    ASSERT_TRUE(spinUntil([&] { return fake.letGo == 1; }));
    // Gives a late continuation the chance to run, so that a write after stop() would show in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(training->instructions(), QStringLiteral("- a"));
    EXPECT_TRUE(training->turns().isEmpty());
    // The flag stays as it was when the training was left: not even the end of the step is written
    // to a stopped training.
    EXPECT_TRUE(training->updating());
}

TEST_F(RewritingTest, regenerateWhileWorkingDoesNothingAndForIdentificationPutsIntoSentences)
{
    const auto translation = live(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- a"));
    // Analyzing counts as being busy, so regenerate() returns before it marks the training as
    // updating.
    translation->setAnalyzing(true);
    translation->regenerate();
    EXPECT_FALSE(translation->updating());

    const auto identification = live(Mode::fresh(), BehaviorKind::identification, bell);
    // With the real step off, the call is just recorded, which shows that Regenerate for
    // identification hands over to putIntoSentences and sends no request of its own.
    identification->runsSentences = false;
    identification->regenerate();
    // The false is the clearsUntold argument; it also makes a failure be reported under the name
    // of Regenerate.
    EXPECT_EQ(identification->intoSentences, QList<bool> { false });
    // The list must still hold one entry afterwards: a second Regenerate during an update does not
    // reach putIntoSentences.
    identification->setUpdating(true);
    identification->regenerate();
    EXPECT_EQ(identification->intoSentences, QList<bool> { false });
    EXPECT_TRUE(fake.requests.isEmpty());

    // Takes away the model that would be asked. Regenerate then does nothing, without a note and
    // without starting an update.
    model.changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    const auto unmodelled = live(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- a"));
    unmodelled->regenerate();
    EXPECT_FALSE(unmodelled->updating());
    EXPECT_TRUE(unmodelled->turns().isEmpty());
}

// ---- Putting the instructions into rules --------------------------------------------------------

TEST_F(RewritingTest, sentencesThatKeepEveryReferenceBecomeTheInstructions)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    training->setUntold(true);
    // The first answer drops the flag's reference and is refused, the second keeps it, hence two
    // requests.
    fake.script = { losing, keeping };
    training->putIntoSentences(true);
    settle(*training);

    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(fake.requests[0].asker, QStringLiteral("Chat (training)"));
    // The request is built from the instructions alone; the conversation is not part of it.
    EXPECT_EQ(fake.requests[0].turns, Sentences::turns(bell));
    ASSERT_TRUE(training->compiled());
    // A line the model could not place is not lost: it is added on a line of its own after the
    // sentences.
    EXPECT_EQ(training->instructions(), training->compiled()->sentences + QStringLiteral("\nMind the tabs."))
        << training->instructions().toStdString();
    // The source has to be the text now in the instructions, not the one that was sent, so that
    // the rules count as made from what stands there.
    EXPECT_EQ(training->compiled()->source, training->instructions());
    EXPECT_TRUE(training->instructions().contains(QStringLiteral("{{Chat}}.{{unread}}")));
    // Cleared because the step was started with true and succeeded; the failure test below shows
    // that true alone is not enough.
    EXPECT_FALSE(training->untold());
    EXPECT_EQ(texts(*training),
        QStringList { QStringLiteral("The instructions were put into the sentences that will run.") });
}

TEST_F(RewritingTest, sentencesThatLoseAReferenceTwiceLeaveTheInstructionsAsWritten)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    // One repeat is all a lost reference gets. After the second loss the step ends without a third
    // request.
    fake.script = { losing, losing };
    training->putIntoSentences(false);
    settle(*training);
    EXPECT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(training->instructions(), bell);
    ASSERT_TRUE(training->compiled());
    // The rules still exist, but their sentences fall back to the instructions as written, and
    // lost names the reference that did not survive.
    EXPECT_EQ(training->compiled()->sentences, bell);
    EXPECT_EQ(training->compiled()->lost, QStringList { QStringLiteral("{{Chat}}.{{unread}}") });
    EXPECT_EQ(texts(*training),
        QStringList { QStringLiteral(
            "The sentences lost {{Chat}}.{{unread}}, so the instructions stay as written and run so.") });
    EXPECT_EQ(training->turns().last().kind, Kind::noteWith(true));
}

TEST_F(RewritingTest, aFailedPutIntoSentencesNamesItsStep)
{
    // The flag also picks the step's name in the failure note: true gives the longer wording,
    // false the one for Regenerate.
    for (const bool clearsUntold : { true, false }) {
        const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
        training->setUntold(true);
        // An answer that cannot be read is asked for again, up to three in all, so each pass uses
        // the whole script.
        fake.script = { QStringLiteral("no"), QStringLiteral("no"), QStringLiteral("no") };
        training->putIntoSentences(clearsUntold);
        settle(*training);
        EXPECT_EQ(training->instructions(), bell);
        // Holds for both values of clearsUntold: a failed step leaves the flag standing.
        EXPECT_TRUE(training->untold());
        EXPECT_EQ(training->compiled(), std::nullopt);
        EXPECT_EQ(texts(*training),
            QStringList {
                (clearsUntold ? QStringLiteral("Putting the instructions into rules did not answer: ")
                              : QStringLiteral("Regenerate did not answer: "))
                + QStringLiteral("the answer was not in the shape asked") });
    }
    // Two passes with three requests each.
    EXPECT_EQ(fake.requests.size(), 6);
}

TEST_F(RewritingTest, rulesMadeForInstructionsThatChangedMeanwhileAreNotUsed)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    fake.script = { keeping };
    fake.holding = true;
    training->putIntoSentences(true);
    // Changed while the answer is held, so the rules that come back belong to the old text. They
    // must be neither written into the instructions nor kept as compiled.
    training->setInstructions(QStringLiteral("Click every bell."));
    fake.release.cancel();
    settle(*training);
    EXPECT_EQ(training->instructions(), QStringLiteral("Click every bell."));
    EXPECT_EQ(training->compiled(), std::nullopt);
    EXPECT_EQ(texts(*training),
        QStringList { QStringLiteral("The instructions changed while they were being put into rules, so "
                                     "those rules were not used.") });
}

TEST_F(RewritingTest, leavingWhileRulesAreMadeLetsTheRequestGoAndWritesNothing)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    fake.holding = true;
    training->putIntoSentences(true);
    training->stop();
    // As with Regenerate, the drop of the request is awaited before checking that nothing was
    // written.
    ASSERT_TRUE(spinUntil([&] { return fake.letGo == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(training->instructions(), bell);
    EXPECT_EQ(training->compiled(), std::nullopt);
    EXPECT_TRUE(training->turns().isEmpty());
}

TEST_F(RewritingTest, blankInstructionsOrNoModelAreNotPutIntoSentences)
{
    // Spaces, a line break and a tab count as no instructions, so the step ends before it starts
    // an update.
    const auto blank = live(Mode::fresh(), BehaviorKind::identification, QStringLiteral(" \n\t"));
    blank->putIntoSentences(true);
    EXPECT_FALSE(blank->updating());
    // From here on there is no model, and both putIntoSentences and compileInstructions must
    // refuse without a note.
    model.changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    const auto unmodelled = live(Mode::fresh(), BehaviorKind::identification, bell);
    unmodelled->putIntoSentences(true);
    unmodelled->compileInstructions();
    EXPECT_FALSE(unmodelled->updating());
    EXPECT_TRUE(unmodelled->turns().isEmpty());
    EXPECT_TRUE(fake.requests.isEmpty());
}

// ---- Compile instructions -------------------------------------------------------------------------

TEST_F(RewritingTest, compilingUnchangedInstructionsAgainShowsTheSameSummaryWithoutAsking)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    // The first compile takes one answer. The other stays queued for the changed instructions at
    // the end; the unchanged second compile must not take it.
    fake.script = { keeping, keeping };
    training->compileInstructions();
    settle(*training);
    training->compileInstructions();
    settle(*training);
    EXPECT_EQ(fake.requests.size(), 1);
    // The summary is shown again for the second compile, although no request was sent for it.
    ASSERT_EQ(training->turns().size(), 2);
    EXPECT_EQ(training->turns()[0].kind, Kind::analyze);
    EXPECT_EQ(training->turns()[1].kind, Kind::analyze);
    EXPECT_EQ(training->turns()[1].text, training->turns()[0].text);
    ASSERT_TRUE(training->compiled());
    EXPECT_EQ(training->turns()[0].text, training->compiledText(*training->compiled()));
    // Compiling changes no instructions, and the summary names what it reads.
    EXPECT_EQ(training->instructions(), bell);
    EXPECT_TRUE(training->turns()[0].text.contains(QStringLiteral("{{Chat}}.{{unread}}")));

    // One trailing space is enough for a new compile: the text is compared exactly, not trimmed.
    training->setInstructions(bell + u' ');
    training->compileInstructions();
    settle(*training);
    EXPECT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(training->lastCompile()->compiled.source, bell + u' ');
}

TEST_F(RewritingTest, whatWasToldIsPutInFirstAskingOnceMoreForAnUnreadableAnswer)
{
    const auto training
        = live(Mode::refine(QUuid::createUuid()), BehaviorKind::identification, QStringLiteral("- a"));
    training->setUntold(true);
    // In order: an answer that is not JSON, a readable one with the new instruction lines, and the
    // compile answer. The last may lack the reference, because these instructions contain none.
    fake.script = { QStringLiteral("Sure, here they are."),
        answer(QStringLiteral("Put in."), {}, QStringLiteral("\"instructions\": [\"- a\", \"- b\"]")),
        losing };
    training->compileInstructions();
    settle(*training);

    ASSERT_EQ(fake.requests.size(), 3);
    // After an unreadable answer the same request goes out again, without the bad answer or a
    // complaint added to it.
    EXPECT_EQ(fake.requests[0].turns, fake.requests[1].turns);
    const QList<ChatTurn>& turns = fake.requests[0].turns;
    // Nothing has been said in this training, so the request follows the system prompt directly.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].role, ChatTurn::Role::system);
    const QString putIn
        = QStringLiteral("Put into the instructions everything I told you in this conversation that "
                         "they do not say yet, keeping every line and every {{…}} reference exactly "
                         "as it stands.")
        + shapeReminder;
    EXPECT_EQ(turns[1].text, putIn);
    // Pins the length in UTF-8 bytes, where the ellipsis character counts as three.
    EXPECT_EQ(putIn.toUtf8().size(), 268);
    // The compile works on the new text, with the answered lines joined by line breaks, and not on
    // the old "- a".
    EXPECT_EQ(fake.requests[2].turns, Sentences::turns(QStringLiteral("- a\n- b")));

    EXPECT_EQ(training->instructions(), QStringLiteral("- a\n- b"));
    EXPECT_FALSE(training->untold());
    ASSERT_EQ(training->turns().size(), 2);
    EXPECT_EQ(
        training->turns()[0].text, QStringLiteral("The instructions were rewritten with what you told me."));
    EXPECT_EQ(training->turns()[1].kind, Kind::analyze);
}

TEST_F(RewritingTest, nothingPutInCompilesTheInstructionsAsTheyStand)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    training->setUntold(true);
    // The second answer can be read but brings no instructions, which is not a failure: the
    // compile goes on with the text as it is.
    fake.script = { QStringLiteral("no"), answer(QStringLiteral("Nothing to add.")), keeping };
    training->compileInstructions();
    settle(*training);
    EXPECT_EQ(fake.requests.size(), 3);
    EXPECT_EQ(training->instructions(), bell);
    // Still set, since nothing told was put in, and for the same reason there is no note about a
    // rewrite.
    EXPECT_TRUE(training->untold());
    ASSERT_EQ(training->turns().size(), 1);
    EXPECT_EQ(training->turns()[0].kind, Kind::analyze);
}

TEST_F(RewritingTest, compileFailuresAndBlankInstructionsAreNoted)
{
    const auto blank = live(Mode::fresh(), BehaviorKind::identification, QStringLiteral("  \n"));
    blank->compileInstructions();
    settle(*blank);
    EXPECT_EQ(texts(*blank),
        QStringList { QStringLiteral("There is nothing to compile: the instructions are empty.") });

    // A time-out ends the compile at once.
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    fake.script = { ChatFailure::timedOut() };
    training->compileInstructions();
    settle(*training);
    // Unlike an unreadable answer, a time-out is not tried again.
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(texts(*training),
        QStringList {
            QStringLiteral("Compile instructions did not answer: No answer before the time limit") });
    EXPECT_EQ(training->compiled(), std::nullopt);
    // The note is the outcome of what the user asked for: it is brought into view.
    EXPECT_TRUE(training->turns().last().asked);

    // Typed to ask for it, the words come back into the box when it fails, as after a cancel.
    const auto refining = live(Mode::refine(QUuid::createUuid()), BehaviorKind::identification, bell);
    fake.script = { ChatFailure::timedOut() };
    // In a refining training these typed words start a compile when sent, in place of going to the
    // model as a message.
    refining->setInput(QStringLiteral("compile instructions"));
    refining->send();
    settle(*refining);
    // One request from the training above and one from this one, as both use the same scripted
    // model.
    EXPECT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(refining->input(), QStringLiteral("compile instructions"));
    EXPECT_EQ(texts(*refining).last(),
        QStringLiteral("Compile instructions did not answer: No answer before the time limit"));

    // Busy: nothing at all.
    training->setAnalyzing(true);
    training->compileInstructions();
    EXPECT_FALSE(training->updating());
}

TEST_F(RewritingTest, aCompileThatFinishesAfterTheInstructionsChangedWritesNothingBack)
{
    const auto training = live(Mode::fresh(), BehaviorKind::identification, bell);
    fake.script = { keeping };
    fake.holding = true;
    training->compileInstructions();
    // Comes while the compile is held, so its result belongs to text that no longer stands.
    training->setInstructions(QStringLiteral("Click every bell."));
    fake.release.cancel();
    settle(*training);
    EXPECT_EQ(training->compiled(), std::nullopt);
    // The result is not remembered either, so a later compile cannot show it again as if it were
    // current.
    EXPECT_EQ(training->lastCompile().has_value(), false);
    EXPECT_EQ(texts(*training),
        QStringList { QStringLiteral(
            "The instructions changed while they were being compiled, so that compile was not used.") });
}

TEST_F(RewritingTest, aMessageSentWhileRulesAreMadeLeavesThemRunningToTheirEnd)
{
    const auto training = live(Mode::refine(QUuid::createUuid()), BehaviorKind::identification, bell);
    // The rules ask first and take the first answer; the message gets the second.
    fake.script = { keeping, answer(QStringLiteral("ok")) };
    fake.holding = true;
    training->putIntoSentences(true);
    // Sent while the rules are still held. The message must not cancel them, as the check on
    // compiled shows.
    training->setInput(QStringLiteral("thanks"));
    training->send();
    fake.release.cancel();
    // Waits for the rules and the reply both to end, since the training counts as working until
    // then.
    ASSERT_TRUE(spinUntil([&] { return !training->isWorking(); }));
    EXPECT_TRUE(training->compiled().has_value());
    // The reply to the message comes last, after whatever note the finished rules leave.
    EXPECT_EQ(training->turns().last().kind, Kind::model);
}

} // namespace
} // namespace tovanel::testing
