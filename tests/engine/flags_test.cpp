/*
 * Tests how the engine resolves named flag reads to the behavior that publishes them, keeps and
 * logs the readings, and decides a rule's requirements from them. The base fixture fills a model
 * with two projects and syncs the engine; the gate fixture builds on it with one reading and ten
 * seconds of elapsed time. Readings go in through publish as JSON with a reading time, and results
 * come back from stored values, act logs, flag lines, gates and the forceLook mark of a watch.
 * Time moves when a test advances the clock, so the order of publishing, acting and advancing
 * decides the outcome.
 */
#include "base/id_hash.h"
#include "engine/engine.h"

#include "base/uuid_text.h"
#include "engine_fixture.h"
#include "model/app_model.h"
#include "reading_fakes.h"
#include "text/references.h"
#include "text/times.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

FlagSpec yesNoFlag(const char* name)
{
    return FlagSpec { QString::fromUtf8(name), FlagKind::yesNo, std::nullopt, QString() };
}

// Names the project outright, so the read can resolve for a reader in another project or in none.
FlagRead fromLobby(const char* behavior, const char* flag)
{
    return FlagRead { QStringLiteral("Lobby"), QString::fromUtf8(behavior), QString::fromUtf8(flag), false };
}

// Carries no project name, so the lookup depends on the reader's own project: the same read finds
// Door from the Lobby and nothing from the Office.
FlagRead own(const char* behavior, const char* flag)
{
    return FlagRead { std::nullopt, QString::fromUtf8(behavior), QString::fromUtf8(flag), false };
}

// Differs from own() only in the last member, which lifts the limit to the reader's project. Its
// key starts with "*" where an own read has an empty project part.
FlagRead anywhere(const char* behavior, const char* flag)
{
    return FlagRead { std::nullopt, QString::fromUtf8(behavior), QString::fromUtf8(flag), true };
}

// The value stays empty for tests such as yes, no and there; above and below are given the number
// to compare with.
Requirement requirement(FlagRead read, Requirement::Test test, std::optional<double> value = std::nullopt)
{
    Requirement made;
    made.read = std::move(read);
    made.test = test;
    made.value = value;
    return made;
}

Rule ruleOn(QList<Requirement> requires_)
{
    Rule rule;
    rule.when = QStringLiteral("a bell");
    rule.requires_ = std::move(requires_);
    return rule;
}

// Inserting a name twice would keep the later value, as QJsonObject holds one value per key. Names
// go in exactly as written, which lets tests publish "Open" for the flag "open".
QJsonObject flags(std::initializer_list<std::pair<const char*, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto& [name, value] : members)
        object.insert(QString::fromUtf8(name), value);
    return object;
}

// Two projects and four behaviors. The Lobby holds "Door", an identification behavior without
// rules that records open (yes/no), people (a list), count (a number) and name (a text, never
// read), and after it "door", a
// translation behavior whose name differs only in case and that records lamp. The Office holds
// "Desk", which reads the Lobby's door across projects. "Draft" stands in no project, as a
// behavior being made does.
class FlagsTest : public ::testing::Test, protected EngineParts {
protected:
    FlagsTest()
    {
        engine.setLooping(false);
        // The order of the additions matters: Door must precede its namesake, because a read
        // resolves to the first behavior whose folded name matches.
        lobby = model.addProject().id;
        model.rename(lobby, QStringLiteral("Lobby"));
        office = model.addProject().id;
        model.rename(office, QStringLiteral("Office"));

        Compiled records;
        // The flag "open" must stay first: a later test drops it from the list with removeFirst().
        records.publishes = { yesNoFlag("open"),
            FlagSpec { QStringLiteral("people"), FlagKind::list, std::nullopt, QString() },
            FlagSpec { QStringLiteral("count"), FlagKind::number, std::nullopt, QString() },
            FlagSpec { QStringLiteral("name"), FlagKind::text, std::nullopt, QString() } };
        door = add(QStringLiteral("Door"), lobby, BehaviorKind::identification, records);
        doorLower = add(
            QStringLiteral("Porch"), lobby, BehaviorKind::translation, recording(QStringLiteral("lamp")));
        // Names are made unique when a behavior is added; stored projects may still hold such pairs.
        model.updateBehavior(doorLower, [](Behavior& changed) { changed.name = QStringLiteral("door"); });

        // Both reads are spelled differently from what they mean, "OPEN" for "open" and "door" for
        // "Door", so whatever relies on Desk's reads also relies on names being folded.
        Compiled reads;
        reads.reads = { fromLobby("Door", "OPEN"), anywhere("door", "count") };
        desk = add(QStringLiteral("Desk"), office, BehaviorKind::identification, reads);

        draft.id = QUuid::createUuid();
        draft.name = QStringLiteral("Draft");
        // The compiled part has to exist before its reads can be assigned through the arrow below.
        draft.compiled = Compiled {};
        // One publisher is read in three scopes. The first read cannot resolve, since the draft
        // has no project of its own; the other two reach Door.
        draft.compiled->reads
            = { own("Door", "open"), fromLobby("Door", "open"), anywhere("Door", "people") };
        // Comes after the model is complete, so that the engine takes in the behaviors, including
        // the renamed one.
        engine.sync();
    }

