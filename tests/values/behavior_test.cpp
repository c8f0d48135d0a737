/*
 * Checks how behaviors and the projects holding them are read from JSON, written back, compared
 * and described. Two fixture texts, one with every key and one with the bare minimum, are altered
 * key by key and decoded either alone or wrapped in a project list. The tests separate several
 * outcomes of reading: a default is used, a part is dropped, a behavior is set aside but kept for
 * writing, or the whole document is refused. Entries set aside are reported through a list of
 * failures passed to the decoder. The last group compares the decoder for raw bytes with parsing
 * the whole text first and decoding that.
 */
#include "model/behavior.h"
#include "model/project.h"

#include "values_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::decoded;
using testing::holdsNull;
using testing::refusal;
using Projects = QList<Project>;

// Every key of a behavior, each holding something.
constexpr const char* fullBehavior = R"({
  "id": "0F0E0D0C-0B0A-4908-8706-050403020100",
  "name": "Door cam",
  "kind": "identification",
  "area": {"basis": "window", "rect": [[10, 20], [300, 200]], "windowSize": [800, 600],
           "anchor": "bottomRight",
           "window": {"bundleID": "org.cam", "appName": "Cam", "title": "Front door"}},
  "minSeconds": 2,
  "maxSeconds": 5.5,
  "watching": true,
  "instructions": "Click {{ok}} when it shows.",
  "record": {
    "lines": [{"id": "11111111-2222-3333-4444-555555555555", "name": "Ann", "language": "German",
               "original": "Hallo", "translation": "Hello", "group": "friends",
               "time": "2024-05-01T10:00:00Z"}],
    "languages": ["German"],
    "participants": [{"name": "Ann", "first": "2024-05-01T10:00:00Z", "languages": ["German"]}],
    "groups": [{"name": "friends", "languages": ["German"], "count": 1}]
  },
  "refineModel": {"provider": "00000000-0000-0000-0000-000000001234", "model": "qwen/qwen3.6-35b-a3b"},
  "refineThinking": "high",
  "floating": {"open": true, "frame": [[5, 6], [320, 480]], "onTop": false},
  "act": true,
  "notInUse": "waitForIt",
  "compiled": {"source": "Click {{ok}} when it shows.", "sentences": "Rule 1: click ok.",
               "rules": [{"when": "ok shows", "steps": [{"click": {"_0": "left"}}]}], "braces": true},
  "showArea": true,
  "onDemand": true,
  "failedMaking": {"asked": "5f0c2a9e4b7d13e8a6c1f0b2d4e6a8c0", "againAt": "2026-03-02T09:01:01Z",
                   "waitMs": 120000}
})";

// Holds just four keys, so whatever else a decoded behavior contains is a default.
constexpr const char* minimalBehavior = R"({
  "id": "0F0E0D0C-0B0A-4908-8706-050403020100", "name": "Chat", "kind": "translation",
  "area": {"basis": "screen", "rect": [[0, 0], [100, 50]], "windowSize": [0, 0], "anchor": "topLeft"}
})";

// Gives the fixture with one key added or replaced. The value is JSON text, so a string brings its
// own quotes, as in R"("yes")".
QByteArray withKey(const char* behavior, const QByteArray& key, const QByteArray& value)
{
    QJsonObject object = QJsonDocument::fromJson(behavior).object();
    // QJsonDocument takes an array or an object as its top level, so a bare value such as null or
    // 0.5 is wrapped in brackets and taken out again. Exactly one element must come back; an empty
    // value or "1,2" fails the test.
    const QJsonDocument inner = QJsonDocument::fromJson("[" + value + "]");
    if (object.isEmpty() || inner.array().size() != 1)
        ADD_FAILURE() << "fixture is not JSON: " << value.toStdString();
    object.insert(QString::fromUtf8(key), inner.array().at(0));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The argument is pasted between the brackets as it is, so several behaviors can be passed as one
// text joined by commas.
QByteArray inProjects(const QByteArray& behavior)
{
    return R"([{"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"Home","behaviors":[)" + behavior + "]}]";
}

