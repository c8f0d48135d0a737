/*
 * Drives a training through its public calls and checks what it shows, derives, stores and
 * cancels. Each test gets its own TrainingParts, so the in-memory model, engine, fake clock and
 * recording lists start afresh. Where a view depends on stored behaviors, the test puts them into
 * the model first with store() and then builds the training with make(), which ties the two
 * together by the id in the mode. What the training does to the outside is read from the lists
 * that the fakes fill, such as `questions` and `loopsEnded`. No message is sent in these tests.
 */
#include "training_fixture.h"

#include "flags/flag_value.h"
#include "text/l10n.h"

#include <QSignalSpy>

namespace tovanel::testing {
namespace {

using Mode = Training::Mode;

class TrainingObjectTest : public TrainingParts { };

TEST_F(TrainingObjectTest, startsShowingTheLastShotAndOpensOnlyForANewBehavior)
{
    // With two shots the last has index 1. With none the index is still 0, so shown() alone
    // doesn't tell whether there is a picture; shownShot() does, by giving nullopt.
    const auto fresh = make(Mode::fresh(), BehaviorKind::translation, {}, { shot('a'), shot('b') });
    EXPECT_EQ(fresh->shown(), 1);
    EXPECT_FALSE(fresh->openingArrived());
    const auto refine = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation);
    EXPECT_EQ(refine->shown(), 0);
    EXPECT_EQ(refine->shownShot(), std::nullopt);
    EXPECT_TRUE(refine->openingArrived());
}

TEST_F(TrainingObjectTest, addingFollowsTheNewestOnlyWhenItWasShown)
{
    // The first two adds follow the newest: the index stays 0 for the only shot, then goes from 0
    // to 1 because 0 was the last one. After setShown(0) the last is 1, so the third add leaves
    // the view where it is.
    const auto training = make(Mode::fresh(), BehaviorKind::translation);
    training->add(shot('a'));
    EXPECT_EQ(training->shown(), 0);
    training->add(shot('b'));
    EXPECT_EQ(training->shown(), 1);
    training->setShown(0);
    training->add(shot('c'));
    EXPECT_EQ(training->shown(), 0);
    EXPECT_EQ(training->shots().size(), 3);
}

// A refined behavior hands over every picture it reads: the unsent ones are kept to the newest 50,
// while pictures that went out with a message, and the one on screen, stay.
TEST_F(TrainingObjectTest, unsentShotsAreCapped)
{
    // The list starts as sent, looked and one more unsent shot. `looked` is the oldest unsent
    // shot, so by age alone it would be the first to go when the cap bites; being on screen is
    // what keeps it.
    const Shot sent = shot('s', true);
    const auto training = make(
        Mode::refine(QUuid::createUuid()), BehaviorKind::translation, {}, { sent, shot('0'), shot('1') });
    const Shot looked = training->shots()[1];
    training->setShown(1);
    // The marks repeat after 26 shots, but shot() gives each one a new id. With these 70 there are
    // 72 unsent shots, well past the cap.
    for (int i = 0; i < 70; ++i)
        training->add(shot(char('A' + i % 26)));
    const QList<Shot>& shots = training->shots();
    // The one above unsentKept is the sent shot, which lies outside the cap. `looked` is counted
    // within it, so it takes the place of a newer unsent shot.
    ASSERT_EQ(shots.size(), Training::unsentKept + 1);
    EXPECT_EQ(shots[0], sent);
    EXPECT_EQ(shots[1], looked);
    EXPECT_EQ(training->shownShot(), looked);
}

TEST_F(TrainingObjectTest, takingASnapshotShowsItOrTellsWhyNot)
{
    // The view is put on the older shot first. add() would leave it there, so the index of 2
    // further down shows that a snapshot moves the view to itself wherever it was.
    const auto training = make(Mode::fresh(), BehaviorKind::translation, {}, { shot('a'), shot('b') });
    training->setShown(0);
    // The snapshot fake dereferences `picture`, so a result must be set before takeSnapshot() is
    // called. A failed one leaves the list of shots as it was.
    picture = Result<QImage, CaptureFailure>(CaptureFailure::windowClosed());
    training->takeSnapshot();
    EXPECT_EQ(training->takeProblem(), CaptureFailure::windowClosed().reason());
    EXPECT_EQ(training->shots().size(), 2);

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture = Result<QImage, CaptureFailure>(image);
    training->takeSnapshot();
    EXPECT_EQ(training->takeProblem(), std::nullopt);
    ASSERT_EQ(training->shots().size(), 3);
    EXPECT_EQ(training->shown(), 2);
    EXPECT_FALSE(training->shots()[2].sentHere);
    // The time comes from the fake clock, which doesn't move in this test, so it can be compared
    // exactly.
    EXPECT_EQ(training->shots()[2].time, clock.wallNow());
}

TEST_F(TrainingObjectTest, leavingAsksOnlyWhenSomethingIsUntold)
{
    // `leaves` is the answer that the confirm fake gives, and each question it is asked goes into
    // `questions`. The first call finds nothing untold and returns true without asking.
    const auto training = make(Mode::fresh(), BehaviorKind::translation);
    EXPECT_TRUE(training->confirmLeave());
    EXPECT_TRUE(questions.isEmpty());
    training->setUntold(true);
    leaves = false;
    EXPECT_FALSE(training->confirmLeave());
    leaves = true;
    EXPECT_TRUE(training->confirmLeave());
    // Two questions for three calls. Agreeing to leave is preceded by a refusal, so a refusal must
    // not clear the untold state, or the third call would not have asked.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0],
        (QStringList { QStringLiteral("This conversation has things that aren't in the instructions yet."),
            QStringLiteral("Leaving loses them."), QStringLiteral("Go back"),
            QStringLiteral("Leave anyway") }));
}

