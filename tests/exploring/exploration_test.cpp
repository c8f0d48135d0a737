/*
 * Checks what an exploration does around its conversation: which settings it remembers for each
 * level, which views a level shows, how it picks a view's picture, and when its watcher asks the
 * model unprompted. Tests fill the fixture's model with projects and behaviors, open a level
 * through explore(), act on it, and compare its getters with the settings stored under the level's
 * key. The watcher tests move time with clock().advanceMs() and count the requests in host->asked.
 * An answer has to be scripted before the step that sets off its request.
 */
#include "exploring/exploration.h"

#include "exploration_fixture.h"
#include "store/sealed_file.h"
#include "text/times.h"

#include <QDir>
#include <QFile>

namespace tovanel {
namespace {

// Keeps the order of the list, so a comparison with its result checks the order of the views as
// well as which ones are there.
QStringList namesOf(const QList<Behavior>& behaviors)
{
    QStringList out;
    for (const Behavior& behavior : behaviors)
        out.append(behavior.name);
    return out;
}

// ---- Level, widening and remembered settings ------------------------------------------------------

ExploreSettings widenedBy(int widened)
{
    // The other fields keep their defaults, so a level seeded with this differs from a fresh one
    // in its widening alone.
    ExploreSettings settings;
    settings.widened = widened;
    return settings;
}

// A plain tag for the case tables: a real ExploreLevel for a project or a behavior needs an id,
// and that exists only once the test body has added it.
enum class Level { project, behavior, system };

// One call of widen() or narrow() on a level. A project counts 0 for itself and 1 with the system;
// a behavior counts 0 for itself, 1 with its project and 2 with the system.
struct WidenCase {
    const char* name;
    Level level;
    // Not used for the system level, which the test does not seed.
    int from;
    bool widening;
    // The argument of the call: true for the project's chip, false for the system's. A project
    // widens to 1 with either.
    bool projectChip;
    // Compared with the live value and the stored one; at the system level with the live one only,
    // since nothing may be stored there.
    int expected;
};

class WidenNarrow : public ExplorationFixture, public ::testing::WithParamInterface<WidenCase> { };

TEST_P(WidenNarrow, MovesTheViewAndRemembersIt)
{
    const WidenCase& c = GetParam();
    const QUuid project = addProject(QStringLiteral("Chats"));
    const QUuid behavior = addBehavior(project, QStringLiteral("Reader"));
    const ExploreLevel level = c.level == Level::project ? ExploreLevel::project(project)
        : c.level == Level::behavior                     ? ExploreLevel::behavior(behavior)
                                                         : ExploreLevel::system();
    // Stored before explore(), so the level opens already widened: BehaviorNarrowsOffSystem begins
    // at 2, and one narrow(false) takes it to 1.
    if (c.level != Level::system)
        model().changeSettings([&](Settings& s) { s.exploring.insert(level.key(), widenedBy(c.from)); });

    Exploration& exploring = explore(level);
    if (c.widening)
        exploring.widen(c.projectChip);
    else
        exploring.narrow(c.projectChip);

    EXPECT_EQ(exploring.widened(), c.expected);
    if (c.level == Level::system) {
        // The whole system has nothing to widen, and stores nothing.
        EXPECT_TRUE(model().settings().exploring.isEmpty());
        // The widening stays 0 here although the system is in view, so widened() alone does not
        // tell whether the system is included.
        EXPECT_TRUE(exploring.includesSystem());
        EXPECT_EQ(exploring.levels(), QList<ExploreLevel> { ExploreLevel::system() });
    } else {
        EXPECT_EQ(model().settings().exploring.value(level.key()).widened, c.expected);
    }
}

// The chips name a goal and do not count steps. For a behavior the system's chip goes from 0
// straight to 2, the project's chip leaves 2 as it is, narrowing off the system goes from 2 to 1,
// and narrowing off the project goes from 2 to 0. The lambda makes the case name part of the test
// name, so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Levels, WidenNarrow,
    ::testing::Values(WidenCase { "ProjectWidensToSystem", Level::project, 0, true, true, 1 },
        WidenCase { "ProjectSystemChipWidensToo", Level::project, 0, true, false, 1 },
        WidenCase { "ProjectNarrows", Level::project, 1, false, false, 0 },
        WidenCase { "BehaviorProjectChip", Level::behavior, 0, true, true, 1 },
        WidenCase { "BehaviorProjectChipKeepsSystem", Level::behavior, 2, true, true, 2 },
        WidenCase { "BehaviorSystemChip", Level::behavior, 0, true, false, 2 },
        WidenCase { "BehaviorNarrowsOffSystem", Level::behavior, 2, false, false, 1 },
        WidenCase { "BehaviorNarrowsOffSystemKeepsAlone", Level::behavior, 0, false, false, 0 },
        WidenCase { "BehaviorNarrowsOffProject", Level::behavior, 2, false, true, 0 },
        WidenCase { "SystemWidensNothing", Level::system, 0, true, false, 0 },
        WidenCase { "SystemNarrowsNothing", Level::system, 0, false, true, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

class ExplorationTest : public ExplorationFixture { };

// Opens one project twice. What was switched through the first exploration has to be found by the
// second, which shares nothing with it here but the stored settings and the host.
TEST_F(ExplorationTest, ALevelStartsWithWhatItsLastExplorationLeft)
{
    const QUuid project = addProject(QStringLiteral("Chats"));
    EXPECT_EQ(explore(ExploreLevel::project(project)).widened(), 0);
    EXPECT_FALSE(exploration->act());
    EXPECT_FALSE(exploration->selfImprove());
    EXPECT_FALSE(exploration->modelRef());

    exploration->setAct(true);
    exploration->setSelfImprove(true);
    exploration->widen(true);
    // Act comes back on even where acting is no longer allowed: nothing is tested at the start.
    host->allowed = false;
    Exploration& again = explore(ExploreLevel::project(project));
    EXPECT_TRUE(again.act());
    EXPECT_TRUE(again.selfImprove());
    EXPECT_EQ(again.widened(), 1);
}

// Only the refused attempt counts as an ask: switching on with permission and switching off
// without it both leave accessibilityAsks at 1.
TEST_F(ExplorationTest, ActNeedsPermissionToComeOnButNeverToGoOff)
{
    Exploration& exploring = explore(ExploreLevel::system());
    host->allowed = false;
    exploring.setAct(true);
    EXPECT_FALSE(exploring.act());
    EXPECT_EQ(host->accessibilityAsks, 1);
    // Looks for the key itself, because a refused switch must not leave an entry behind, not even
    // one with Act off.
    EXPECT_FALSE(model().settings().exploring.contains(QStringLiteral("system")));

    host->allowed = true;
    exploring.setAct(true);
    EXPECT_TRUE(model().settings().exploring.value(QStringLiteral("system")).act);
    // Permission is withdrawn again before switching off, so a check on the way off would show up
    // as a second ask.
    host->allowed = false;
    exploring.setAct(false);
    EXPECT_FALSE(exploring.act());
    EXPECT_FALSE(model().settings().exploring.value(QStringLiteral("system")).act);
    EXPECT_EQ(host->accessibilityAsks, 1);
}

TEST_F(ExplorationTest, ChoosingTheDefaultsFollowsThemAgain)
{
    Exploration& exploring = explore(ExploreLevel::system());
    // The fixture's settings must hold a refining default here, since the optional is read
    // directly.
    const ModelRef mine = *model().settings().refiningDefault;
    const Thinking usual = model().settings().thinking(mine, true);
    // Surely differs from the usual thinking: high turns into low, and anything else turns into
    // high.
    const Thinking other = usual == Thinking::high ? Thinking::low : Thinking::high;

    // The model equals the default, but the differing thinking is enough to store the pair, so
    // modelRef() is set as well.
    exploring.choose(mine, other);
    EXPECT_EQ(exploring.modelRef(), mine);
    EXPECT_EQ(exploring.thinking(), other);
    EXPECT_EQ(model().settings().exploring.value(QStringLiteral("system")).thinking, other);

    // The default model with its usual thinking is stored as no choice at all: both optionals are
    // empty again, and thinkingNow() supplies the value in effect.
    exploring.choose(mine, usual);
    EXPECT_FALSE(exploring.modelRef());
    EXPECT_FALSE(exploring.thinking());
    EXPECT_EQ(exploring.thinkingNow(), usual);

    // A model no longer offered stays chosen, while the default stands in for it.
    const ModelRef gone { QUuid::createUuid(), QStringLiteral("gone") };
    // modelRef() reports the choice as it was made, ref() the model that takes its place.
    exploring.choose(gone, Thinking::high);
    EXPECT_EQ(exploring.modelRef(), gone);
    EXPECT_EQ(exploring.ref(), mine);
}

// ---- Views ------------------------------------------------------------------------------------------

struct ViewsCase {
    const char* name;
    Level level;
    // Stored under the level's key before the level is opened, on the same scale as in WidenCase.
    int widened;
    // Removed before the views are read: the project or the behavior explored.
    bool removed;
    // In the order views() must give: Chats before Games, and within a project as the behaviors
    // were added.
    QStringList expected;
};

class ViewsAt : public ExplorationFixture, public ::testing::WithParamInterface<ViewsCase> { };

// Two projects with two behaviors each, so that a sibling or another project's behavior that slips
// into the views shows up by name.
TEST_P(ViewsAt, FollowTheLevelAndItsWidening)
{
    const ViewsCase& c = GetParam();
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid games = addProject(QStringLiteral("Games"));
    const QUuid reader = addBehavior(chats, QStringLiteral("Reader"));
    addBehavior(chats, QStringLiteral("Writer"));
    addBehavior(games, QStringLiteral("Board"));
    addBehavior(games, QStringLiteral("Lone"));
    ExploreLevel level = ExploreLevel::system();
    if (c.level == Level::project)
        level = ExploreLevel::project(chats);
    if (c.level == Level::behavior)
        level = ExploreLevel::behavior(reader);
    model().changeSettings([&](Settings& s) { s.exploring.insert(level.key(), widenedBy(c.widened)); });
    Exploration& exploring = explore(level);
    // Removed after explore(), so the case is about an open exploration whose level disappears
    // under it; views() has to follow the model as it is now.
    if (c.removed) {
        if (c.level == Level::project)
            model().removeProject(chats);
        else
            model().removeBehavior(reader);
    }
    EXPECT_EQ(namesOf(exploring.views()), c.expected);
}

// A removed project still shows Board and Lone when widened, because the system part does not
// depend on it. A removed behavior shows nothing at 1, although Writer is still in its project.
INSTANTIATE_TEST_SUITE_P(Levels, ViewsAt,
    ::testing::Values(ViewsCase { "Project", Level::project, 0, false, { "Reader", "Writer" } },
        ViewsCase { "ProjectWidened", Level::project, 1, false, { "Reader", "Writer", "Board", "Lone" } },
        ViewsCase { "RemovedProject", Level::project, 0, true, {} },
        ViewsCase { "RemovedProjectWidened", Level::project, 1, true, { "Board", "Lone" } },
        ViewsCase { "Behavior", Level::behavior, 0, false, { "Reader" } },
        ViewsCase { "BehaviorWithProject", Level::behavior, 1, false, { "Reader", "Writer" } },
        ViewsCase {
            "BehaviorWithSystem", Level::behavior, 2, false, { "Reader", "Writer", "Board", "Lone" } },
        ViewsCase { "RemovedBehavior", Level::behavior, 1, true, {} },
        ViewsCase { "RemovedBehaviorAlone", Level::behavior, 0, true, {} },
        ViewsCase { "System", Level::system, 0, false, { "Reader", "Writer", "Board", "Lone" } }),
    [](const auto& info) { return std::string(info.param.name); });

// Removing the project takes its behavior along, so one call makes both levels gone. The name then
// falls back to the kind of level, which the level itself still knows.
TEST_F(ExplorationTest, AGoneLevelIsNamedForWhatItWas)
{
    const QUuid project = addProject(QStringLiteral("Chats"));
    const QUuid behavior = addBehavior(project, QStringLiteral("Reader"));
    EXPECT_EQ(Exploration::name(ExploreLevel::behavior(behavior), model()), QStringLiteral("Reader"));
    model().removeProject(project);
    EXPECT_EQ(Exploration::name(ExploreLevel::project(project), model()), QStringLiteral("a project"));
    EXPECT_EQ(Exploration::name(ExploreLevel::behavior(behavior), model()), QStringLiteral("a behavior"));
    EXPECT_EQ(Exploration::name(ExploreLevel::system(), model()), QStringLiteral("Tovanel"));
}

// Case, underscores, hyphens and outer spaces do not count in a match. Different words find
// nothing, whether one view is there to choose from or two.
TEST_F(ExplorationTest, AModelsNameFindsItsViewLooselyAndNoOtherName)
{
    const QUuid project = addProject(QStringLiteral("Chats"));
    const QUuid reader = addBehavior(project, QStringLiteral("Chat Reader"));
    Exploration& exploring = explore(ExploreLevel::behavior(reader));
    // The only view in view is not what another name means.
    EXPECT_FALSE(exploring.view(QStringLiteral("something else")));
    EXPECT_EQ(exploring.view(QStringLiteral("chat reader"))->id, reader);

    addBehavior(project, QStringLiteral("Writer"));
    exploring.widen(true);
    EXPECT_EQ(exploring.view(QStringLiteral("chat_reader "))->id, reader);
    EXPECT_EQ(exploring.view(QStringLiteral("CHAT-READER"))->id, reader);
    EXPECT_FALSE(exploring.view(QStringLiteral("something else")));
}

// ---- Pictures and liveness ----------------------------------------------------------------------------

class ExplorationPictures : public ExplorationFixture {
protected:
    ExplorationPictures()
        : ExplorationFixture(true)
    {
        behavior = addBehavior(addProject(QStringLiteral("Chats")), QStringLiteral("Reader"));
    }

    // Looks the behavior up anew and returns a copy, so picture() and liveness() get its present
    // state, for example after setWatching().
    Behavior current() const { return *host->model_->behavior(behavior); }
    // A path in the behavior's own snapshot folder, where a file a test writes is picked up like
    // one the store kept.
    QString keptPath(const QString& fileName) const
    {
        return host->store->snapshotFolder(behavior) + u'/' + fileName;
    }

    QUuid behavior;
};

// The order of preference is the engine's latest picture, then the newest kept file, then none.
// Files of seconds 10 and 20 give the one of 20, and a sight at second 30 outranks both.
TEST_F(ExplorationPictures, TheEnginesLatestElseTheNewestKeptSnapshot)
{
    Exploration& exploring = explore(ExploreLevel::behavior(behavior));
    EXPECT_FALSE(exploring.picture(current()));
    EXPECT_EQ(exploring.liveness(current()), QStringLiteral("Not seen yet"));

    host->store->keepSnapshot("older", behavior, at(10));
    host->store->keepSnapshot("newer", behavior, at(20));
    const std::optional<Exploration::Picture> kept = exploring.picture(current());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->png, QByteArray("newer"));
    EXPECT_EQ(kept->time, at(20));
    EXPECT_EQ(
        exploring.liveness(current()), QStringLiteral("Last seen ") + Times::shortText(at(20), clock()));

    see(behavior, 30, "latest");
    EXPECT_EQ(exploring.picture(current())->png, QByteArray("latest"));
}

// Shows the caching by overwriting the file with bytes that cannot be unsealed: a second read
// could not give "first" again. Only the next snapshot, a file of its own, makes picture() read
// once more.
TEST_F(ExplorationPictures, AKeptSnapshotIsOpenedOncePerFile)
{
    Exploration& exploring = explore(ExploreLevel::behavior(behavior));
    host->store->keepSnapshot("first", behavior, at(10));
    const QString path = host->store->keptSnapshotFiles(behavior).last();
    ASSERT_EQ(exploring.picture(current())->png, QByteArray("first"));

    // The same file is not read again: a redraw costs no decryption.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a sealed box at all, and longer than its overhead");
    file.close();
    EXPECT_EQ(exploring.picture(current())->png, QByteArray("first"));

    host->store->keepSnapshot("second", behavior, at(20));
    EXPECT_EQ(exploring.picture(current())->png, QByteArray("second"));
}

// A kept picture takes its time from its file name. A name that is no number counts as 0
// milliseconds, which is the start of 1970, and the picture is still shown.
TEST_F(ExplorationPictures, ANameThatIsNoNumberIs1970AndAForeignSealIsNoPicture)
{
    Exploration& exploring = explore(ExploreLevel::behavior(behavior));
    host->store->keepSnapshot("numbered", behavior, at(10));
    // The numbered snapshot has to be on disk before other files are put beside it, or the test
    // would not show which of them wins.
    host->store->waitForWrites();
    // "x" sorts after the digits, so it is the newest.
    ASSERT_FALSE(
        SealedFile { keptPath(QStringLiteral("x-later.sealed")) }.write("named", host->store->key()));
    const std::optional<Exploration::Picture> named = exploring.picture(current());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->png, QByteArray("named"));
    EXPECT_EQ(named->time, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

    // A false result means the write went well. The "y" sorts after "x-later", so this file is now
    // the newest, and it is sealed with a random key instead of the store's.
    ASSERT_FALSE(SealedFile { keptPath(QStringLiteral("y-foreign.sealed")) }.write(
        "foreign", *SymmetricKey::random()));
    // There is no falling back to the older files, though both can be read: if the newest cannot
    // be opened, the view has no picture.
    EXPECT_FALSE(exploring.picture(current()));
    EXPECT_EQ(exploring.liveness(current()), QStringLiteral("Not seen yet"));
}

// Live needs two things at once: the watching flag in the model, and the engine having taken that
// flag up.
TEST_F(ExplorationPictures, LiveOnlyWhileItWatchesAndTheEngineWatchesIt)
{
    Exploration& exploring = explore(ExploreLevel::behavior(behavior));
    see(behavior, 10);
    model().setWatching(behavior, true);
    // Watching, but the engine has not started it: it is not live.
    EXPECT_EQ(
        exploring.liveness(current()), QStringLiteral("Last seen ") + Times::shortText(at(10), clock()));
    // Brings the engine in line with the model; until then the flag set above has no effect on
    // liveness().
    engine().sync();
    EXPECT_EQ(exploring.liveness(current()), QStringLiteral("Live"));
}

// ---- The watcher ----------------------------------------------------------------------------------

class ExplorationWatcher : public ExplorationFixture {
protected:
    // Each test begins after an opening turn, so host->asked already holds 1 request. The sight
    // and the scripted reply must come before start(), which asks at once.
    ExplorationWatcher()
    {
        reader = addBehavior(addProject(QStringLiteral("Chats")), QStringLiteral("Reader"));
        see(reader, 0);
        scriptReply();
        explore(ExploreLevel::behavior(reader)).start();
    }

    QUuid reader;
};

// The 30 seconds run from the opening turn. The view changes at second 1, nothing is asked at 28
// s, and the next 2 s complete the interval.
TEST_F(ExplorationWatcher, LooksAtAChangedViewAtMostEveryThirtySeconds)
{
    ASSERT_EQ(host->asked.size(), 1);
    see(reader, 1);
    scriptReply();
    clock().advanceMs(28'000);
    EXPECT_EQ(host->asked.size(), 1);
    clock().advanceMs(2'000);
    ASSERT_EQ(host->asked.size(), 2);
    EXPECT_TRUE(
        lastMessage().text.startsWith(QStringLiteral("(A view changed: Reader. Look at it, write down what "
                                                     "is new, and ask about what you do not understand.)")));
    EXPECT_EQ(lastMessage().images.size(), 1);

    // Nothing newer: no turn, however long it waits.
    clock().advanceMs(120'000);
    EXPECT_EQ(host->asked.size(), 2);
}

// While paused, a changed view and 60 seconds, two full intervals, bring no request.
TEST_F(ExplorationWatcher, PausingHoldsTheLooksAndResumingLooksAtOnce)
{
    exploration->setPaused(true);
    see(reader, 1);
    clock().advanceMs(60'000);
    EXPECT_EQ(host->asked.size(), 1);

    // Resuming forces a look: neither the 30 seconds nor a change is needed.
    see(reader, 0);
    scriptReply();
    exploration->setPaused(false);
    ASSERT_EQ(host->asked.size(), 2);
    // No name stands after the colon because the sight at second 0 is no newer than the picture
    // the opening sent, so the forced look has no changed view to list.
    EXPECT_TRUE(
        lastMessage().text.startsWith(QStringLiteral("(A view changed: . Look at it, write down what is new, "
                                                     "and ask about what you do not understand.)")));
}

// A question from the model stops the automatic turns, so that they do not pile up while the user
// has yet to answer.
TEST_F(ExplorationWatcher, AQuestionHoldsTheWatcherUntilTheUserAnswers)
{
    see(reader, 1);
    script(QStringLiteral(R"({"reply": "Hm.", "question": "What is the red dot?"})"));
    // Pausing and resuming forces a look at once, which fetches the scripted question without
    // moving the clock.
    exploration->setPaused(true);
    exploration->setPaused(false);
    ASSERT_TRUE(exploration->waiting());
    EXPECT_EQ(exploration->asked(), 1);

    see(reader, 2);
    // Three intervals with a newer picture, and still 2 requests: the opening and the one that
    // brought the question.
    clock().advanceMs(90'000);
    EXPECT_EQ(host->asked.size(), 2);
    // Resuming while the model waits does not look either.
    exploration->setPaused(true);
    exploration->setPaused(false);
    EXPECT_EQ(host->asked.size(), 2);

    scriptReply();
    // Any message of the user counts as the answer; it need not refer to the question.
    sendText(QStringLiteral("A new message"));
    EXPECT_EQ(exploration->answered(), 1);
    EXPECT_FALSE(exploration->waiting());
    EXPECT_EQ(host->asked.size(), 3);
}

TEST_F(ExplorationWatcher, AfterStopNothingMoreIsAsked)
{
    exploration->stop();
    see(reader, 5);
    clock().advanceMs(120'000);
    EXPECT_EQ(host->asked.size(), 1);
    // The timer itself must be gone, beyond the fact that no request follows.
    EXPECT_EQ(clock().pendingTimers(), 0u);
}

// The default is cleared after the opening. The watcher adds no note about the missing model,
// unlike a message of the user's, since such a note would come back with each interval.
TEST_F(ExplorationWatcher, WithoutAModelTheWatcherStaysQuiet)
{
    model().changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    const qsizetype shown = exploration->turns().size();
    see(reader, 5);
    clock().advanceMs(120'000);
    EXPECT_EQ(host->asked.size(), 1);
    EXPECT_EQ(exploration->turns().size(), shown);
}

} // namespace
} // namespace tovanel