TEST(BehaviorJson, AFullBehaviorReadsEveryField)
{
    // The fixture writes this id in upper case and the expectation in lower case; ids are compared
    // by value, not as text.
    const Behavior b = decoded<Behavior>(fullBehavior);
    EXPECT_EQ(b.id, QUuid::fromString(u"0f0e0d0c-0b0a-4908-8706-050403020100"));
    EXPECT_EQ(b.name, "Door cam");
    EXPECT_EQ(b.kind, BehaviorKind::identification);
    EXPECT_EQ(b.area.anchor, Corner::bottomRight);
    EXPECT_EQ(b.area.window->title, "Front door");
    EXPECT_EQ(b.minSeconds, 2.0);
    EXPECT_EQ(b.maxSeconds, 5.5);
    EXPECT_TRUE(b.watching);
    EXPECT_EQ(b.instructions, "Click {{ok}} when it shows.");
    ASSERT_EQ(b.record.lines.size(), 1);
    EXPECT_EQ(b.record.lines[0].group, QString("friends"));
    EXPECT_EQ(b.record.lines[0].time, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    // The fixture's participant has a "first" time but no "last", which must read as absent and
    // not as some default time.
    EXPECT_FALSE(b.record.participants[0].last);
    EXPECT_EQ(b.record.groups[0].count, 1);
    EXPECT_EQ(b.refineModel, (ModelRef { Provider::localID, "qwen/qwen3.6-35b-a3b" }));
    EXPECT_EQ(b.refineThinking, Thinking(Thinking::high));
    ASSERT_TRUE(b.floating);
    EXPECT_TRUE(b.floating->open);
    // A frame is stored as a pair of origin and size, so [[5, 6], [320, 480]] is 320 wide and 480
    // high, not a pair of corners.
    EXPECT_TRUE(sameRect(b.floating->frame, QRectF(5, 6, 320, 480)));
    EXPECT_TRUE(b.act);
    EXPECT_EQ(b.notInUse, NotInUse::waitForIt);
    ASSERT_TRUE(b.compiled);
    EXPECT_EQ(b.compiled->rules.size(), 1);
    EXPECT_TRUE(b.compiled->braces);
    EXPECT_TRUE(b.showArea);
    EXPECT_TRUE(b.onDemand);
    ASSERT_TRUE(b.failedMaking);
    EXPECT_EQ(b.failedMaking->asked, "5f0c2a9e4b7d13e8a6c1f0b2d4e6a8c0");
    EXPECT_EQ(b.failedMaking->againAt, QDateTime(QDate(2026, 3, 2), QTime(9, 1, 1), Qt::UTC));
    EXPECT_EQ(b.failedMaking->waitMs, 120000);
}

// Comparing the texts as well as the values catches a difference that the equality operator might
// not look at.
TEST(BehaviorJson, WriteThenReadGivesTheSameBehaviorAndTheSameText)
{
    const Behavior b = decoded<Behavior>(fullBehavior);
    const QByteArray written = encodeJson(b);
    const Behavior back = decoded<Behavior>(written);
    EXPECT_EQ(back, b);
    EXPECT_EQ(encodeJson(back), written);
}

TEST(BehaviorJson, TheWriterNeverWritesNullOrTheWindowNumber)
{
    Behavior b = decoded<Behavior>(minimalBehavior);
    // A window number is set so that the search below has something to find if the writer let it
    // through. The search runs over the whole text and thus covers nested objects too.
    b.area.window = WindowRef { std::nullopt, "Chat", "Lobby", 77 };
    const QJsonObject object = toJson(b).toObject();
    EXPECT_FALSE(holdsNull(object));
    EXPECT_FALSE(QJsonDocument(object).toJson().contains("windowID"));
    for (const char* key : { "refineModel", "refineThinking", "floating", "compiled", "failedMaking" })
        EXPECT_FALSE(object.contains(key)) << key;
    // The full fixture has 18 keys, and the five optional ones listed above are absent here, which
    // leaves 13. Fields at their default are therefore written out, although the minimal fixture
    // named just four. A new field in the JSON changes both counts.
    EXPECT_EQ(object.size(), 13);

    const QJsonObject full = toJson(decoded<Behavior>(fullBehavior)).toObject();
    EXPECT_EQ(full.size(), 18);
    EXPECT_FALSE(holdsNull(full));
}

TEST(BehaviorJson, AMinimalBehaviorTakesEveryDefault)
{
    const Behavior b = decoded<Behavior>(minimalBehavior);
    EXPECT_EQ(b.minSeconds, 3.0);
    EXPECT_EQ(b.maxSeconds, 3.0);
    EXPECT_FALSE(b.watching);
    EXPECT_TRUE(b.instructions.isEmpty());
    EXPECT_EQ(b.record, TranslationRecord {});
    EXPECT_FALSE(b.refineModel);
    EXPECT_FALSE(b.refineThinking);
    EXPECT_FALSE(b.floating);
    EXPECT_FALSE(b.act);
    EXPECT_EQ(b.notInUse, NotInUse::bringForward);
    EXPECT_FALSE(b.compiled);
    EXPECT_FALSE(b.showArea);
    EXPECT_FALSE(b.onDemand);
}

TEST(BehaviorJson, MaxSecondsFollowsMinSecondsWhenMissing)
{
    const Behavior half = decoded<Behavior>(withKey(minimalBehavior, "minSeconds", "0.5"));
    EXPECT_EQ(half.minSeconds, 0.5);
    EXPECT_EQ(half.maxSeconds, 0.5);
    const Behavior ten = decoded<Behavior>(withKey(minimalBehavior, "maxSeconds", "10"));
    EXPECT_EQ(ten.minSeconds, 3.0);
    EXPECT_EQ(ten.maxSeconds, 10.0);
}

TEST(BehaviorJson, NullReadsAsMissing)
{
    // The full fixture sets each of these keys to something other than its default, so getting the
    // default back shows that null had its effect. This leniency does not reach every key: a null
    // kind is refused further down.
    EXPECT_FALSE(decoded<Behavior>(withKey(fullBehavior, "watching", "null")).watching);
    EXPECT_FALSE(decoded<Behavior>(withKey(fullBehavior, "refineModel", "null")).refineModel);
    EXPECT_EQ(decoded<Behavior>(withKey(fullBehavior, "notInUse", "null")).notInUse, NotInUse::bringForward);
    EXPECT_EQ(decoded<Behavior>(withKey(fullBehavior, "record", "null")).record, TranslationRecord {});
    EXPECT_FALSE(decoded<Behavior>(withKey(fullBehavior, "failedMaking", "null")).failedMaking);
    // A wait that cannot be read only lets the rules be asked for at once; the rest is read.
    const Behavior unreadableWait
        = decoded<Behavior>(withKey(fullBehavior, "failedMaking", R"({"asked": 7})"));
    EXPECT_FALSE(unreadableWait.failedMaking);
    EXPECT_TRUE(unreadableWait.compiled);
}

class GarbageCompiled : public ::testing::TestWithParam<const char*> { };

// Unreadable rules cost the behavior its rules and nothing else. The last check decodes the same
// text directly as Compiled and expects a refusal, which proves that the fixture is truly
// unreadable and that the tolerance comes from reading it inside a behavior.
TEST_P(GarbageCompiled, IsDroppedAndTheRestIsRead)
{
    const Projects projects = decoded<Projects>(inProjects(withKey(fullBehavior, "compiled", GetParam())));
    ASSERT_EQ(projects.size(), 1);
    ASSERT_EQ(projects[0].behaviors.size(), 1);
    const Behavior& b = projects[0].behaviors[0];
    EXPECT_FALSE(b.compiled);
    EXPECT_EQ(b.name, "Door cam");
    EXPECT_EQ(b.notInUse, NotInUse::waitForIt);
    EXPECT_TRUE(b.onDemand);
    EXPECT_FALSE(toJson(b).toObject().contains("compiled"));
    EXPECT_FALSE(refusal<Compiled>(GetParam()).isEmpty()) << "the fixture must be unreadable on its own";
}

// The shapes go from a wrong type, through required members left out or of the wrong type, to a
// fault deep inside: an unknown button, a step naming two actions at once, an unknown test word
// and an unknown kind of published value.
INSTANTIATE_TEST_SUITE_P(Shapes, GarbageCompiled,
    ::testing::Values("42", R"("rules")", "[]", R"({"rules": []})",
        R"({"source": "a", "sentences": 1, "rules": []})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [{"click": {"_0": "middle"}}]}]})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [{"press": {"_0": "a"}, "type": {"_0": "b"}}]}]})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [],
            "requires": [{"read": {"behavior": "b", "flag": "f"}, "test": "maybe"}]}]})",
        R"({"source": "a", "sentences": "", "rules": [], "publishes": [{"name": "n", "kind": "colour"}]})"));