TEST_F(TrainingObjectTest, equalWritesAreNotNews)
{
    // Both spies are connected after construction, so they count just the writes below. Writing
    // the value already held must not emit; busyChanged stays at 0 to the end, so a real change of
    // the instructions doesn't emit it either.
    const auto training = make(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- a"));
    QSignalSpy instructions(training.get(), &Training::instructionsChanged);
    QSignalSpy busy(training.get(), &Training::busyChanged);
    training->setInstructions(QStringLiteral("- a"));
    training->setUpdating(false);
    EXPECT_EQ(instructions.count(), 0);
    training->setInstructions(QStringLiteral("- b"));
    EXPECT_EQ(instructions.count(), 1);
    EXPECT_EQ(busy.count(), 0);
}

TEST_F(TrainingObjectTest, stopEndsTasksAndTheRefinedBehaviorsLoop)
{
    // The tokens are asked for directly, without any task running on them, so the test sees
    // cancellation itself and not the effect of a task that ends.
    const QUuid id = QUuid::createUuid();
    const auto refine = make(Mode::refine(id), BehaviorKind::identification);
    const CancelToken work = refine->startWork();
    const CancelToken suggesting = refine->startSuggesting();
    refine->stop();
    EXPECT_TRUE(work.isCancelled());
    EXPECT_TRUE(suggesting.isCancelled());
    EXPECT_EQ(loopsEnded, QList<QUuid> { id });

    // The draft carries the same id as the refined behavior and still ends no loop, so the choice
    // goes by the mode and not by whether there is an id. The count stays at the 1 from before.
    make(Mode::draft(id), BehaviorKind::identification)->stop();
    make(Mode::fresh(), BehaviorKind::identification)->stop();
    EXPECT_EQ(loopsEnded.size(), 1);
}

TEST_F(TrainingObjectTest, aReplacedTaskRunsOnUntilStopButAReplacedSuggestionEnds)
{
    // The two kinds of work differ on replacement: a second startWork() leaves the first token
    // alive, while a second startSuggesting() cancels the one before. So the training has to hold
    // on to every work token until stop(); remembering just the latest would leave `first`
    // uncancelled.
    const auto training = make(Mode::fresh(), BehaviorKind::translation);
    const CancelToken first = training->startWork();
    const CancelToken second = training->startWork();
    const CancelToken firstSuggestion = training->startSuggesting();
    const CancelToken secondSuggestion = training->startSuggesting();
    EXPECT_FALSE(first.isCancelled());
    EXPECT_TRUE(firstSuggestion.isCancelled());
    EXPECT_FALSE(secondSuggestion.isCancelled());
    training->stop();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_TRUE(second.isCancelled());
    EXPECT_TRUE(secondSuggestion.isCancelled());
}

// ---- Derived views ----------------------------------------------------------------------------

class DerivedViewsTest : public TrainingParts { };

TEST_F(DerivedViewsTest, statusOfAPausedBehaviorWithoutRules)
{
    // Nothing is compiled and neither `watching` nor `act` is set, so each line of the status
    // takes its negative form. The texts are compared whole, line breaks included.
    Behavior b;
    b.name = QStringLiteral("Game");
    b.kind = BehaviorKind::identification;
    b.instructions = QStringLiteral("- click Collect");
    // store() fills in the id and returns the stored behavior. Without taking that result back,
    // `b.id` would be null and the modes below would point at nothing.
    b = store(b);
    EXPECT_EQ(make(Mode::refine(b.id), BehaviorKind::identification)->status(),
        QStringLiteral(
            "- It is paused.\n- Act is off: it acts on nothing.\n- Its rules are not ready: it acts on "
            "nothing.\n- Its log is empty."));
    // Three ways to have no status: a training of another kind, though the stored behavior is an
    // identification; a new behavior, which has no id; and an id that the model doesn't hold.
    EXPECT_EQ(make(Mode::refine(b.id), BehaviorKind::translation)->status(), std::nullopt);
    EXPECT_EQ(make(Mode::fresh(), BehaviorKind::identification)->status(), std::nullopt);
    EXPECT_EQ(make(Mode::refine(QUuid::createUuid()), BehaviorKind::identification)->status(), std::nullopt);
}

TEST_F(DerivedViewsTest, statusOfAnActingBehaviorWithRulesAndALongLog)
{
    Behavior b;
    b.name = QStringLiteral("Game");
    b.kind = BehaviorKind::identification;
    b.watching = true;
    b.act = true;
    b.instructions = QStringLiteral("- click Collect");
    Compiled compiled;
    // The rules count as ready because their source equals the stored instructions. The end of
    // this test changes the instructions alone, and the same rules are then reported as not ready.
    compiled.source = b.instructions;
    Rule rule;
    rule.when = QStringLiteral("Collect shows");
    compiled.rules = { rule, rule };
    b.compiled = compiled;
    b = store(b);
    for (int i = 1; i <= 25; ++i) {
        // `i` is captured by value, since the engine takes a function that makes the text and may
        // call it after the loop has moved on. The clock advances a second per entry, so each has
        // its own time.
        engine.log([i] { return QStringLiteral("entry %1").arg(i); }, ActEntry::Kind::plain, b.id);
        clock.advanceMs(1000);
    }
    // The training's own text is "other", unlike the stored instructions. The rules are still
    // listed, so the status describes the behavior that is stored and not the draft being written.
    const auto training = make(Mode::refine(b.id), BehaviorKind::identification, QStringLiteral("other"));
    const QString status = *training->status();
    // One arg() fills both places marked %1, which is right here because the two rules are equal.
    const QString head
        = QStringLiteral("- It is watching.\n- Act is on: it acts on what meets its rules.\n- The rules "
                         "it runs:\n  1. %1\n  2. %1\n- Its log, newest first:\n")
              .arg(rule.description());
    ASSERT_TRUE(status.startsWith(head)) << status.toStdString();
    const QStringList log = status.mid(head.size()).split(u'\n');
    // Of 25 entries the newest 20 are shown, so the list runs from entry 25 down to entry 6.
    ASSERT_EQ(log.size(), 20);
    // The time is read back from the engine and formatted in local time, as the status does, so
    // the result doesn't depend on the time zone of the machine.
    const QDateTime newest = engine.actLog()[b.id].first().time;
    EXPECT_EQ(log.first(),
        QStringLiteral("  ") + newest.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
            + QStringLiteral(" entry 25"));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(" entry 6")));

    model.updateBehavior(b.id, [](Behavior& stored) { stored.instructions = QStringLiteral("- changed"); });
    EXPECT_TRUE(
        training->status()->contains(QStringLiteral("- Its rules are not ready: it acts on nothing.\n")));
}

