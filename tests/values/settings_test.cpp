/*
 * Checks how a settings document is read, kept, written and queried, using small JSON texts and
 * settings built by hand. Reading tests turn bytes into settings and compare them with the
 * defaults or with a failure's reason and path. The newer-version tests send one shared document
 * through a load, optional changes and a save, to show that parts the reader does not understand
 * come back at their old places. Look-up tests skip JSON and call the query methods on built
 * settings. The language test depends on process-wide state, so its catalogue folder must be set
 * before the list is first asked for.
 */
#include "model/settings.h"

#include "base/uuid_text.h"
#include "text/l10n.h"

#include "values_fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::decoded;
using testing::holdsNull;
using testing::refusal;

// The same two ids are spelled out inside the JSON texts below, in upper case, so a change here
// has to be made there as well.
const QUuid cloudID = QUuid::fromString(u"C1000000-0000-4000-8000-000000000001");
const QUuid otherID = QUuid::fromString(u"C2000000-0000-4000-8000-000000000002");

// The picture verdicts and the on/off mark keep their initial values, so a test that depends on
// one of them sets it on the returned entry.
ModelEntry entry(const QString& id, bool enabled = true)
{
    ModelEntry e;
    e.id = id;
    e.enabled = enabled;
    return e;
}

// Name and address are the same for every provider made here; tests tell providers apart by id, or
// change the name afterwards.
Provider provider(const QUuid& id, ProviderAPI api, QList<ModelEntry> models, bool isOn = true)
{
    Provider p;
    p.id = id;
    p.name = QStringLiteral("server");
    p.address = QStringLiteral("https://models.example.org");
    p.api = api;
    p.isOn = isOn;
    p.models = std::move(models);
    return p;
}

// Id, name and address are enough for a provider to be read; the fault list below has one with an
// id alone, which is refused. The extra text goes in right before the closing brace, so it must
// bring its own leading comma, as in ,"isOn":false.
QByteArray providerJson(const QUuid& id, const QByteArray& more = {})
{
    return R"({"id":")" + uuidText(id).toUtf8() + R"(","name":"n","address":"https://a.example.org")" + more
        + "}";
}

// ---- Reading ------------------------------------------------------------------------------------

TEST(SettingsJson, AnEmptyObjectReadsAsTheDefaults)
{
    // Comparing with a default-made object shows that the reader and the member initialisers
    // agree. The values spelled out after it pin the defaults themselves, which could otherwise
    // change in both places unnoticed.
    const Settings s = decoded<Settings>("{}");
    EXPECT_EQ(s, Settings());
    EXPECT_EQ(s.mainLanguage, "English");
    EXPECT_EQ(s.concurrentLocal, 3);
    EXPECT_EQ(s.concurrentCloud, 6);
    // The size is asserted, not just expected, because the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ(s.providers.size(), 1);
    EXPECT_EQ(s.providers[0], Provider::local());
    const ModelRef local { Provider::localID, QStringLiteral("qwen/qwen3.6-35b-a3b") };
    EXPECT_EQ(s.behaviorsDefault, local);
    EXPECT_EQ(s.refiningDefault, local);
    EXPECT_TRUE(s.behaviorsThinking.isEmpty());
    EXPECT_TRUE(s.refiningThinking.isEmpty());
    EXPECT_FALSE(s.updateApplyAttempted);
    EXPECT_FALSE(s.updateApplyFailed);
    EXPECT_FALSE(s.participantsOpen);
    EXPECT_EQ(s.participantsTab, ParticipantsTab::participants);
    EXPECT_FALSE(s.keepAwake);
    EXPECT_TRUE(s.animateIcon);
    EXPECT_FALSE(s.debugLogging);
    EXPECT_TRUE(s.exploring.isEmpty());
}

TEST(SettingsJson, NullReadsAsMissingForPlainFields)
{
    // Null is the same as absence for these members. The two default models are the exception,
    // where null means that none is chosen; NullAndMissingDefaultsDiffer covers them.
    const Settings s = decoded<Settings>(
        R"({"mainLanguage":null,"concurrentLocal":null,"providers":null,"animateIcon":null,"exploring":null})");
    EXPECT_EQ(s, Settings());
}