// Shared by the refused and the kept behaviors below. The value replaces the key's value in the
// full fixture and is JSON text.
struct BadCase {
    const char* name;
    const char* key;
    const char* value;
};

class UnreadableBehavior : public ::testing::TestWithParam<BadCase> { };

// A wrong type or an absent required member makes the whole document unreadable, not just the one
// behavior. An unknown word in a place that takes words is treated more mildly; KeptBehavior
// covers that.
TEST_P(UnreadableBehavior, RefusesTheWholeDocument)
{
    const QByteArray document = inProjects(withKey(fullBehavior, GetParam().key, GetParam().value));
    const QString reason = refusal<Projects>(document);
    EXPECT_FALSE(reason.isEmpty()) << GetParam().name;
}

// The id with braces is worth its own case because QUuid::fromString accepts that form, so the
// reader has to be stricter than the Qt call. "watching" is refused as text, although null is
// accepted for it.
INSTANTIATE_TEST_SUITE_P(Faults, UnreadableBehavior,
    ::testing::Values(BadCase { "kind null", "kind", "null" }, BadCase { "kind as number", "kind", "1" },
        BadCase { "watching as text", "watching", R"("yes")" },
        BadCase { "minSeconds as text", "minSeconds", R"("3")" },
        BadCase { "floating without onTop", "floating", R"({"open": true, "frame": [[0, 0], [1, 1]]})" },
        BadCase { "model reference without model", "refineModel",
            R"({"provider": "00000000-0000-0000-0000-000000001234"})" },
        BadCase { "area without anchor", "area",
            R"({"basis": "screen", "rect": [[0, 0], [1, 1]], "windowSize": [0, 0]})" },
        BadCase { "record line without time", "record",
            R"({"lines": [{"id": "11111111-2222-3333-4444-555555555555", "name": "", "language": "English",
                "original": "a", "translation": "a"}]})" },
        BadCase { "id with braces", "id", R"("{0F0E0D0C-0B0A-4908-8706-050403020100}")" }),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ---- What a newer version wrote ------------------------------------------------------------------