// Two behaviors that publish a flag each, in different projects, together with the specs, so that
// tests can name a flag without looking it up again.
struct Publishers {
    Behavior chat;
    Behavior door;
    FlagSpec unread { QStringLiteral("unread"), FlagKind::yesNo, std::nullopt, {} };
    FlagSpec count { QStringLiteral("count"), FlagKind::number, std::nullopt, {} };
};

// Chat goes into Home, Door into Work. Silent has no compiled rules and so publishes nothing; it
// stands in Home to show that such a behavior is left out. Chat is stored first, which puts Home
// at projects()[0], where a test below expects it.
Publishers publishers(TrainingParts& parts)
{
    Publishers p;
    Behavior chat;
    chat.name = QStringLiteral("Chat");
    Compiled chatRules;
    chatRules.source = QStringLiteral("- record {{unread}}");
    chatRules.publishes = { p.unread };
    chat.compiled = chatRules;
    p.chat = parts.store(chat, QStringLiteral("Home"));
    Behavior door;
    door.name = QStringLiteral("Door");
    Compiled doorRules;
    doorRules.source = QStringLiteral("- record {{count}}");
    doorRules.publishes = { p.count };
    door.compiled = doorRules;
    p.door = parts.store(door, QStringLiteral("Work"));
    Behavior silent;
    silent.name = QStringLiteral("Silent");
    parts.store(silent, QStringLiteral("Home"));
    return p;
}