TEST(SettingsJson, TheLocalProviderIsPutFirstWhenAbsent)
{
    // An empty stored list is not the same as no local provider: the reader adds it, so the result
    // has one entry.
    EXPECT_EQ(decoded<Settings>(R"({"providers":[]})").providers, QList<Provider> { Provider::local() });

    // The added local provider takes index 0 and moves the stored ones up by one without changing
    // their order, so two stored providers give three.
    const Settings two
        = decoded<Settings>("{\"providers\":[" + providerJson(cloudID) + "," + providerJson(otherID) + "]}");
    ASSERT_EQ(two.providers.size(), 3);
    EXPECT_EQ(two.providers[0], Provider::local());
    EXPECT_EQ(two.providers[1].id, cloudID);
    EXPECT_EQ(two.providers[2].id, otherID);
}

TEST(SettingsJson, ALocalProviderStoredThirdAndSwitchedOffIsLeftAlone)
{
    // A local provider anywhere in the stored list stops the reader from adding another, so the
    // count stays at three. Its place, its switch, its name and its empty model list all come from
    // the document and are not replaced by the built-in values.
    const QByteArray local = providerJson(Provider::localID, R"(,"isOn":false,"models":[])");
    const Settings s = decoded<Settings>(
        "{\"providers\":[" + providerJson(cloudID) + "," + providerJson(otherID) + "," + local + "]}");
    ASSERT_EQ(s.providers.size(), 3);
    EXPECT_EQ(s.providers[2].id, Provider::localID);
    EXPECT_FALSE(s.providers[2].isOn);
    EXPECT_EQ(s.providers[2].name, "n");
    EXPECT_TRUE(s.providers[2].models.isEmpty());
}

TEST(SettingsJson, NullAndMissingDefaultsDiffer)
{
    // A null default means no model. The refining default is absent here and follows the behaviors
    // default, so it is empty too rather than the built-in one.
    const Settings none = decoded<Settings>(R"({"behaviorsDefault":null})");
    EXPECT_FALSE(none.behaviorsDefault);
    EXPECT_FALSE(none.refiningDefault);

    // With both keys absent there is nothing to follow, and the built-in model is used.
    const Settings missing = decoded<Settings>("{}");
    EXPECT_EQ(missing.behaviorsDefault, Settings::builtInDefault());

    // A refining default that is absent copies the behaviors default that was read, not the
    // built-in one.
    const Settings m = decoded<Settings>(
        R"({"behaviorsDefault":{"provider":"C1000000-0000-4000-8000-000000000001","model":"m"}})");
    EXPECT_EQ(m.behaviorsDefault, (ModelRef { cloudID, "m" }));
    EXPECT_EQ(m.refiningDefault, (ModelRef { cloudID, "m" }));

    // An explicit null for refining is a choice of its own and stops the copying, so the two
    // defaults may differ after reading.
    const Settings refiningNone = decoded<Settings>(
        R"({"behaviorsDefault":{"provider":"C1000000-0000-4000-8000-000000000001","model":"m"},"refiningDefault":null})");
    EXPECT_EQ(refiningNone.behaviorsDefault, (ModelRef { cloudID, "m" }));
    EXPECT_FALSE(refiningNone.refiningDefault);
}

TEST(SettingsJson, RefiningThinkingFollowsBehaviorsThinkingWhenMissing)
{
    // The whole map is copied when its key is absent, not level by level.
    const Settings s = decoded<Settings>(R"({"behaviorsThinking":{"A/m":"high"}})");
    EXPECT_EQ(s.behaviorsThinking.value("A/m"), Thinking(Thinking::high));
    EXPECT_EQ(s.refiningThinking, s.behaviorsThinking);
    // An empty map that is present counts as the refining levels' own value. A writer must
    // therefore write an empty map out, or the next load would fill it from the other one.
    const Settings own = decoded<Settings>(R"({"behaviorsThinking":{"A/m":"high"},"refiningThinking":{}})");
    EXPECT_TRUE(own.refiningThinking.isEmpty());
}