// The stored encoding of a JSON value: keys sorted, compact, as every version writes it.
QByteArray storedForm(const QByteArray& text)
{
    // The tests below compare byte for byte, so fixtures laid out by hand must first be brought
    // into the writer's own form. Text that is not JSON fails the test and yields an empty array.
    const auto parsed = parseJsonBytes(text);
    EXPECT_TRUE(parsed) << text.toStdString();
    return parsed ? encodeJsonBytes(parsed.value()) : QByteArray();
}

QJsonObject objectOf(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// A behavior as this version writes it, with members a newer version added at every level.
QByteArray newerBehavior()
{
    // Starts from text that was decoded and encoded again, so that the writer's defaults are
    // already in it and the members inserted below are the sole difference.
    QJsonObject b = objectOf(encodeJson(decoded<Projects>(inProjects(fullBehavior))[0].behaviors[0]));
    b.insert("priority", 3);
    // QJsonObject::value returns a copy, so the changed inner object must be inserted again or the
    // new member would be lost.
    const auto addTo = [&b](const QString& key, const QString& member, const QJsonValue& value) {
        QJsonObject inner = b.value(key).toObject();
        inner.insert(member, value);
        b.insert(key, inner);
    };
    addTo("area", "monitor", "HDMI-1");
    addTo("floating", "opacity", 0.8);
    addTo("refineModel", "variant", "fast");
    // Has to come after addTo has extended "area": this copy is inserted again as a whole, and one
    // taken earlier would wipe out "monitor". The same rule shapes the record below, where line,
    // list, record and behavior are put back from the inside out.
    QJsonObject area = b.value("area").toObject();
    QJsonObject window = area.value("window").toObject();
    window.insert("pid", 42);
    area.insert("window", window);
    b.insert("area", area);
    QJsonObject record = b.value("record").toObject();
    record.insert("pinned", QJsonArray { 1, 2 });
    QJsonArray lines = record.value("lines").toArray();
    QJsonObject line = lines.at(0).toObject();
    line.insert("reactions", QJsonArray { "+1" });
    lines.replace(0, line);
    record.insert("lines", lines);
    b.insert("record", record);
    return QJsonDocument(b).toJson(QJsonDocument::Compact);
}

TEST(ProjectsFromANewerVersion, SurviveALoadAndASaveByteForByte)
{
    // A second behavior of a kind this version lacks, and members it lacks on the project.
    const QByteArray unknownKind = withKey(minimalBehavior, "kind", R"("narration")");
    // The extra members "colour" and "isOpen" are spliced in by hand, and storedForm then sorts
    // them into place.
    const QByteArray document = storedForm(R"([{"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"Home",)"
                                           R"("isOpen":true,"colour":"teal","behaviors":[)"
        + newerBehavior() + "," + unknownKind + "]}]");
    QList<JsonFailure> aside;
    const auto read = decodeJsonBytes<Projects>(document, &aside);
    ASSERT_TRUE(read) << read.failure().text().toStdString();
    // This equality covers the extra members at each level as well as the whole behavior of the
    // unknown kind, including its position in the list.
    EXPECT_EQ(encodeJson(read.value()), document);

    ASSERT_EQ(read.value().size(), 1);
    ASSERT_EQ(read.value()[0].behaviors.size(), 1) << "the behavior of an unknown kind is out of use";
    EXPECT_EQ(read.value()[0].behaviors[0].name, "Door cam");
    EXPECT_TRUE(read.value()[0].behaviors[0].compiled);
    ASSERT_EQ(aside.size(), 1);
    // The path counts positions in the document, not in the list in memory: the unknown behavior
    // is entry 1 there, while the list in memory holds entry 0 alone.
    EXPECT_EQ(aside[0].path, "[0].behaviors[1].kind");
}