TEST_F(DerivedViewsTest, flagLinesGiveReadingsAndHandSetValues)
{
    const Publishers p = publishers(*this);
    Behavior me;
    me.name = QStringLiteral("Reader");
    me = store(me, QStringLiteral("Home"));
    // Just Chat's flag gets a reading, kept under Chat's id. Door's flag stays without one, which
    // gives the "unknown" line.
    engine.setFlags(
        { { QStringLiteral("unread"),
            FlagReading { *FlagValue::typed(QStringLiteral("yes"), p.unread), clock.wallNow() } } },
        p.chat.id);
    // Reader lives in Home, so Chat is named without its project while Door needs Work in front.
    // The two readable flags are theirs; Silent and Reader publish none.
    const auto training = make(Mode::refine(me.id), BehaviorKind::identification);
    ASSERT_EQ(training->readable().size(), 2);
    EXPECT_EQ(training->flagLines({}),
        (QStringList { QStringLiteral("- {{Chat}}.{{unread}} (yes/no): yes"),
            QStringLiteral("- {{Work}}.{{Door}}.{{count}} (number): unknown — not read yet") }));

    // Values set by hand reach flagLines() through its argument. An empty argument gives the
    // engine's readings, and that is how the prompt can go on saying "unknown" while a 4 is set
    // here.
    training->setAsIfText({ { engine.asIfKey(p.door, p.count), QStringLiteral("4") } });
    EXPECT_EQ(training->flagLines(training->asIf()),
        (QStringList { QStringLiteral("- {{Chat}}.{{unread}} (yes/no): yes"),
            QStringLiteral("- {{Work}}.{{Door}}.{{count}}: 4 (as if, set by hand)") }));
    // The conversation never sees values set by hand.
    EXPECT_TRUE(
        training->systemPrompt().contains(QStringLiteral("{{Work}}.{{Door}}.{{count}} (number): unknown")));
}