TEST(SettingsJson, NumbersAreTakenAsTheyStand)
{
    // Reading does not clamp: 0 and -2 come out as stored. Code that uses these numbers cannot
    // rely on the reader for a lower bound.
    EXPECT_EQ(decoded<Settings>(R"({"concurrentLocal":0})").concurrentLocal, 0);
    EXPECT_EQ(decoded<Settings>(R"({"concurrentCloud":-2})").concurrentCloud, -2);
}

// Holds no state of its own; the parameter is the JSON text to be refused.
class UnreadableSettings : public ::testing::TestWithParam<const char*> { };

// A value of the wrong shape, or a word this build does not know where no entry or member can be kept
// aside, refuses the whole document, never half-read: what it holds stays in the file that is set aside.
TEST_P(UnreadableSettings, RefusesTheWholeDocumentWithAReason)
{
    // Calls the reader directly, because the decoded helper would report the expected refusal as a
    // test failure.
    const auto result = decodeJsonBytes<Settings>(GetParam());
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.failure().reason.isEmpty());
}

// These are faults of shape: a number or a text where another type belongs, a fraction for a whole
// number, a required member left out, an array at the top. Compare participantsTab: the number 7
// refuses the document, while the unknown word "timeline" in the newer document below is kept and
// the rest is read.
INSTANTIATE_TEST_SUITE_P(Faults, UnreadableSettings,
    ::testing::Values(R"({"refiningThinking":{"A/m":5}})", R"({"participantsTab":7})",
        R"({"keepAwake":"true"})", R"({"concurrentLocal":2.5})", R"({"mainLanguage":7})",
        R"({"providers":[{"id":"C1000000-0000-4000-8000-000000000001"}]})",
        R"({"behaviorsDefault":{"model":"m"}})", R"({"exploring":{"system":{"widened":0,"act":false}}})",
        R"({"updateApplyFailed":1})", R"([])"));

TEST(SettingsJson, APathNamesTheFaultyValue)
{
    // The first level is good and the second is not, so the path has to single out the entry.
    // Member names are joined with a dot, and the slash inside the map key stays as it is, which
    // gives behaviorsThinking.B/m.
    const auto result = decodeJsonBytes<Settings>(R"({"behaviorsThinking":{"A/m":"high","B/m":5}})");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().path, "behaviorsThinking.B/m");
}

// ---- What a newer version wrote ------------------------------------------------------------------

// The stored encoding of a JSON text: keys sorted, compact, as every version writes it.
QByteArray stored(const char* text)
{
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one. After a parse failure the test goes on with empty bytes and is already marked
    // as failed.
    const auto parsed = parseJsonBytes(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? encodeJsonBytes(parsed.value()) : QByteArray();
}

// Settings as a newer version writes them: a member this one lacks at the top, in a provider and
// in a model; a provider of an interface it lacks; a model with a picture verdict it lacks; a
// thinking level it lacks; exploring settings with a thinking level it lacks; a participants tab it
// lacks.
const char* newerSettings = R"({
  "mainLanguage": "English", "concurrentLocal": 3, "concurrentCloud": 6,
  "newerSwitch": {"on": true, "levels": [1, 2.5, "x"]},
  "providers": [
    {"id": "00000000-0000-0000-0000-000000001234", "name": "Local", "address": "http://127.0.0.1:1234",
     "api": "openai", "apiChosen": true, "isOn": true, "models": [{"id": "qwen/qwen3.6-35b-a3b",
     "enabled": true, "found": "unknown", "notListed": false, "onOff": false}]},
    {"id": "C2000000-0000-4000-8000-000000000002", "name": "Gem", "address": "https://g.example.org",
     "api": "gemini", "apiChosen": true, "isOn": true, "models": [], "region": "eu"},
    {"id": "C1000000-0000-4000-8000-000000000001", "name": "Cloud", "address": "https://a.example.org",
     "api": "anthropic", "apiChosen": true, "isOn": true, "key": "sk-1", "priority": 2,
     "models": [
       {"id": "claude", "enabled": true, "found": "yes", "notListed": false, "onOff": false, "cost": 3},
       {"id": "seer", "enabled": true, "found": "sometimes", "notListed": false, "onOff": false}]}
  ],
  "behaviorsDefault": {"provider": "C1000000-0000-4000-8000-000000000001", "model": "claude"},
  "refiningDefault": {"provider": "C1000000-0000-4000-8000-000000000001", "model": "claude"},
  "behaviorsThinking": {"C1000000-0000-4000-8000-000000000001/claude": "high",
                        "C1000000-0000-4000-8000-000000000001/seer": "ultra"},
  "refiningThinking": {},
  "participantsOpen": false, "participantsTab": "timeline", "keepAwake": false,
  "animateIcon": true, "debugLogging": false,
  "exploring": {"system": {"widened": 0, "act": false, "selfImprove": false, "thinking": "deep"}}
})";