TEST(ProjectsFromANewerVersion, ChangesKeepWhatWasNotUnderstoodUntouched)
{
    // The unknown behavior now comes first, so the edited one is index 0 in memory but index 1 in
    // the document. Writing has to put the kept entry back in front of it.
    const QByteArray unknownKind = withKey(minimalBehavior, "kind", R"("narration")");
    const QByteArray document = storedForm(R"([{"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"Home",)"
                                           R"("isOpen":true,"colour":"teal","behaviors":[)"
        + unknownKind + "," + newerBehavior() + "]}]");
    Projects projects = decoded<Projects>(document);
    ASSERT_EQ(projects[0].behaviors.size(), 1);
    projects[0].name = QStringLiteral("House");
    Behavior& b = projects[0].behaviors[0];
    b.name = QStringLiteral("Front");
    b.area.rect = QRectF(1, 2, 30, 40);
    b.record.lines[0].translation = QStringLiteral("Hi");
    // A copy brings along the unknown members held in "kept". Clearing them gives the new behavior
    // a top level without "priority", and the new id keeps the two apart.
    Behavior added = b;
    added.id = QUuid::createUuid();
    added.kept = {};
    projects[0].behaviors.append(added);

    const QJsonArray before = QJsonDocument::fromJson(document).array();
    const QJsonObject project = QJsonDocument::fromJson(encodeJson(projects)).array().at(0).toObject();
    EXPECT_EQ(project.value("name"), "House");
    EXPECT_EQ(project.value("colour"), "teal");
    const QJsonArray behaviors = project.value("behaviors").toArray();
    // The kept unknown behavior, the edited one and the added copy, in that order.
    ASSERT_EQ(behaviors.size(), 3);
    EXPECT_EQ(behaviors.at(0), before.at(0).toObject().value("behaviors").toArray().at(0));
    const QJsonObject front = behaviors.at(1).toObject();
    // Each edit must reach the text while the unknown members beside it survive: "monitor"
    // although the rectangle was replaced, and "reactions" on the very line whose translation
    // changed.
    EXPECT_EQ(front.value("name"), "Front");
    EXPECT_EQ(front.value("priority"), 3);
    EXPECT_EQ(front.value("area").toObject().value("monitor"), "HDMI-1");
    EXPECT_EQ(front.value("area").toObject().value("window").toObject().value("pid"), 42);
    EXPECT_EQ(front.value("floating").toObject().value("opacity"), 0.8);
    EXPECT_EQ(front.value("refineModel").toObject().value("variant"), "fast");
    const QJsonObject record = front.value("record").toObject();
    EXPECT_EQ(record.value("pinned"), (QJsonArray { 1, 2 }));
    EXPECT_EQ(record.value("lines").toArray().at(0).toObject().value("reactions"), (QJsonArray { "+1" }));
    EXPECT_EQ(record.value("lines").toArray().at(0).toObject().value("translation"), "Hi");
    // The nested records of the copy keep what they were copied with; only its own top was cleared.
    EXPECT_FALSE(behaviors.at(2).toObject().contains("priority"));
}

class KeptBehavior : public ::testing::TestWithParam<BadCase> { };

// A behavior holding a word this version lacks is kept in the document as it was and left out of
// use; the rest of the document is read.
TEST_P(KeptBehavior, IsLeftOutOfUseAndWrittenBackAsItWas)
{
    const QByteArray document
        = storedForm(inProjects(withKey(fullBehavior, GetParam().key, GetParam().value)));
    QList<JsonFailure> aside;
    const auto read = decodeJsonBytes<Projects>(document, &aside);
    ASSERT_TRUE(read) << GetParam().name << ": " << read.failure().text().toStdString();
    // The document holds a single behavior, so setting it aside leaves the project in use with an
    // empty list.
    EXPECT_TRUE(read.value()[0].behaviors.isEmpty()) << GetParam().name;
    EXPECT_EQ(aside.size(), 1);
    // Picks the behaviors of the first project, so that the comparison is about the kept entry and
    // not about defaults the writer adds to the project.
    const auto behaviors = [](const QByteArray& projects) {
        return QJsonDocument::fromJson(projects).array().at(0).toObject().value("behaviors");
    };
    EXPECT_EQ(behaviors(encodeJson(read.value())), behaviors(document));
}