TEST_F(DerivedViewsTest, asIfNoteListsParsedValuesInKeyOrder)
{
    // Door's value is written first but listed second, since the note follows the order of the
    // keys. The names appear there in lower case.
    const Publishers p = publishers(*this);
    const auto training = make(Mode::fresh(), BehaviorKind::identification);
    EXPECT_EQ(training->asIfNote(), QStringList());
    EXPECT_FALSE(training->setByHand());

    training->setAsIfText({ { engine.asIfKey(p.door, p.count), QStringLiteral("4") },
        { engine.asIfKey(p.chat, p.unread), QStringLiteral("no") } });
    EXPECT_EQ(training->asIfNote(),
        QStringList { QStringLiteral("Taken as if: home · chat · unread = no; work · door · count = 4") });

    // "four" is no number, and the other key belongs to no flag and holds just blanks, so no value
    // comes out of either. setByHand() is still true: it goes by the texts that were entered, not
    // by the values parsed from them.
    training->setAsIfText({ { engine.asIfKey(p.door, p.count), QStringLiteral("four") },
        { QStringLiteral("gone|behavior|flag"), QStringLiteral(" \t") } });
    EXPECT_TRUE(training->asIf().isEmpty());
    EXPECT_EQ(training->asIfNote(), QStringList());
    EXPECT_TRUE(training->setByHand());
}

TEST_F(DerivedViewsTest, referencesFollowTheTrainedBehaviorsProject)
{
    // A new behavior has no project until the model's NewBehavior names one, so references start
    // out in full. The same training then gives the shorter form, which means the project is
    // looked up at each call and not fixed when the training is made.
    const Publishers p = publishers(*this);
    const auto fresh = make(Mode::fresh(), BehaviorKind::translation);
    EXPECT_EQ(fresh->projectID(), std::nullopt);
    EXPECT_EQ(
        fresh->reference(p.chat, QStringLiteral("unread")), QStringLiteral("{{Home}}.{{Chat}}.{{unread}}"));
    NewBehavior made;
    made.project = model.projects()[0].id;
    model.setNewBehavior(made);
    EXPECT_EQ(fresh->projectID(), model.projects()[0].id);
    EXPECT_EQ(fresh->reference(p.chat, QStringLiteral("unread")), QStringLiteral("{{Chat}}.{{unread}}"));
}

TEST_F(DerivedViewsTest, publishesNowFollowsTheInstructionsAsTheyStand)
{
    const Publishers p = publishers(*this);
    const auto training = make(Mode::refine(p.chat.id), BehaviorKind::identification);
    // Chat has compiled rules, but this training starts with empty instructions, which don't match
    // their source. Flags are given just for rules whose source is the text as it stands.
    EXPECT_TRUE(training->publishesNow().isEmpty());
    training->setInstructions(p.chat.compiled->source);
    EXPECT_EQ(training->publishesNow(), QList<FlagSpec> { p.unread });
    Compiled own;
    own.source = QStringLiteral("- record {{count}}");
    own.publishes = { p.count };
    // Rules held by the training itself count as well as those of the stored behavior. The match
    // is exact: one trailing space, added below, is enough to lose the flags.
    training->setCompiled(own);
    training->setInstructions(own.source);
    EXPECT_EQ(training->publishesNow(), QList<FlagSpec> { p.count });
    training->setInstructions(own.source + u' ');
    EXPECT_TRUE(training->publishesNow().isEmpty());
}

TEST_F(DerivedViewsTest, countsAndProblems)
{
    // The middle line holds three spaces and isn't counted, so three lines give 2 instructions.
    const auto training = make(Mode::fresh(), BehaviorKind::translation, QStringLiteral("- one\n   \n- two"));
    EXPECT_EQ(training->instructionCount(), 2);
    EXPECT_TRUE(training->problems().isEmpty());
    // References elsewhere in these tests have at most three parts: project, behavior and flag.
    // Four parts give one problem for the whole reference, not one for each part.
    training->setInstructions(QStringLiteral("- {{a}}.{{b}}.{{c}}.{{d}}"));
    EXPECT_EQ(training->problems().size(), 1);
    EXPECT_EQ(training->recordsNow(), std::nullopt);
}