TEST(SettingsFromANewerVersion, SurviveALoadAndASaveByteForByte)
{
    // Bringing the text into the stored form first takes layout and key order out of the
    // comparison, so a difference in bytes means a difference in content.
    const QByteArray document = stored(newerSettings);
    QList<JsonFailure> aside;
    // The second argument collects what was set aside without refusing the document. It is
    // optional: the decoded helper leaves it out and still reads this text.
    const auto read = decodeJsonBytes<Settings>(document, &aside);
    ASSERT_TRUE(read) << read.failure().text().toStdString();
    const Settings& s = read.value();
    // Equal bytes are possible because the text spells out even members at their default, such as
    // "keepAwake": false. The writer puts those in regardless, so leaving one out of the text
    // would make the two differ.
    EXPECT_EQ(encodeJson(s), document);

    // What this version cannot know is out of use, each with its reason.
    ASSERT_EQ(s.providers.size(), 2);
    // Three providers are stored, but the one with the unknown interface is not offered by
    // look-up. In memory the cloud provider therefore sits at index 1, although it is third in the
    // document.
    EXPECT_FALSE(s.provider(otherID));
    ASSERT_EQ(s.providers[1].models.size(), 1);
    EXPECT_EQ(s.providers[1].models[0].id, "claude");
    // Only the level that was understood is in the map; the entry for seer, with the level
    // "ultra", is held elsewhere for the next save.
    EXPECT_EQ(s.behaviorsThinking.keys(), (QStringList { ModelRef { cloudID, "claude" }.key() }));
    EXPECT_TRUE(s.exploring.isEmpty());
    QStringList paths;
    for (const JsonFailure& entry : aside) {
        paths.append(entry.path);
        EXPECT_FALSE(entry.reason.isEmpty());
    }
    // Sorted so that the test does not depend on the order in which the reader comes across the
    // entries.
    paths.sort();
    // Indices in a path count places in the document, not in the list that was read: the cloud
    // provider is providers[2] here but s.providers[1] in memory.
    EXPECT_EQ(paths,
        (QStringList { "behaviorsThinking.C1000000-0000-4000-8000-000000000001/seer",
            "exploring.system.thinking", "participantsTab", "providers[1].api",
            "providers[2].models[1].found" }));
    // The member falls back to its default, while the word that was read is kept for writing.
    EXPECT_EQ(s.participantsTab, ParticipantsTab::participants);
    // The rest is read as usual, the defaults on the provider this version knows.
    EXPECT_EQ(s.behaviorsDefault, (ModelRef { cloudID, "claude" }));
    EXPECT_EQ(s.providers[1].key, "sk-1");
}