// The unknown corner sits one level down, inside "area", yet the whole behavior is set aside,
// since it cannot be used without a readable area. Reading an Area on its own with that corner is
// a refusal.
INSTANTIATE_TEST_SUITE_P(Words, KeptBehavior,
    ::testing::Values(BadCase { "unknown kind", "kind", R"("watching")" },
        BadCase { "unknown notInUse", "notInUse", R"("wait")" },
        BadCase { "unknown thinking", "refineThinking", R"("extreme")" },
        BadCase { "unknown corner", "area",
            R"({"basis": "screen", "rect": [[0, 0], [1, 1]], "windowSize": [0, 0], "anchor": "middle"})" }),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

class NewerCompiled : public ::testing::TestWithParam<const char*> { };

// Rules drive acting: rules understood in part are never used in part. Compiled rules holding
// anything this version does not know are kept as they were and the behavior has none, as when
// they cannot be read; the behavior itself stays in use.
TEST_P(NewerCompiled, AreKeptWholeAndNotUsed)
{
    const QByteArray document = storedForm(inProjects(withKey(fullBehavior, "compiled", GetParam())));
    QList<JsonFailure> aside;
    const auto read = decodeJsonBytes<Projects>(document, &aside);
    ASSERT_TRUE(read) << read.failure().text().toStdString();
    ASSERT_EQ(read.value()[0].behaviors.size(), 1);
    // The behavior stays in the list without rules, and the one reported failure stands for those
    // rules. The original text of "compiled" must still appear when the projects are written, so a
    // load and a save lose nothing.
    EXPECT_FALSE(read.value()[0].behaviors[0].compiled);
    EXPECT_EQ(aside.size(), 1);
    const auto compiled = [](const QByteArray& projects) {
        return QJsonDocument::fromJson(projects)
            .array()
            .at(0)
            .toObject()
            .value("behaviors")
            .toArray()
            .at(0)
            .toObject()
            .value("compiled");
    };
    EXPECT_EQ(compiled(encodeJson(read.value())), compiled(document));
}

// "onlyInWindow" and "signed" sit in rules that could otherwise be read in full. Elsewhere an
// extra member is carried along and the rest is used; here it might restrict what a rule may do,
// so it puts the whole set out of use.
INSTANTIATE_TEST_SUITE_P(Shapes, NewerCompiled,
    ::testing::Values(
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [{"drag": {"to": "bin"}}]}]})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [{"click": {"_0": "middle"}}]}]})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [], "onlyInWindow": "x"}]})",
        R"({"source": "a", "sentences": "", "rules": [], "publishes": [{"name": "n", "kind": "colour"}]})",
        R"({"source": "a", "sentences": "", "rules": [], "signed": true})"));

TEST(ProjectJson, DefaultsAndRequiredKeys)
{
    // A project needs an id and a name. Without "isOpen" it counts as open, and without
    // "behaviors" it has none; an empty list of projects is a valid document.
    const Projects projects
        = decoded<Projects>(R"([{"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"Home"}])");
    ASSERT_EQ(projects.size(), 1);
    EXPECT_TRUE(projects[0].isOpen);
    EXPECT_TRUE(projects[0].behaviors.isEmpty());
    EXPECT_FALSE(refusal<Projects>(R"([{"name":"Home"}])").isEmpty());
    EXPECT_FALSE(refusal<Projects>(R"([{"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"}])").isEmpty());
    EXPECT_TRUE(decoded<Projects>("[]").isEmpty());
}

TEST(ProjectJson, RoundTripKeepsOrderAndFields)
{
    Projects projects = decoded<Projects>(inProjects(QByteArray(fullBehavior) + "," + minimalBehavior));
    // Set to false because true is the default: a writer that dropped the key would otherwise go
    // unnoticed.
    projects[0].isOpen = false;
    const QByteArray written = encodeJson(projects);
    EXPECT_EQ(decoded<Projects>(written), projects);
    // Keys are written sorted, which puts "behaviors" before "id" and "act" before "area". The
    // true also shows that the full behavior, which acts, still comes before the minimal one.
    EXPECT_TRUE(written.startsWith(R"([{"behaviors":[{"act":true,"area":)"))
        << written.left(60).toStdString();
}