    // Returns the id the model reports for the added behavior, which the tests then use for every
    // lookup. The result is dereferenced unchecked, so the project must exist.
    QUuid add(const QString& name, const QUuid& project, BehaviorKind kind, Compiled compiled)
    {
        Behavior behavior = watchingBehavior(name, kind);
        behavior.compiled = std::move(compiled);
        return model.addBehavior(behavior, project)->id;
    }

    // Requires a behavior that is in the model and compiled; neither step is checked.
    QList<FlagSpec> specs(const QUuid& id) const { return model.behavior(id)->compiled->publishes; }
    // Counts from the wall time at which the fixture was built, not from the current time.
    // Negative offsets give readings older than the fixture.
    QDateTime at(qint64 ms) const { return start.addMSecs(ms); }
    // Desk's act log, oldest first.
    QStringList logOf(const QUuid& id) const
    {
        QStringList shown;
        // Prepending reverses the stored order, so expectations can be written in the order things
        // happened.
        for (const ActEntry& entry : engine.actLog().value(id))
            shown.prepend(entry.said.shown);
        return shown;
    }

    QUuid lobby;
    QUuid office;
    QUuid door;
    QUuid doorLower;
    QUuid desk;
    Behavior draft;
    // Taken while the fixture is constructed, before a test can advance the clock, and fixed from
    // then on.
    QDateTime start = clock.wallNow();
};

// ---- Resolution --------------------------------------------------------------------------------------

enum class Who { nobody, door, doorLower, desk };

// The name becomes part of the test's name, so it must be unique in its suite and made of letters,
// digits and underscores.
struct ResolveCase {
    const char* name;
    FlagRead read;
    // The reader's project and the reader itself.
    enum class From { lobby, office, none } from;
    // Behaviors are named by enum because their ids are created anew with each fixture, while the
    // parameters are shared and built without one.
    Who me;
    Who publisher;
    // Kept apart from publisher because a read may find its behavior and still have no flag: in
    // "first_namesake_only" Door is found, yet lamp is not recorded there.
    bool records;
};

class FlagsResolveTest : public FlagsTest, public ::testing::WithParamInterface<ResolveCase> {
protected:
    // An empty result serves two ends: no reader when passed to the engine, and no publisher when
    // compared with what was found.
    std::optional<QUuid> idOf(Who who) const
    {
        switch (who) {
        case Who::door:
            return door;
        case Who::doorLower:
            return doorLower;
        case Who::desk:
            return desk;
        case Who::nobody:
            break;
        }
        return std::nullopt;
    }
};

TEST_P(FlagsResolveTest, AReadMeansTheFirstOtherBehaviorOfItsName)
{
    const ResolveCase& c = GetParam();
    const std::optional<QUuid> project = c.from == ResolveCase::From::lobby ? std::optional<QUuid>(lobby)
        : c.from == ResolveCase::From::office                               ? std::optional<QUuid>(office)
                                                                            : std::nullopt;
    const std::optional<Behavior> found = engine.publisher(c.read, project, idOf(c.me));
    // Compares optional ids, so finding nobody where a behavior was expected, or the reverse,
    // fails without dereferencing an empty result.
    EXPECT_EQ(found ? std::optional<QUuid>(found->id) : std::nullopt, idOf(c.publisher));
    // The same arguments go to spec(), which must agree with publisher() on the behavior and in
    // addition requires that it records the flag.
    const std::optional<Engine::PublishedFlag> flag = engine.spec(c.read, project, idOf(c.me));
    EXPECT_EQ(flag.has_value(), c.records);
    if (flag) {
        EXPECT_EQ(flag->publisher.id, *idOf(c.publisher));
    }
}