TEST(SettingsFromANewerVersion, ChangesKeepWhatWasNotUnderstoodUntouched)
{
    Settings s = decoded<Settings>(stored(newerSettings));
    s.mainLanguage = QStringLiteral("German");
    s.providers[1].name = QStringLiteral("Renamed");
    // Put in front on purpose: it moves claude from index 0 to 1 in memory, which is the place the
    // kept model seer had in the document.
    s.providers[1].models.prepend(entry(QStringLiteral("fresh")));
    s.behaviorsThinking.insert(ModelRef { cloudID, "fresh" }.key(), Thinking::low);

    const QJsonObject written = QJsonDocument::fromJson(encodeJson(s)).object();
    // The unchanged document is parsed again as the reference, so kept parts can be compared as
    // whole JSON values.
    const QJsonObject before = QJsonDocument::fromJson(stored(newerSettings)).object();
    EXPECT_EQ(written.value("mainLanguage"), "German");
    EXPECT_EQ(written.value("newerSwitch"), before.value("newerSwitch"));
    // The kept provider stands where it stood, as it was; the changed one keeps its own members.
    const QJsonArray providers = written.value("providers").toArray();
    // Two providers in memory and one kept aside make three. Writing puts the kept one back at
    // index 1, which moves the cloud provider from index 1 in memory to index 2.
    ASSERT_EQ(providers.size(), 3);
    EXPECT_EQ(providers.at(1), before.value("providers").toArray().at(1));
    const QJsonObject cloud = providers.at(2).toObject();
    EXPECT_EQ(cloud.value("name"), "Renamed");
    EXPECT_EQ(cloud.value("priority"), 2);
    const QJsonArray models = cloud.value("models").toArray();
    // In memory the list is fresh, claude. The kept seer was read from index 1 and goes back
    // there, so the written order is fresh, seer, claude.
    ASSERT_EQ(models.size(), 3);
    EXPECT_EQ(models.at(0).toObject().value("id"), "fresh");
    // The kept model stands at the place it was read from.
    EXPECT_EQ(
        models.at(1), before.value("providers").toArray().at(2).toObject().value("models").toArray().at(1));
    // The unknown member "cost" travels with its own model: claude still has it after moving from
    // index 0 to index 2.
    EXPECT_EQ(models.at(2).toObject().value("cost"), 3);
    // The written map joins the levels in memory with those kept aside, so the added level and the
    // one not understood stand side by side.
    const QJsonObject thinking = written.value("behaviorsThinking").toObject();
    EXPECT_EQ(thinking.value("C1000000-0000-4000-8000-000000000001/seer"), "ultra");
    EXPECT_EQ(thinking.value("C1000000-0000-4000-8000-000000000001/fresh"), "low");
    EXPECT_EQ(written.value("exploring"), before.value("exploring"));
    // The tab in memory still has its fall-back value, so the kept word is written in its place.
    EXPECT_EQ(written.value("participantsTab"), "timeline");

    // A tab chosen here is written as chosen.
    s.participantsTab = ParticipantsTab::groups;
    EXPECT_EQ(QJsonDocument::fromJson(encodeJson(s)).object().value("participantsTab"), "groups");
}

TEST(SettingsFromANewerVersion, WhatThisVersionMakesHasNothingKept)
{
    // Kept data take no part in equality: the newer document's settings equal the same settings
    // made here, so an assignment of them tells no one.
    Settings s = decoded<Settings>(stored(newerSettings));
    // A copy carries the kept data with it, so both levels that hold some, the settings and the
    // cloud provider, are emptied by hand.
    Settings made = s;
    made.kept = {};
    made.providers[1].kept = {};
    EXPECT_EQ(s, made);
    // Settings that compare equal may still be written differently. Equality therefore does not
    // tell whether a file already holds the same content.
    EXPECT_NE(encodeJson(s), encodeJson(made));
}

// ---- Writing ------------------------------------------------------------------------------------

