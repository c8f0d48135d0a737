#include "model/behavior.h"
#include "model/project.h"

#include "values_fixtures.h"

#include <QJsonDocument>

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
  "onDemand": true
})";

constexpr const char* minimalBehavior = R"({
  "id": "0F0E0D0C-0B0A-4908-8706-050403020100", "name": "Chat", "kind": "translation",
  "area": {"basis": "screen", "rect": [[0, 0], [100, 50]], "windowSize": [0, 0], "anchor": "topLeft"}
})";

QByteArray withKey(const char* behavior, const QByteArray& key, const QByteArray& value)
{
    QJsonObject object = QJsonDocument::fromJson(behavior).object();
    const QJsonDocument inner = QJsonDocument::fromJson("[" + value + "]");
    if (object.isEmpty() || inner.array().size() != 1)
        ADD_FAILURE() << "fixture is not JSON: " << value.toStdString();
    object.insert(QString::fromUtf8(key), inner.array().at(0));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray inProjects(const QByteArray& behavior)
{
    return R"([{"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"Home","behaviors":[)" + behavior + "]}]";
}

TEST(BehaviorJson, AFullBehaviorReadsEveryField)
{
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
    EXPECT_FALSE(b.record.participants[0].last);
    EXPECT_EQ(b.record.groups[0].count, 1);
    EXPECT_EQ(b.refineModel, (ModelRef { Provider::localID, "qwen/qwen3.6-35b-a3b" }));
    EXPECT_EQ(b.refineThinking, Thinking(Thinking::high));
    ASSERT_TRUE(b.floating);
    EXPECT_TRUE(b.floating->open);
    EXPECT_TRUE(sameRect(b.floating->frame, QRectF(5, 6, 320, 480)));
    EXPECT_TRUE(b.act);
    EXPECT_EQ(b.notInUse, NotInUse::waitForIt);
    ASSERT_TRUE(b.compiled);
    EXPECT_EQ(b.compiled->rules.size(), 1);
    EXPECT_TRUE(b.compiled->braces);
    EXPECT_TRUE(b.showArea);
    EXPECT_TRUE(b.onDemand);
}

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
    b.area.window = WindowRef { std::nullopt, "Chat", "Lobby", 77 };
    const QJsonObject object = toJson(b).toObject();
    EXPECT_FALSE(holdsNull(object));
    EXPECT_FALSE(QJsonDocument(object).toJson().contains("windowID"));
    for (const char* key : { "refineModel", "refineThinking", "floating", "compiled" })
        EXPECT_FALSE(object.contains(key)) << key;
    EXPECT_EQ(object.size(), 13);

    const QJsonObject full = toJson(decoded<Behavior>(fullBehavior)).toObject();
    EXPECT_EQ(full.size(), 17);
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
    EXPECT_FALSE(decoded<Behavior>(withKey(fullBehavior, "watching", "null")).watching);
    EXPECT_FALSE(decoded<Behavior>(withKey(fullBehavior, "refineModel", "null")).refineModel);
    EXPECT_EQ(decoded<Behavior>(withKey(fullBehavior, "notInUse", "null")).notInUse, NotInUse::bringForward);
    EXPECT_EQ(decoded<Behavior>(withKey(fullBehavior, "record", "null")).record, TranslationRecord {});
}

class GarbageCompiled : public ::testing::TestWithParam<const char*> { };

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

INSTANTIATE_TEST_SUITE_P(Shapes, GarbageCompiled,
    ::testing::Values("42", R"("rules")", "[]", R"({"rules": []})",
        R"({"source": "a", "sentences": 1, "rules": []})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [{"click": {"_0": "middle"}}]}]})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [{"press": {"_0": "a"}, "type": {"_0": "b"}}]}]})",
        R"({"source": "a", "sentences": "", "rules": [{"when": "x", "steps": [],
            "requires": [{"read": {"behavior": "b", "flag": "f"}, "test": "maybe"}]}]})",
        R"({"source": "a", "sentences": "", "rules": [], "publishes": [{"name": "n", "kind": "colour"}]})"));

struct BadCase {
    const char* name;
    const char* key;
    const char* value;
};

class UnreadableBehavior : public ::testing::TestWithParam<BadCase> { };

TEST_P(UnreadableBehavior, RefusesTheWholeDocument)
{
    const QByteArray document = inProjects(withKey(fullBehavior, GetParam().key, GetParam().value));
    const QString reason = refusal<Projects>(document);
    EXPECT_FALSE(reason.isEmpty()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableBehavior,
    ::testing::Values(BadCase { "unknown kind", "kind", R"("watching")" },
        BadCase { "kind null", "kind", "null" }, BadCase { "unknown notInUse", "notInUse", R"("wait")" },
        BadCase { "unknown thinking", "refineThinking", R"("extreme")" },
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

TEST(ProjectJson, DefaultsAndRequiredKeys)
{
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
    projects[0].isOpen = false;
    const QByteArray written = encodeJson(projects);
    EXPECT_EQ(decoded<Projects>(written), projects);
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

} // namespace
} // namespace tovanel