TEST(BehaviorEquality, TheWindowNumberTakesPart)
{
    Behavior a = decoded<Behavior>(fullBehavior);
    Behavior b = a;
    EXPECT_EQ(a, b);
    b.area.window->windowID = 9;
    EXPECT_NE(a, b);
    b = a;
    // 320 + 1e-12 is a different double from 320, yet QRectF's == would call the two equal because
    // it compares with a tolerance. Behavior equality therefore has to compare the frame exactly.
    b.floating->frame.setWidth(b.floating->frame.width() + 1e-12);
    EXPECT_NE(a, b);
}

struct ScheduleCase {
    double min;
    double max;
    bool onDemand;
    const char* text;
};

class BehaviorSchedule : public ::testing::TestWithParam<ScheduleCase> { };

// "on demand" wins over the interval, even when one is set. Equal ends collapse to a single
// number, and numbers carry no needless decimals: 2.5 stays as it is, and 10 must keep its zero.
// The range uses an en dash, hence fromUtf8.
TEST_P(BehaviorSchedule, InEnglish)
{
    Behavior b;
    b.minSeconds = GetParam().min;
    b.maxSeconds = GetParam().max;
    b.onDemand = GetParam().onDemand;
    EXPECT_EQ(b.schedule(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Texts, BehaviorSchedule,
    ::testing::Values(ScheduleCase { 2, 5, true, "on demand" }, ScheduleCase { 2, 5, false, "every 2–5 s" },
        ScheduleCase { 3, 3, false, "every 3 s" }, ScheduleCase { 2.5, 2.5, false, "every 2.5 s" },
        ScheduleCase { 0.25, 1, false, "every 0.25–1 s" }, ScheduleCase { 10, 10, false, "every 10 s" }));

// The "projects" document read in pieces side by side gives what parsing it whole and reading it
// gives: the same projects, the same first failure, the same entries set aside in order, the same
// text written back; text that the pieces cannot vouch for is read whole.
struct PiecesCase {
    // Free text with commas and apostrophes; the name generator at the end of the table makes it
    // usable.
    const char* name;
    QByteArray json;
    // What reading it whole gives, so the case is known to test what it names.
    qsizetype projects;
    // How many entries were left out of use while the rest was read.
    qsizetype setAside;
    // "-" means the document is read. Any other text is the path of the first failure, and an
    // empty one stands for a failure with no place inside the document, such as broken JSON or a
    // top level that is not a list.
    const char* failurePath;
};

class ProjectsInPieces : public ::testing::TestWithParam<PiecesCase> { };

TEST_P(ProjectsInPieces, GiveWhatReadingTheWholeGives)
{
    const PiecesCase& c = GetParam();
    QList<JsonFailure> wholeAside;
    // Parses the complete text and then decodes it, giving the reference for the comparison. A
    // parse failure is returned in the same result type, so both kinds of failure can be compared
    // alike.
    const auto whole = [&]() -> Result<Projects, JsonFailure> {
        const auto parsed = parseJsonBytes(c.json);
        if (!parsed)
            return parsed.failure();
        return decodeJson<Projects>(parsed.value(), &wholeAside);
    }();
    EXPECT_EQ(whole ? QStringLiteral("-") : whole.failure().path, QString::fromUtf8(c.failurePath));
    EXPECT_EQ(whole ? whole.value().size() : 0, c.projects);
    EXPECT_EQ(wholeAside.size(), c.setAside);

    QList<JsonFailure> piecesAside;
    const Result<Projects, JsonFailure> pieces = decodeJsonBytes<Projects>(c.json, &piecesAside);
    ASSERT_EQ(bool(pieces), bool(whole));
    // A failed result has no value to compare, so the test ends once both ways report the same
    // failure, path included.
    if (!whole) {
        EXPECT_EQ(pieces.failure(), whole.failure());
        return;
    }
    EXPECT_EQ(pieces.value(), whole.value());
    // The order counts too: entries set aside while reading several pieces must be listed as one
    // pass through the document would list them.
    EXPECT_EQ(piecesAside, wholeAside);
    EXPECT_EQ(encodeJson(pieces.value()), encodeJson(whole.value()));
}

// "more" is pasted between the name and the behaviors, so when given it has to end with its own
// comma, as in R"("isOpen":false,)". Empty behaviors give an empty list. The name is "P " and the
// first four characters of the id, such as "P AAAA".
QByteArray project(const char* id, const QByteArray& behaviors, const QByteArray& more = {})
{
    return R"({"id":")" + QByteArray(id) + R"(","name":"P )" + QByteArray(id).left(4) + R"(",)" + more
        + R"("behaviors":[)" + behaviors + "]}";
}

const char* const idA = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
const char* const idB = "BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

QByteArray twoProjects()
{
    return "[" + project(idA, QByteArray(fullBehavior) + "," + minimalBehavior, R"("isOpen":false,)") + ","
        + project(idB, minimalBehavior) + "]";
}

// The time is a number where text is expected. The fault lies four levels below the behavior,
// which makes the reported path worth checking.
QByteArray badLine()
{
    return withKey(minimalBehavior, "record",
        R"({"lines":[{"id":"11111111-2222-3333-4444-555555555555","name":"A","language":"German",)"
        R"("original":"x","translation":"y","time":5}]})");
}

INSTANTIATE_TEST_SUITE_P(Documents, ProjectsInPieces,
    ::testing::Values(PiecesCase { "two projects", twoProjects(), 2, 0, "-" },
        PiecesCase { "laid out with white space",
            QJsonDocument::fromJson(twoProjects()).toJson(QJsonDocument::Indented), 2, 0, "-" },
        PiecesCase { "empty", " \n[ ]\r\n", 0, 0, "-" },
        PiecesCase { "a project without behaviors", "[" + project(idA, "") + "]", 1, 0, "-" },
        PiecesCase { "members this version does not know, kept",
            "[" + project(idA, withKey(fullBehavior, "future", R"({"a":[1,{"b":"]}"}]})"), R"("extra":[1],)")
                + "]",
            1, 0, "-" },
        PiecesCase { "an unknown kind set aside into its project",
            "["
                + project(
                    idA, QByteArray(minimalBehavior) + "," + withKey(minimalBehavior, "kind", "\"teleport\""))
                + "," + project(idB, withKey(minimalBehavior, "kind", "\"teleport\"")) + "]",
            2, 2, "-" },
        PiecesCase { "a fault deep in a line",
            "[" + project(idA, minimalBehavior) + ","
                + project(idB, QByteArray(minimalBehavior) + "," + badLine()) + "]",
            0, 0, "[1].behaviors[1].record.lines[0].time" },
        PiecesCase { "a project's own fault before its behaviors'",
            "[" + project(idA, badLine(), R"("isOpen":"yes",)") + "]", 0, 0, "[0].isOpen" },
        PiecesCase { "the first fault in order wins",
            "[" + project(idA, badLine()) + R"(,{"name":"no id","behaviors":[]}])", 0, 0,
            "[0].behaviors[0].record.lines[0].time" },
        PiecesCase { "a null behavior", "[" + project(idA, QByteArray(minimalBehavior) + ",null") + "]", 0, 0,
            "[0].behaviors[1]" },
        PiecesCase { "behaviors that are no list",
            QByteArray("[") + R"({"id":")" + idA + R"(","name":"P","behaviors":null}])", 1, 0, "-" },
        PiecesCase { "behaviors named with an escape",
            QByteArray("[") + R"({"id":")" + idA + R"(","name":"P","behavio\u0072s":[)" + minimalBehavior
                + "]}]",
            1, 0, "-" },
        PiecesCase { "behaviors named twice",
            QByteArray("[") + R"({"behaviors":[)" + minimalBehavior + R"(],"id":")" + idA
                + R"(","name":"P","behaviors":[]}])",
            1, 0, "-" },
        PiecesCase { "texts holding brackets, quotes and escapes",
            "[" + project(idA, withKey(minimalBehavior, "name", R"("a\"]}{[\\\" \u00fc")")) + "]", 1, 0,
            "-" },
        PiecesCase { "cut short", twoProjects().chopped(2), 0, 0, "" },
        PiecesCase { "something after the list", twoProjects() + " x", 0, 0, "" },
        PiecesCase { "a bracket too many", "[" + project(idA, minimalBehavior) + "}]", 0, 0, "" },
        PiecesCase { "a broken behavior",
            "[" + project(idA, QByteArray(minimalBehavior).chopped(1) + ",") + "]", 0, 0, "" },
        PiecesCase { "not a list", "{}", 0, 0, "" }),
    [](const auto& info) {
        // Everything but letters and digits becomes an underscore, so case names must still differ
        // after that. The cast is needed because std::isalnum is undefined for negative values,
        // which a plain char can hold.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
} // namespace tovanel