Settings everythingSet()
{
    // Each member is given a value that differs from what its absence would be read as, so one
    // lost in writing or reading makes the round trip unequal. A new member of the settings needs
    // a line here for the same reason.
    Settings s;
    s.mainLanguage = QStringLiteral("German");
    s.concurrentLocal = 2;
    s.concurrentCloud = 9;
    // Appended, not assigned, so the local provider that new settings start with stays in front.
    s.providers.append(provider(cloudID, ProviderAPI::anthropic, { entry("claude") }));
    s.behaviorsDefault = ModelRef { cloudID, "claude" };
    // This equals the built-in default, yet its loss would still show: an absent refining default
    // would be read as the behaviors default, which is the cloud model here.
    s.refiningDefault = ModelRef { Provider::localID, "qwen/qwen3.6-35b-a3b" };
    s.behaviorsThinking.insert(ModelRef { cloudID, "claude" }.key(), Thinking::max);
    // A different level than in the other map, since an absent refining map would be filled from
    // that one.
    s.refiningThinking.insert(ModelRef { cloudID, "claude" }.key(), Thinking::medium);
    s.updateApplyAttempted = QStringLiteral("1.2");
    s.updateApplyFailed = QStringLiteral("1.1");
    s.participantsOpen = true;
    s.participantsTab = ParticipantsTab::groups;
    s.keepAwake = true;
    s.animateIcon = false;
    s.debugLogging = true;
    // The last member is left empty, so this entry also checks that a missing value inside a
    // nested object is left out rather than written as null.
    s.exploring.insert(QStringLiteral("system"),
        ExploreSettings { 2, true, true, ModelRef { cloudID, "claude" }, std::nullopt });
    return s;
}

TEST(SettingsJson, WriteThenReadGivesTheSameSettings)
{
    const Settings s = everythingSet();
    EXPECT_EQ(testing::roundTrip(s), s);
    // Default settings have empty maps and unset optional members, which the full example does not
    // cover.
    EXPECT_EQ(testing::roundTrip(Settings()), Settings());
}

TEST(SettingsJson, WritesEveryKeyAndLeavesOutOnlyWhatHoldsNothing)
{
    const QJsonObject full = toJson(everythingSet()).toObject();
    // One key for each of the 16 members set above. A member added to the settings changes this
    // number and the 12 below, or the 12 stays if it is left out when unset.
    EXPECT_EQ(full.size(), 16);
    EXPECT_FALSE(holdsNull(full));

    Settings bare;
    // New settings start with a model in both defaults, so these two are emptied by hand. The two
    // update members are unset from the start.
    bare.behaviorsDefault.reset();
    bare.refiningDefault.reset();
    const QJsonObject object = toJson(bare).toObject();
    // The 16 keys less the four that hold nothing. Empty maps are still written, and the refining
    // map has to be: without its key, a load would copy the behaviors levels into it.
    EXPECT_EQ(object.size(), 12);
    EXPECT_FALSE(holdsNull(object));
    for (const char* key :
        { "behaviorsDefault", "refiningDefault", "updateApplyAttempted", "updateApplyFailed" })
        EXPECT_FALSE(object.contains(key)) << key;

    // Written without them, the defaults come back as the built-in one.
    EXPECT_EQ(testing::roundTrip(bare).behaviorsDefault, Settings::builtInDefault());
}

TEST(SettingsJson, ThinkingMapKeysAreUpperCaseProviderIds)
{
    // QUuid's own text form is in lower case, and map keys compare exactly. A key built from it
    // would miss the levels already stored under the upper-case form.
    const QJsonObject object = toJson(everythingSet()).toObject();
    EXPECT_TRUE(
        object.value("behaviorsThinking").toObject().contains("C1000000-0000-4000-8000-000000000001/claude"));
    EXPECT_EQ(
        object.value("behaviorsThinking").toObject().value("C1000000-0000-4000-8000-000000000001/claude"),
        QJsonValue("max"));
}

// ---- Look-ups -----------------------------------------------------------------------------------

TEST(SettingsLookups, ProviderByIdTakesTheFirst)
{
    Settings s;
    Provider first = provider(cloudID, ProviderAPI::openai, {});
    first.name = "first";
    // A copy, so both have the same id and differ in name alone. The settings accept such a list,
    // and the look-up settles it by order.
    Provider second = first;
    second.name = "second";
    s.providers = { first, second };
    EXPECT_EQ(s.provider(cloudID)->name, "first");
    // An empty id is a valid question with no provider as its answer, so a caller may pass on an
    // optional id without checking it first.
    EXPECT_FALSE(s.provider(std::nullopt));
    EXPECT_FALSE(s.provider(otherID));
}