// A typed text and whether it is taken for the command to compile.
struct CompileCase {
    const char* text;
    bool compiles;
};

class IsCompileTest : public ::testing::TestWithParam<CompileCase> { };

TEST_P(IsCompileTest, readsTheTypedCommand)
{
    EXPECT_EQ(Training::isCompile(QString::fromUtf8(GetParam().text)), GetParam().compiles);
}

// Letter case, spaces around and between the words, and dots at the end make no difference. Any
// further word, before, between or after, makes it an ordinary message, and so does a missing one.
INSTANTIATE_TEST_SUITE_P(Typed, IsCompileTest,
    ::testing::Values(CompileCase { "compile instructions", true },
        CompileCase { "  Compile   INSTRUCTIONS...\n", true }, CompileCase { "compile\tinstructions.", true },
        CompileCase { "compile the instructions", false }, CompileCase { "compile instructions now", false },
        CompileCase { "compile", false }));

// ---- Refining model ---------------------------------------------------------------------------

class RefiningTest : public TrainingParts { };

TEST_F(RefiningTest, choosingTheDefaultsStoresNothing)
{
    Behavior b;
    b.name = QStringLiteral("Chat");
    b = store(b);
    // The draft's id points at the stored behavior, so a choice made on the training is written to
    // the model too; both are checked below.
    const auto training = make(Mode::draft(b.id), BehaviorKind::translation);
    const ModelRef fallback = *model.settings().refiningDefault;
    EXPECT_EQ(training->ref(), fallback);
    EXPECT_EQ(training->offeredThinking(),
        (QList<Thinking> { Thinking::none, Thinking::low, Thinking::medium, Thinking::high }));

    // The level alone differs from the default, yet the model is stored along with it, although it
    // is the default one.
    training->chooseRefining(fallback, Thinking::high);
    EXPECT_EQ(training->refineModel(), fallback);
    EXPECT_EQ(training->refineThinking(), Thinking::high);
    EXPECT_EQ(training->thinking(), Thinking::high);
    EXPECT_EQ(model.behavior(b.id)->refineThinking, Thinking::high);

    // Once model and level both equal the defaults, the two stored choices are cleared together,
    // in the training and in the behavior. With nothing stored, ref() gives the default from the
    // settings, as it did at the start.
    training->chooseRefining(fallback, model.settings().thinking(fallback, true));
    EXPECT_EQ(training->refineModel(), std::nullopt);
    EXPECT_EQ(training->refineThinking(), std::nullopt);
    EXPECT_EQ(model.behavior(b.id)->refineModel, std::nullopt);
    EXPECT_EQ(model.behavior(b.id)->refineThinking, std::nullopt);
}

TEST_F(RefiningTest, aModelNoLongerOfferedFallsBackKeepingItsLevelFitted)
{
    const auto training = make(Mode::fresh(), BehaviorKind::translation);
    // A new id that no offered model has. The choice of level survives the fallback but is fitted:
    // max is not among the levels offered for the default model, whose highest is high.
    const ModelRef gone { QUuid::createUuid(), QStringLiteral("gone") };
    training->chooseRefining(gone, Thinking::max);
    EXPECT_EQ(training->ref(), model.settings().refiningDefault);
    EXPECT_EQ(training->thinking(), Thinking::high);

    // With the default gone as well there is no model left to fall back to, so there is no ref and
    // the one level on offer is none.
    model.changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    EXPECT_EQ(training->ref(), std::nullopt);
    EXPECT_EQ(training->thinking(), Thinking::none);
    EXPECT_EQ(training->offeredThinking(), QList<Thinking> { Thinking::none });
}

} // namespace
} // namespace tovanel::testing