using From = ResolveCase::From;

// The reader is skipped before the first match is taken. In "never_itself" Door reads "Door", so
// the second namesake answers and does record lamp; in "anywhere_never_itself" it answers again
// but has no "open", hence a publisher without a flag.
INSTANTIATE_TEST_SUITE_P(Reads, FlagsResolveTest,
    ::testing::Values(
        ResolveCase { "own_project", own("Door", "open"), From::lobby, Who::nobody, Who::door, true },
        ResolveCase {
            "case_and_punctuation", own("DOOR", "Open"), From::lobby, Who::nobody, Who::door, true },
        // The first namesake is the publisher even though only the second records the flag.
        ResolveCase {
            "first_namesake_only", own("door", "lamp"), From::lobby, Who::nobody, Who::door, false },
        ResolveCase { "never_itself", own("Door", "lamp"), From::lobby, Who::door, Who::doorLower, true },
        ResolveCase {
            "not_in_the_readers_project", own("Door", "open"), From::office, Who::desk, Who::nobody, false },
        ResolveCase {
            "across_projects", fromLobby("Door", "open"), From::office, Who::desk, Who::door, true },
        ResolveCase { "no_such_project", FlagRead { QStringLiteral("Attic"), "Door", "open", false },
            From::lobby, Who::nobody, Who::nobody, false },
        ResolveCase { "anywhere", anywhere("Door", "open"), From::office, Who::desk, Who::door, true },
        ResolveCase {
            "anywhere_never_itself", anywhere("door", "open"), From::none, Who::door, Who::doorLower, false },
        ResolveCase { "no_project_reads_nothing_of_its_own", own("Door", "open"), From::none, Who::nobody,
            Who::nobody, false },
        ResolveCase {
            "no_project_reads_across", fromLobby("Door", "open"), From::none, Who::nobody, Who::door, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The Office is found for Desk through its id. A draft that the model does not hold, and a missing
// id, both give an empty result rather than a failure.
TEST_F(FlagsTest, TheProjectOfABehaviorIsTheOneHoldingIt)
{
    EXPECT_EQ(engine.project(desk)->id, office);
    EXPECT_FALSE(engine.project(draft.id));
    EXPECT_FALSE(engine.project(std::nullopt));
}

TEST_F(FlagsTest, PublishersAreTheWatchingBehaviorsReadEachOnce)
{
    const Behavior reader = *model.behavior(desk);
    const auto ids = [](const QList<Behavior>& behaviors) {
        IdSet out;
        for (const Behavior& behavior : behaviors)
            out.insert(behavior.id);
        return out;
    };
    // The anywhere read of "door" means Door, which records no "count" but is listed all the same.
    EXPECT_EQ(ids(engine.publishers(reader, nullptr)), IdSet({ door }));
    // Desk's two reads both resolve to Door, so the list must hold one entry. The set compared
    // above would hide a duplicate, hence the separate check of the size.
    EXPECT_EQ(engine.publishers(reader, nullptr).size(), 1);

    // The first requirement names the reader itself and adds no publisher. The second means Door,
    // the first namesake, although only the other one records lamp.
    const Rule rule = ruleOn({ requirement(own("Desk", "open"), Requirement::Test::yes),
        requirement(anywhere("door", "lamp"), Requirement::Test::yes) });
    EXPECT_EQ(ids(engine.publishers(reader, &rule)), IdSet({ door }));

    // Once Door stops watching it drops out, and its namesake does not step in for it. All of the
    // draft's resolvable reads also mean Door, so its list is empty too.
    model.setWatching(door, false);
    EXPECT_TRUE(engine.publishers(reader, nullptr).isEmpty());
    EXPECT_TRUE(engine.publishers(draft, nullptr).isEmpty());
}

TEST_F(FlagsTest, TheLinkSignatureFollowsWhereEachReadResolves)
{
    // A copy, so the extra read of a behavior that does not exist changes the signature asked for
    // here and leaves the model alone.
    Compiled form = *model.behavior(desk)->compiled;
    form.reads.append(fromLobby("Gate", "shut"));
    // By key: "*|door|count" before "lobby|door|open" before "lobby|gate|shut".
    EXPECT_EQ(engine.linkage(form, office, desk),
        QStringLiteral("*|door|count=") + uuidText(door) + QStringLiteral(":number;lobby|door|open=")
            + uuidText(door) + QStringLiteral(":yesNo;lobby|gate|shut=stub"));
    EXPECT_EQ(engine.linkage(Compiled {}, office, desk), QString());

    // With Door gone, the namesake becomes the first match for "door", but it records only lamp.
    // Both reads therefore turn into stubs, as they would with no match at all.
    model.removeBehavior(door);
    EXPECT_EQ(engine.linkage(form, office, desk),
        QStringLiteral("*|door|count=stub;lobby|door|open=stub;lobby|gate|shut=stub"));
}

TEST_F(FlagsTest, WaitingNotesTellWhyEachDistinctReferenceWaits)
{
    const QString text
        = QStringLiteral("When {{Attic}}.{{Door}}.{{open}}, {{Gate}}.{{shut}} and "
                         "{{Door}}.{{lamp}}, or {{gate}}.{{SHUT}}, {{mine}} or {{Door}}.{{open}}");
    // Six behavior references give three notes. The second mention of Gate differs only in case
    // and counts as the same one, {{Door}}.{{open}} resolves from the Lobby, and {{mine}} names no
    // behavior and gets no note.
    EXPECT_EQ(engine.stubs(text, lobby, std::nullopt),
        QStringList({ QStringLiteral("{{Attic}}.{{Door}}.{{open}} waits: there is no project Attic yet."),
            QStringLiteral("{{Gate}}.{{shut}} waits: there is no behavior Gate there yet."),
            QStringLiteral("{{Door}}.{{lamp}} waits: Door does not record lamp yet.") }));
    const QList<FlagRef> references = References::distinct(QStringLiteral("{{Door}}.{{open}}"));
    ASSERT_EQ(references.size(), 1);
    // One reference, two readers: it resolves for the Lobby and waits for Desk, whose own project,
    // the Office, has no Door.
    EXPECT_FALSE(engine.stub(references.first(), lobby, std::nullopt));
    EXPECT_TRUE(engine.stub(references.first(), office, desk));
}

// ---- Publishing -------------------------------------------------------------------------------------

TEST_F(FlagsTest, FlagLinesShowEachReadByKeyWithOneRemark)
{
    // The keys sort by character code. "*" comes before letters and "|" after them, which is why
    // the read without a project stands last.
    const auto lines = [&](const IdSet& late) { return engine.flagLines(draft, late); };
    // By key: "*|door|people", "lobby|door|open", "|door|open".
    EXPECT_EQ(lines({}),
        QStringList({ QStringLiteral("- Door · people: unknown — not read yet"),
            QStringLiteral("- {{Lobby}}.{{Door}}.{{open}}: unknown — not read yet"),
            QStringLiteral("- {{Door}}.{{open}}: unknown — it is not there yet") }));

    // "Open" is stored under the flag "open". The draft's own read stays unknown even now, because
    // it is unresolved rather than merely unread.
    engine.publish(
        door, specs(door), flags({ { "Open", true }, { "people", QJsonArray { "Ann", "Bo" } } }), at(0));
    EXPECT_EQ(lines({ door }),
        QStringList({ QStringLiteral("- Door · people: [Ann, Bo] (not current: Door's newest reading did not "
                                     "come in time)"),
            QStringLiteral(
                "- {{Lobby}}.{{Door}}.{{open}}: yes (not current: Door's newest reading did not come "
                "in time)"),
            QStringLiteral("- {{Door}}.{{open}}: unknown — it is not there yet") }));

    // Not watching outweighs late.
    model.setWatching(door, false);
    engine.sync();
    // The clock has not been advanced since Door stopped watching, so the current time gives the
    // same text as the moment it stopped.
    const QString since = Times::shortText(clock.wallNow(), clock);
    EXPECT_EQ(lines({ door }).at(1),
        QStringLiteral("- {{Lobby}}.{{Door}}.{{open}}: yes (Door is not watching, since ") + since + u')');

    // A flag it no longer records keeps its reading, but no longer resolves.
    model.updateBehavior(door, [](Behavior& changed) { changed.compiled->publishes.removeFirst(); });
    EXPECT_EQ(
        lines({}).at(1), QStringLiteral("- {{Lobby}}.{{Door}}.{{open}}: unknown — it is not there yet"));
    EXPECT_TRUE(engine.flagValues().value(door).contains(QStringLiteral("open")));
    // Door has no reads, so there are no lines; its own flags are not listed for it.
    EXPECT_TRUE(engine.flagLines(*model.behavior(door), {}).isEmpty());
}

TEST_F(FlagsTest, AReaderWithoutRulesLogsWhatItReadOnlyWhenSomethingChanged)
{
    engine.publish(door, specs(door), flags({ { "count", 3 } }), at(0));
    clock.advanceMs(1000);
    // 3 and 3.0 are the same number, so nothing is logged, yet the reading's time still moves on
    // to 1000.
    engine.publish(door, specs(door), flags({ { "count", 3.0 } }), at(1000));
    EXPECT_EQ(engine.flagValues().value(door).value(QStringLiteral("count")),
        (FlagReading { FlagValue::number(3), at(1000) }));
    EXPECT_EQ(engine.flagsAsOf().value(door), clock.wallNow());
    // The text "no" is taken as the yes/no value no, and "other" is ignored because Door does not
    // record it. The log line then repeats the count held from before beside the new value.
    engine.publish(door, specs(door), flags({ { "open", "no" }, { "other", 1 } }), at(1000));
    // Nothing it records: nothing stored at all.
    engine.publish(door, specs(door), flags({ { "other", 2 } }), at(2000));
    engine.publish(door, specs(door), std::nullopt, at(2000));

    EXPECT_EQ(logOf(door),
        QStringList({ QStringLiteral("Read count = 3."), QStringLiteral("Read open = no; count = 3.") }));
    // Two entries, open and count: neither the unrecorded "other" nor a missing result left
    // anything behind.
    EXPECT_EQ(engine.flagValues().value(door).size(), 2);

    // A translation behavior, and a behavior with rules, publish without a word.
    engine.publish(doorLower, specs(doorLower), flags({ { "lamp", true } }), at(0));
    // A single rule without requirements is enough to silence the reading log, so the new count of
    // 4 adds no third line.
    model.updateBehavior(door, [](Behavior& changed) { changed.compiled->rules = { ruleOn({}) }; });
    engine.publish(door, specs(door), flags({ { "count", 4 } }), at(3000));
    EXPECT_TRUE(logOf(doorLower).isEmpty());
    EXPECT_EQ(logOf(door).size(), 2);
    EXPECT_EQ(engine.flagValues().value(doorLower).value(QStringLiteral("lamp")).value, FlagValue::yes());
}

TEST_F(FlagsTest, ReadersHoldingObjectsAreWokenByAChangeOfWhatTheyReadOrWhenTheyHeldForALatePublisher)
{
    const std::shared_ptr<Watch> reader = engine.watch(desk);
    ASSERT_TRUE(reader);
    engine.publish(door, specs(door), flags({ { "open", false } }), at(0));
    // Nothing held: nothing to wake for.
    EXPECT_FALSE(reader->forceLook);

    // The wake-up depends on the watch holding something. The earlier change of "open" passed
    // without effect while this list was empty.
    reader->held = { Found { QStringLiteral("bell"), QRectF(0, 0, 10, 10), 1, std::nullopt } };
    engine.publish(door, specs(door), flags({ { "open", false }, { "people", QJsonArray {} } }), at(100));
    EXPECT_FALSE(reader->forceLook) << "people changed, but Desk does not read it";

    // Desk reads "OPEN": a change of "open" wakes it.
    engine.publish(door, specs(door), flags({ { "open", true } }), at(200));
    EXPECT_TRUE(reader->forceLook);

    // The mark is cleared by hand so the next publication can be judged alone. That one repeats
    // "open" as true, so only the late entry for Door can wake the reader.
    reader->forceLook = false;
    reader->heldLate = { door, doorLower };
    engine.publish(door, specs(door), flags({ { "open", true } }), at(300));
    EXPECT_TRUE(reader->forceLook);
    // Publishing removes just the publisher that reported; the other late one is still waited for.
    EXPECT_EQ(reader->heldLate, IdSet({ doorLower }));

    // Its own publication never wakes the publisher.
    const std::shared_ptr<Watch> publisher = engine.watch(door);
    publisher->held = reader->held;
    // Door now holds objects, lists itself as late and publishes a changed value, so every other
    // ground for waking is present.
    publisher->heldLate = { door };
    engine.publish(door, specs(door), flags({ { "open", false } }), at(400));
    EXPECT_FALSE(publisher->forceLook);
}

TEST_F(FlagsTest, TheAsIfKeyIsProjectPublisherAndFlagFolded)
{
    // Folding lowers the case and turns the hyphen into a space. A behavior in no project leaves
    // the first part empty but keeps the separator, as the draft shows.
    EXPECT_EQ(
        engine.asIfKey(*model.behavior(door), yesNoFlag("Is-Open")), QStringLiteral("lobby|door|is open"));
    EXPECT_EQ(engine.asIfKey(draft, QStringLiteral("x")), QStringLiteral("|draft|x"));
}

// ---- Requirements and flag gates --------------------------------------------------------------------------

using Check = Requirement::Test;

// Names the Lobby because Desk stands in the Office, where a read of its own project would not
// find Door.
const Requirement deskSeesOpen = requirement(fromLobby("Door", "open"), Check::yes);

// Starts out with "open" read as yes one second before the fixture's start and no gate closed. The
// moment of acting lies ten seconds after the start, eleven after that reading.
class FlagGatesTest : public FlagsTest {
protected:
    FlagGatesTest()
    {
        engine.publish(door, specs(door), flags({ { "open", true } }), at(-1000));
        clock.advanceMs(10'000);
        acted = clock.wallNow();
    }
    // Has three outcomes: true for met, false for not met, and empty while it cannot be decided.
    // Tests compare the optional itself, since a plain truth check would mix up false and empty.
    std::optional<bool> met(
        const QList<Requirement>& requires_, const QHash<QString, FlagValue>& asIf = {}) const
    {
        return engine.requirementsMet(ruleOn(requires_), desk, std::nullopt, asIf);
    }
    QString openGate() const { return Engine::gateKey(door, QStringLiteral("open")); }

    QDateTime acted;
};

TEST_F(FlagGatesTest, AGateWaitsForAReadingTakenHalfASecondAfterTheAct)
{
    EXPECT_EQ(met({ deskSeesOpen }), true);
    // Acting closes the gate on each flag the rule required here, stamped with the current time.
    // The reading that has just satisfied the rule then no longer counts, and the answer turns
    // undecided.
    engine.actedOnFlags(ruleOn({ deskSeesOpen }), desk);
    EXPECT_EQ(engine.flagGates().value(openGate()), acted);
    EXPECT_EQ(met({ deskSeesOpen }), std::nullopt);

    // This is 10000, so the next two readings are taken at 10400 and 10500. The first is 400 ms
    // after the act and leaves the gate closed; the second is exactly 500 ms after it and opens
    // it.
    const qint64 actedMs = start.msecsTo(acted);
    engine.publish(door, specs(door), flags({ { "open", true } }), at(actedMs + 400));
    EXPECT_EQ(met({ deskSeesOpen }), std::nullopt);
    EXPECT_TRUE(engine.flagGates().contains(openGate()));

    // The value changes to no as the gate opens, so the answer false proves that the new reading
    // is judged and not the old yes.
    engine.publish(door, specs(door), flags({ { "open", false } }), at(actedMs + 500));
    EXPECT_FALSE(engine.flagGates().contains(openGate()));
    EXPECT_EQ(met({ deskSeesOpen }), false);
}

TEST_F(FlagGatesTest, ThePublisherIsNudgedThreeTimesWhileTheGateStaysClosed)
{
    const std::shared_ptr<Watch> publisher = engine.watch(door);
    QList<qint64> nudged;
    engine.actedOnFlags(ruleOn({ deskSeesOpen }), desk);
    // The mark is checked before the clock moves, so ms is the time since the act. Running to
    // 12000 passes 9500, where a fourth nudge at the same spacing would fall.
    for (qint64 ms = 0; ms <= 12'000; ms += 100) {
        if (publisher->forceLook) {
            nudged.append(ms);
            // Clearing the mark makes each nudge count once; left set, it would be recorded again
            // at every step.
            publisher->forceLook = false;
        }
        clock.advanceMs(100);
    }
    EXPECT_EQ(nudged, QList<qint64>({ 500, 3500, 6500 }));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(FlagGatesTest, NoNudgeFollowsOnceTheGateOpened)
{
    const std::shared_ptr<Watch> publisher = engine.watch(door);
    engine.actedOnFlags(ruleOn({ deskSeesOpen }), desk);
    clock.advanceMs(500);
    EXPECT_TRUE(publisher->forceLook);
    publisher->forceLook = false;
    // Read exactly 500 ms after the act, the earliest time that opens the gate. The ten seconds
    // that follow cover 3500 and 6500, when further nudges would have come.
    engine.publish(door, specs(door), flags({ { "open", true } }), clock.wallNow());
    clock.advanceMs(10'000);
    EXPECT_FALSE(publisher->forceLook);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(FlagGatesTest, AsIfValuesWinAndIgnoreTheGate)
{
    engine.actedOnFlags(ruleOn({ deskSeesOpen }), desk);
    const QString key = engine.asIfKey(*model.behavior(door), QStringLiteral("open"));
    // With the gate closed the answer would be undecided, so both true and false here can come
    // only from the given values.
    EXPECT_EQ(met({ deskSeesOpen }, { { key, FlagValue::yes() } }), true);
    EXPECT_EQ(met({ deskSeesOpen }, { { key, FlagValue::no() } }), false);
    // A value the test cannot judge fails it.
    const Requirement many = requirement(fromLobby("Door", "count"), Check::above, 1);
    EXPECT_EQ(met({ many },
                  { { engine.asIfKey(*model.behavior(door), QStringLiteral("count")),
                      FlagValue::text(QStringLiteral("2")) } }),
        false);
}

struct JudgeCase {
    const char* name;
    QList<Requirement> requires_;
    // Empty stands for undecided, which differs from false.
    std::optional<bool> met;
};

class FlagJudgeTest : public FlagGatesTest, public ::testing::WithParamInterface<JudgeCase> { };

// A null count and a null list are still readings, unlike name, which was never published. The
// null list counts as zero entries, so below 1 is met; the null number has nothing to compare, so
// below 1 fails.
TEST_P(FlagJudgeTest, ARuleIsMetNotMetOrUndecided)
{
    // Door has read no one and no count.
    engine.publish(
        door, specs(door), flags({ { "people", QJsonValue() }, { "count", QJsonValue() } }), acted);
    EXPECT_EQ(met(GetParam().requires_), GetParam().met);
}

// A failed requirement outweighs an undecided one: an unresolved read beside "open is no" gives
// false, while beside a met one it stays undecided. Comparing a yes/no value with a number counts
// as failed, even for yes above 0.
INSTANTIATE_TEST_SUITE_P(Rules, FlagJudgeTest,
    ::testing::Values(JudgeCase { "no_conditions", {}, true }, JudgeCase { "met", { deskSeesOpen }, true },
        JudgeCase { "above_on_yes_no", { requirement(fromLobby("Door", "open"), Check::above, 0) }, false },
        JudgeCase { "below_one_of_none_in_a_list",
            { requirement(fromLobby("Door", "people"), Check::below, 1) }, true },
        JudgeCase { "below_one_of_none_in_a_number",
            { requirement(fromLobby("Door", "count"), Check::below, 1) }, false },
        JudgeCase { "unresolved", { requirement(own("Door", "open"), Check::yes) }, std::nullopt },
        JudgeCase { "not_read_yet", { requirement(fromLobby("Door", "name"), Check::there) }, std::nullopt },
        JudgeCase { "unresolved_then_failing",
            { requirement(own("Gate", "shut"), Check::yes),
                requirement(fromLobby("Door", "open"), Check::no) },
            false },
        JudgeCase { "unresolved_then_met", { requirement(own("Gate", "shut"), Check::yes), deskSeesOpen },
            std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