TEST(SettingsLookups, OfferedNeedsASwitchedOnProviderAndAnEnabledModel)
{
    Settings s;
    // Model c is listed twice, first disabled and then enabled. The other provider has an enabled
    // model but is switched off itself.
    s.providers = { provider(cloudID, ProviderAPI::openai,
                        { entry("a"), entry("b", false), entry("c", false), entry("c") }),
        provider(otherID, ProviderAPI::openai, { entry("a") }, false) };
    // The answer holds both the provider and the entry, so a caller does not have to look up the
    // model a second time.
    const auto a = s.offered(ModelRef { cloudID, "a" });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->provider.id, cloudID);
    EXPECT_EQ(a->entry.id, "a");
    EXPECT_FALSE(s.offered(std::nullopt));
    EXPECT_FALSE(s.offered(ModelRef { cloudID, "b" }));
    EXPECT_FALSE(s.offered(ModelRef { cloudID, "c" })) << "the first entry of an id counts";
    EXPECT_FALSE(s.offered(ModelRef { cloudID, "zzz" }));
    EXPECT_FALSE(s.offered(ModelRef { otherID, "a" }));
    EXPECT_FALSE(s.offered(ModelRef { QUuid::createUuid(), "a" }));
}

TEST(SettingsLookups, DefaultCandidatesFollowThePictureReadingVerdict)
{
    // The three verdicts have a rank: the mark first, then what was found, then the test. Here the
    // mark says no and outranks a test that says yes, so the model is left out.
    ModelEntry markedNo = entry("markedNo");
    markedNo.marked = ReadsImages::no;
    markedNo.tested = ReadsImages::yes;
    // Found yes outranks tested no, so this one stays in. The next entry has nothing found, so its
    // failed test decides and it is left out.
    ModelEntry foundYesTestedNo = entry("foundYesTestedNo");
    foundYesTestedNo.found = ReadsImages::yes;
    foundYesTestedNo.tested = ReadsImages::no;
    ModelEntry testedNo = entry("testedNo");
    testedNo.tested = ReadsImages::no;
    // No verdict at all is enough to be a candidate; it takes a no to rule a model out.
    ModelEntry unknown = entry("unknown");
    ModelEntry markedYes = entry("markedYes");
    markedYes.found = ReadsImages::no;
    markedYes.marked = ReadsImages::yes;
    ModelEntry disabled = entry("disabled", false);

    Settings s;
    s.providers = { provider(cloudID, ProviderAPI::openai,
                        { markedNo, foundYesTestedNo, testedNo, unknown, markedYes, disabled }),
        provider(otherID, ProviderAPI::openai, { entry("off") }, false) };
    // Candidates keep the order of the provider's list. Markedno and testedNo fall to their
    // verdicts, disabled to its own switch and off to its provider's.
    const QList<ModelRef> expected { { cloudID, "foundYesTestedNo" }, { cloudID, "unknown" },
        { cloudID, "markedYes" } };
    EXPECT_EQ(s.defaultCandidates(), expected);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// Without a stored level nothing is put in either map, and the case checks the default.
struct ThinkingCase {
    const char* name;
    ProviderAPI api;
    bool onOff;
    std::optional<Thinking> stored;
    bool refining;
    Thinking expected;
};

class SettingsThinking : public ::testing::TestWithParam<ThinkingCase> { };

TEST_P(SettingsThinking, ChosenOrDefaultFittedToTheModel)
{
    const ThinkingCase& c = GetParam();
    ModelEntry e = entry("m", false);
    e.onOff = c.onOff;
    Settings s;
    // Switched off and disabled: neither matters for the level.
    s.providers = { provider(cloudID, c.api, { e }, false) };
    const ModelRef ref { cloudID, "m" };
    // The level goes into the map of the use that is asked about, so the other map stays empty and
    // cannot supply the answer.
    if (c.stored)
        (c.refining ? s.refiningThinking : s.behaviorsThinking).insert(ref.key(), *c.stored);
    EXPECT_EQ(s.thinking(ref, c.refining), c.expected);
}

// Without a stored level, an on/off model gives off, Anthropic gives low and OpenAI gives none. A
// stored level the model does not offer is turned into one it does: max becomes high on OpenAI, on
// becomes max on Anthropic, and low becomes on for an on/off model.
INSTANTIATE_TEST_SUITE_P(Levels, SettingsThinking,
    ::testing::Values(
        ThinkingCase { "onOffDefault", ProviderAPI::openai, true, std::nullopt, false, Thinking::off },
        ThinkingCase {
            "anthropicDefault", ProviderAPI::anthropic, false, std::nullopt, false, Thinking::low },
        ThinkingCase { "openaiDefault", ProviderAPI::openai, false, std::nullopt, true, Thinking::none },
        ThinkingCase {
            "storedOffered", ProviderAPI::openai, false, Thinking::medium, false, Thinking::medium },
        ThinkingCase { "storedRefining", ProviderAPI::anthropic, false, Thinking::max, true, Thinking::max },
        ThinkingCase { "storedFitted", ProviderAPI::openai, false, Thinking::max, false, Thinking::high },
        ThinkingCase {
            "storedOnOnAnthropic", ProviderAPI::anthropic, false, Thinking::on, false, Thinking::max },
        ThinkingCase { "storedLowOnOnOff", ProviderAPI::openai, true, Thinking::low, false, Thinking::on }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsLookups, EachUseHasItsOwnLevels)
{
    Settings s;
    s.providers.append(provider(cloudID, ProviderAPI::openai, { entry("m") }));
    const ModelRef ref { cloudID, "m" };
    // Stored for refining alone. The look-up for behaviors does not borrow it and gives the OpenAI
    // default; one use follows the other when a document is read, not when a level is asked for.
    s.refiningThinking.insert(ref.key(), Thinking::high);
    EXPECT_EQ(s.thinking(ref, true), Thinking::high);
    EXPECT_EQ(s.thinking(ref, false), Thinking::none);
}

TEST(SettingsLookups, ThinkingWithoutModelOrProviderIsNone)
{
    Settings s;
    // Without a model, or with a provider that is not in the list, there is no interface to take a
    // default from, so the answer is none.
    EXPECT_EQ(s.thinking(std::nullopt, false), Thinking::none);
    EXPECT_EQ(s.thinking(ModelRef { cloudID, "m" }, true), Thinking::none);
    // A model its provider does not list is not on/off.
    s.providers.append(provider(cloudID, ProviderAPI::anthropic, {}));
    // Once the provider is known its interface decides, even for a model it does not list, which
    // gives Anthropic's default.
    EXPECT_EQ(s.thinking(ModelRef { cloudID, "m" }, true), Thinking::low);
}

// The list is made once per process, so this is the only test that asks for it.
TEST(Languages, EnglishFirstThenTheCatalogueWithoutItsSourceAndAMissingNameKeptLast)
{
    // The folder is deleted when this object goes out of scope, so it has to outlive the calls
    // that read the catalogue.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("languages.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // English is marked as the source and is still expected once, at the front. French has an
    // explicit false and German no mark at all, and both are listed.
    file.write(R"({"languages":[
        {"name":"English","code":"en","own":"English","plural":"one","source":true},
        {"name":"German","code":"de","own":"Deutsch","plural":"one"},
        {"name":"French","code":"fr","own":"Français","plural":"one","source":false}]})");
    // Closing writes out what is still buffered; before that, a reader could find the file empty
    // or cut short.
    file.close();
    // Has to come before the first request for the list, which would otherwise be made from
    // another folder and stay that way.
    L10n::setFolderForTests(folder.path());

    const QStringList expected { "English", "German", "French" };
    EXPECT_EQ(Languages::all(), expected);
    // A name already in the list is not added again, while an unknown one, as on the next line,
    // goes to the end so that a stored choice can still be shown.
    EXPECT_EQ(Languages::offered("German"), expected);
    EXPECT_EQ(Languages::offered("Klingon"), (QStringList { "English", "German", "French", "Klingon" }));
    EXPECT_EQ(Languages::offered("german").last(), "german") << "names compare exactly";

    // The folder is shared by the whole process, so it is set back before the temporary one
    // disappears. The assertions that could leave the test early all come before it is set.
    L10n::setFolderForTests(QString());
}

} // namespace
} // namespace tovanel
