/*
 * Drives the provider, model and default actions of the settings through AppController and checks
 * the stored Settings, the scans and picture tests in Compute, and the questions asked.
 * ModelActions wires a store, a model and a compute part together and hands them to the
 * controller. Questions land in asked and are replied to from answers, so a test fills answers
 * before it acts. Scans and picture tests finish on the event loop: right after a call they still
 * read as under way, and settle() turns the loop until they are over.
 */
#include "app/app_controller.h"
#include "compute/compute.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "run_on_loop.h"
#include "store/store.h"
#include "store/symmetric_key.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tovanel {
namespace {

// A controller with a model-access facade over a real store in a fresh folder. Every server a
// scan or a picture test reaches is the fake one on 127.0.0.1, which refuses everything; each test
// waits for the scans and tests it started before the facade goes.
class ModelActions : public ::testing::Test {
protected:
    // The parts are built in this order because the model takes the store's pointer and Compute
    // the model's. They are moved into the controller only once they are wired.
    ModelActions()
    {
        // Any path without a route of its own gets this 404, so a scan ends quickly and finds no
        // models.
        server.setFallback(FakeModelServer::whole(404, R"({"error":{"message":"nothing here"}})"));
        AppController::Parts parts;
        parts.store = std::make_unique<Store>(folder.path(), *SymmetricKey::random(), clock);
        parts.model = std::make_unique<AppModel>(parts.store.get());
        parts.compute = std::make_unique<Compute>(parts.model.get(), clock);
        controller = std::make_unique<AppController>(
            std::move(parts),
            [this](const Question& question) {
                // Each question is recorded before it is answered. With no answer left the reply
                // is no, so a test that sets none declines everything.
                asked.append(question);
                return answers.isEmpty() ? false : answers.takeFirst();
            },
            [](const Notice&) {});
        // The built-in provider is scanned at the fake server too.
        model().changeSettings(
            [this](Settings& settings) { settings.providers[0].address = server.address(); });

        // A second provider beside the built-in one, with a key, one enabled model and a fixed
        // scan time, so that a test can tell whether a save kept them. It is appended, which makes
        // it providers.last() until a test adds another.
        cloud.id = QUuid::createUuid();
        cloud.name = QStringLiteral("Cloud");
        cloud.address = server.address() + QStringLiteral("/cloud");
        cloud.key = QStringLiteral("k");
        ModelEntry entry;
        entry.id = QStringLiteral("c1");
        entry.enabled = true;
        cloud.models = { entry };
        cloud.lastScan = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
        model().changeSettings([this](Settings& settings) { settings.providers.append(cloud); });
    }

    // Runs before the members are destroyed, so the server and the controller are still there for
    // whatever is under way.
    ~ModelActions() override { settle(); }

    // Turns the event loop until no scan or picture test is under way.
    void settle() const
    {
        // The name before :: is looked up among namespaces and types only, so the member function
        // testing() does not hide the namespace here.
        testing::spinUntil([this] { return !busy(); });
    }

    // Looks at scans and picture tests alike, as either may outlast the test body. Any other
    // state, such as connected, counts as finished.
    bool busy() const
    {
        for (const ScanState& state : compute().scans()) {
            if (state == ScanState::scanning())
                return true;
        }
        for (const ProbeState& state : compute().probes()) {
            if (state == ProbeState::testing())
                return true;
        }
        return false;
    }

    AppModel& model() const { return controller->model(); }
    Compute& compute() const { return *controller->compute(); }
    // Returns a copy, which later changes to the settings do not touch. The provider must be
    // listed, as the optional is dereferenced unchecked.
    Provider provider(const QUuid& id) const { return *model().settings().provider(id); }
    // A scan was started for the provider during this test.
    bool scanned(const QUuid& id) const { return compute().scannedThisRun().contains(id); }
    bool testing(const ModelRef& ref) const
    {
        // A missing entry reads as a made-up state, so its presence is asked first.
        return compute().probes().contains(ref.key())
            && compute().probes().value(ref.key()) == ProbeState::testing();
    }

    // Adds a behavior that refines with the given model, or with the default one when ref is
    // empty; a thinking level is set only along with a model. Names count up from the behaviors
    // already there, B1 and then B2, which the question text checked further down relies on.
    QUuid behaviorRefiningWith(const std::optional<ModelRef>& ref)
    {
        // The project is made on first use and shared by later calls in the same test.
        if (!project)
            project = model().addProject().id;
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("B%1").arg(model().allBehaviors().size() + 1);
        behavior.refineModel = ref;
        behavior.refineThinking = ref ? std::optional<Thinking>(Thinking::high) : std::nullopt;
        model().addBehavior(behavior, *project);
        return behavior.id;
    }

    // Members are destroyed in reverse order, so the controller goes before the server, the clock
    // and the folder that its parts use. Keep it declared after them.
    QTemporaryDir folder;
    FakeClock clock;
    FakeModelServer server;
    std::unique_ptr<AppController> controller;
    QList<Question> asked;
    // Taken from the front, one for each question.
    QList<bool> answers;
    Provider cloud;
    // Empty until a behavior is first added.
    std::optional<QUuid> project;
};

// ---- Opening the page --------------------------------------------------------------------------

struct OpenedCase {
    const char* name;
    // Edits the settings before the page is opened.
    std::function<void(Settings&)> change;
    bool scans;
};

// ModelActions is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SettingsOpened : public ModelActions, public ::testing::WithParamInterface<OpenedCase> { };

TEST_P(SettingsOpened, ScansTheBuiltInProviderWhenItIsOn)
{
    model().changeSettings(GetParam().change);
    controller->settingsOpened();
    EXPECT_EQ(scanned(Provider::localID), GetParam().scans);
    // Holds in all the cases: opening the page does not scan an added provider, even when the
    // built-in one is off or missing.
    EXPECT_FALSE(scanned(cloud.id));
}

// In "missing" the built-in provider is taken off the front of the list, which leaves only the
// added one.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsOpened,
    ::testing::Values(OpenedCase { "on", [](Settings&) {}, true },
        OpenedCase { "switchedOff", [](Settings& s) { s.providers[0].isOn = false; }, false },
        OpenedCase { "missing", [](Settings& s) { s.providers.removeFirst(); }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelActions, EveryOpeningScansAgain)
{
    controller->settingsOpened();
    ASSERT_TRUE(scanned(Provider::localID));
    // The first scan has to end here, or its scanning state would pass for the second one's.
    settle();
    // scannedThisRun() already holds the provider after the first opening and cannot show a second
    // scan, so the requests are counted instead.
    const int before = int(server.requests().size());
    controller->settingsOpened();
    ASSERT_TRUE(compute().scans().contains(Provider::localID));
    EXPECT_EQ(compute().scans().value(Provider::localID), ScanState::scanning());
    settle();
    EXPECT_GT(server.requests().size(), before);
}

// ---- Saving a provider -------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    // As typed, with the blanks around it.
    QString newName;
    // Appended to the provider's address.
    QString addressTail;
    // As typed; an empty one is stored as no key at all.
    QString key;
    ProviderAPI api;
    // Whether the save is expected to start a scan.
    bool scans;
    // Empty: the address used.
    QString expectedName;
    std::optional<QString> expectedKey;
};

// Prints the case's name in place of GoogleTest's dump of the object's bytes.
void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveExisting : public ModelActions, public ::testing::WithParamInterface<SaveCase> { };

TEST_P(SaveExisting, UpdatesInPlaceAndScansOnlyWhenTheServerChanged)
{
    const SaveCase& c = GetParam();
    // Switched off first, to show that a save does not switch a provider on, and that a changed
    // server is scanned even while it is off.
    model().changeSettings([](Settings& s) { s.providers.last().isOn = false; });
    const QString address = cloud.address + c.addressTail;
    // An empty result means the save was accepted; a refusal returns its message.
    EXPECT_EQ(controller->saveProvider(cloud.id, c.newName, address, c.key, c.api), std::nullopt);
    const Provider saved = provider(cloud.id);
    EXPECT_EQ(saved.name, c.expectedName.isEmpty() ? address : c.expectedName);
    EXPECT_EQ(saved.address, address);
    EXPECT_EQ(saved.key, c.expectedKey);
    EXPECT_EQ(saved.api, c.api);
    // Set by the save even when the interface is the one the provider had.
    EXPECT_TRUE(saved.apiChosen);
    EXPECT_FALSE(saved.isOn);
    // The event loop has not turned since the save, so a scan just started cannot have changed the
    // models or the scan time yet.
    EXPECT_EQ(saved.models, cloud.models);
    EXPECT_EQ(saved.lastScan, cloud.lastScan);
    EXPECT_EQ(model().settings().providers.size(), 2);
    EXPECT_EQ(scanned(cloud.id), c.scans);
}

// A changed address, key or interface starts a scan, a changed name does not. Blanks are trimmed
// from the name but kept in the key: " \tRenamed " becomes "Renamed", while " k2 " is stored as it
// is and counts as a new key.
INSTANTIATE_TEST_SUITE_P(Edits, SaveExisting,
    ::testing::Values(
        SaveCase { "nameOnly", " \tRenamed ", "", "k", ProviderAPI::openai, false, "Renamed", "k" },
        SaveCase { "emptyNameTakesTheAddress", " \t ", "", "k", ProviderAPI::openai, false, "", "k" },
        SaveCase { "clearedKey", "Cloud", "", "", ProviderAPI::openai, true, "Cloud", std::nullopt },
        SaveCase { "keyIsNotTrimmed", "Cloud", "", " k2 ", ProviderAPI::openai, true, "Cloud", " k2 " },
        SaveCase { "newAddress", "Cloud", "/v2", "k", ProviderAPI::openai, true, "Cloud", "k" },
        SaveCase { "newInterface", "Cloud", "", "k", ProviderAPI::anthropic, true, "Cloud", "k" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelActions, SavingTheBuiltInProviderKeepsItsAddressAndInterface)
{
    // The fixture pointed this provider at the fake server, so its own values are put back to
    // compare with. The name is changed so that the blank one saved below has something to undo.
    model().changeSettings([](Settings& s) {
        s.providers[0] = Provider::local();
        s.providers[0].name = QStringLiteral("Mine");
    });
    // A blank name brings back the built-in name here, not the address as for an added provider.
    // The typed address and interface are dropped.
    EXPECT_EQ(controller->saveProvider(
                  Provider::localID, "  ", "http://127.0.0.1:9/typed", "", ProviderAPI::anthropic),
        std::nullopt);
    const Provider saved = provider(Provider::localID);
    EXPECT_EQ(saved.name, Provider::local().name);
    EXPECT_EQ(saved.address, Provider::local().address);
    EXPECT_EQ(saved.api, ProviderAPI::openai);
    EXPECT_EQ(saved.key, std::nullopt);
    EXPECT_EQ(saved.models, Provider::local().models);
}

TEST_F(ModelActions, SavingTheBuiltInProviderWithTheSameServerDoesNotScan)
{
    model().changeSettings([](Settings& s) { s.providers[0] = Provider::local(); });
    // The typed address is ignored for this provider, so "anything" neither fails the save nor
    // counts as another server. Only the name changes.
    controller->saveProvider(Provider::localID, "Here", "anything", "", ProviderAPI::openai);
    EXPECT_EQ(provider(Provider::localID).name, "Here");
    EXPECT_FALSE(scanned(Provider::localID));
}

TEST_F(ModelActions, NewProviderIsNamedAfterItsAddressAppendedSwitchedOnAndScanned)
{
    const QString address = server.address() + QStringLiteral("/new");
    const QUuid notListed = QUuid::createUuid();
    // An id that is not in the list is treated like no id: a provider is appended, and under a new
    // id rather than the one passed in.
    for (const std::optional<QUuid>& id : { std::optional<QUuid>(), std::optional<QUuid>(notListed) }) {
        const qsizetype before = model().settings().providers.size();
        EXPECT_EQ(controller->saveProvider(id, "", address, "sk", ProviderAPI::anthropic), std::nullopt);
        ASSERT_EQ(model().settings().providers.size(), before + 1);
        const Provider added = model().settings().providers.last();
        EXPECT_FALSE(added.id.isNull());
        EXPECT_NE(added.id, notListed);
        EXPECT_EQ(added.name, address);
        EXPECT_EQ(added.address, address);
        EXPECT_EQ(added.api, ProviderAPI::anthropic);
        EXPECT_TRUE(added.apiChosen);
        EXPECT_EQ(added.key, "sk");
        EXPECT_TRUE(added.isOn);
        // Still empty, as the scan has only been started and has had no turn of the loop to
        // report.
        EXPECT_TRUE(added.models.isEmpty());
        EXPECT_EQ(added.lastScan, std::nullopt);
        EXPECT_TRUE(scanned(added.id));
    }
    // Index 0 is the built-in provider and 1 the cloud one. The second round saved the same
    // address again and got an entry of its own, so equal addresses are not merged.
    EXPECT_EQ(model().settings().providers.at(2).name, address);
}

// The defaults are on a server that does not answer; the first added server that does is offered
// for both, with a model of its listing, and once it answers no later one is.
TEST_F(ModelActions, TheFirstServerThatAnswersIsOfferedForBothDefaults)
{
    // Both servers known so far are marked silent, the built-in one among them, which holds the
    // defaults at the start.
    compute().setServer(Provider::localID, ServerState::silent);
    compute().setServer(cloud.id, ServerState::silent);
    FakeModelServer good;
    // With this path refused, the models come from the listing at /v1/models.
    good.route("/api/v0/models", { FakeModelServer::whole(404, "{}") });
    good.route("/v1/models",
        { FakeModelServer::modelList({ FakeModelServer::item("a"), FakeModelServer::item("b") }) });
    // Has to be set before the scan ends, as the question is asked from the event loop.
    answers = { true };
    controller->saveProvider(std::nullopt, "Lab", good.address(), "", ProviderAPI::openai);
    const QUuid lab = model().settings().providers.last().id;
    // The save only starts the scan; the question follows once the server has answered.
    testing::spinUntil([this] { return !asked.isEmpty(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Use a on Lab for the behaviors and for refining?"));
    EXPECT_EQ(asked[0].harmless, QStringLiteral("Not now"));
    EXPECT_EQ(asked[0].change, QStringLiteral("Use it"));
    const ModelRef a { lab, "a" };
    EXPECT_EQ(model().settings().behaviorsDefault, a);
    EXPECT_EQ(model().settings().refiningDefault, a);
    // Accepting also enables the model, so that a default is not left on a disabled one.
    EXPECT_TRUE(provider(lab).model("a")->enabled);
    settle();

    controller->saveProvider(
        std::nullopt, "Second", good.address() + QStringLiteral("/second"), "", ProviderAPI::openai);
    // Also needed because the good server is destroyed at the end of this body, before the
    // fixture's destructor settles.
    settle();
    // A second question would be declined for lack of an answer but still recorded, so the count
    // would show it.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(ModelActions, NewProviderKeepsAGivenNameTrimmed)
{
    // The tab and the outer blanks go, the blank inside "Lab box" stays.
    controller->saveProvider(std::nullopt, "\t Lab box ", server.address(), "", ProviderAPI::openai);
    EXPECT_EQ(model().settings().providers.last().name, "Lab box");
    EXPECT_EQ(model().settings().providers.last().key, std::nullopt);
}

TEST_F(ModelActions, UnreadableAddressIsRefusedAndChangesNothing)
{
    const Settings before = model().settings();
    // The check comes before anything is stored, for a new provider and for a listed one alike.
    for (const std::optional<QUuid>& id : { std::optional<QUuid>(), std::optional<QUuid>(cloud.id) }) {
        EXPECT_EQ(controller->saveProvider(id, "X", "no such address", "k", ProviderAPI::openai),
            QString("This address cannot be read."));
    }
    // The settings are compared whole, so a name or key saved despite the refusal would show.
    EXPECT_EQ(model().settings(), before);
    EXPECT_TRUE(compute().scannedThisRun().isEmpty());
}

// ---- Switching providers and the defaults they hold -------------------------------------------

TEST_F(ModelActions, DefaultsAreFoundByProviderAndByModel)
{
    const ModelRef c1 { cloud.id, "c1" };
    // Fresh settings have their defaults on the built-in provider.
    EXPECT_TRUE(controller->holdsDefault(Provider::localID));
    EXPECT_FALSE(controller->holdsDefault(cloud.id));
    EXPECT_FALSE(controller->isDefault(c1));
    model().changeSettings([&c1](Settings& s) { s.refiningDefault = c1; });
    EXPECT_TRUE(controller->holdsDefault(cloud.id));
    EXPECT_TRUE(controller->isDefault(c1));
    // Model ids are compared with case, so "C1" is not "c1".
    EXPECT_FALSE(controller->isDefault({ cloud.id, "C1" }));
    // Both have to go: the behaviors default was still on the built-in provider after the refining
    // one moved.
    model().changeSettings([](Settings& s) {
        s.refiningDefault.reset();
        s.behaviorsDefault.reset();
    });
    EXPECT_FALSE(controller->holdsDefault(Provider::localID));
}

// startOn, holdsDefault and scannedBefore set the scene, on is the switch asked for, and the last
// two are what should come of it.
struct SwitchCase {
    const char* name;
    bool startOn;
    bool holdsDefault;
    bool scannedBefore;
    bool on;
    bool expectedOn;
    bool scans;
};

class ProviderSwitch : public ModelActions, public ::testing::WithParamInterface<SwitchCase> { };

TEST_P(ProviderSwitch, GuardsDefaultsAndScansOncePerRun)
{
    const SwitchCase& c = GetParam();
    model().changeSettings([&](Settings& s) {
        s.providers.last().isOn = c.startOn;
        if (c.holdsDefault)
            s.behaviorsDefault = ModelRef { cloud.id, "c1" };
    });
    // Entered by hand rather than by a real scan, which would leave a state in scans() and spoil
    // the last check.
    if (c.scannedBefore)
        compute().scannedThisRun().insert(cloud.id);
    controller->setProviderOn(cloud.id, c.on);
    EXPECT_EQ(provider(cloud.id).isOn, c.expectedOn);
    // Asks scans() and not scanned(), which would be true from the line above even if nothing
    // started.
    EXPECT_EQ(compute().scans().contains(cloud.id), c.scans);
}

// Holding a default blocks only switching off; switching on goes through and scans unless the
// provider was scanned in this run already.
INSTANTIATE_TEST_SUITE_P(Cases, ProviderSwitch,
    ::testing::Values(SwitchCase { "offHoldingADefaultIsRefused", true, true, false, false, true, false },
        SwitchCase { "off", true, false, false, false, false, false },
        SwitchCase { "onScansTheFirstTime", false, false, false, true, true, true },
        SwitchCase { "onAgainDoesNotScan", false, false, true, true, true, false },
        SwitchCase { "onHoldingADefault", false, true, false, true, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Removing a provider -----------------------------------------------------------------------

TEST_F(ModelActions, BuiltInProviderOrOneHoldingADefaultIsNeverOfferedForRemoval)
{
    // Without the defaults, the refusal for the built-in provider can only come from its being
    // built in.
    model().changeSettings([](Settings& s) { s.behaviorsDefault = s.refiningDefault = std::nullopt; });
    controller->confirmRemoveProvider(provider(Provider::localID));
    // One of the two defaults is enough to keep a provider from being offered.
    model().changeSettings([this](Settings& s) { s.refiningDefault = ModelRef { cloud.id, "c1" }; });
    const Settings before = model().settings();
    controller->confirmRemoveProvider(cloud);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(model().settings(), before);
}

TEST_F(ModelActions, RemovalAsksAndOnlyYesRemoves)
{
    const ModelRef c1 { cloud.id, "c1" };
    // This thinking level and the scan state below are set to see what a removal leaves behind.
    model().changeSettings([&c1](Settings& s) { s.behaviorsThinking.insert(c1.key(), Thinking::high); });
    compute().setScan(ScanState::connected(1), cloud.id);
    const Settings before = model().settings();

    // No answer is set, so this first question is declined.
    controller->confirmRemoveProvider(cloud);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
        (Question {
            "Remove Cloud?", QString("Its key and the models found on it are removed."), "No", "Yes" }));
    EXPECT_EQ(model().settings(), before);

    // A twin listed under the same id goes with it.
    model().changeSettings([this](Settings& s) { s.providers.append(cloud); });
    answers = { true };
    controller->confirmRemoveProvider(cloud);
    EXPECT_EQ(model().settings().provider(cloud.id), std::nullopt);
    // Both twins are gone and the built-in provider is left.
    EXPECT_EQ(model().settings().providers.size(), 1);
    // Removal touches the provider list only: the thinking level kept under the model's key and
    // the last scan state stay.
    EXPECT_EQ(model().settings().behaviorsThinking.value(c1.key()), Thinking::high);
    EXPECT_EQ(compute().scans().value(cloud.id), ScanState::connected(1));
}

// ---- Models ------------------------------------------------------------------------------------

struct EnableCase {
    const char* name;
    // Puts what is already known about reading images into the entry before it is listed.
    std::function<void(ModelEntry&)> before;
    bool enable;
    bool isDefault;
    bool expectedEnabled;
    // Whether a picture test is expected to start.
    bool tests;
};

class ModelSwitch : public ModelActions, public ::testing::WithParamInterface<EnableCase> { };

TEST_P(ModelSwitch, EnablesAndTestsOnlyWhatNobodyKnows)
{
    const EnableCase& c = GetParam();
    const ModelRef ref { cloud.id, "c2" };
    model().changeSettings([&](Settings& s) {
        ModelEntry entry;
        entry.id = ref.model;
        // Starts in the opposite state, so the expected value is reached only if the call really
        // switches it. In the refused case it stays enabled.
        entry.enabled = !c.enable;
        c.before(entry);
        s.providers.last().models.append(entry);
        if (c.isDefault)
            s.refiningDefault = ref;
    });
    controller->setModelEnabled(ref, c.enable);
    EXPECT_EQ(provider(cloud.id).model(ref.model)->enabled, c.expectedEnabled);
    EXPECT_EQ(testing(ref), c.tests);
}

// Enabling tests a model only if marked, tested and found are all empty. One of them is enough to
// skip the test, and a no counts as knowledge just as a yes does.
INSTANTIATE_TEST_SUITE_P(Cases, ModelSwitch,
    ::testing::Values(EnableCase { "unknownIsTested", [](ModelEntry&) {}, true, false, true, true },
        EnableCase { "markedIsNotTested", [](ModelEntry& e) { e.marked = ReadsImages::no; }, true, false,
            true, false },
        EnableCase { "testedIsNotTested", [](ModelEntry& e) { e.tested = ReadsImages::yes; }, true, false,
            true, false },
        EnableCase {
            "foundIsNotTested", [](ModelEntry& e) { e.found = ReadsImages::yes; }, true, false, true, false },
        EnableCase { "disabling", [](ModelEntry&) {}, false, false, false, false },
        EnableCase { "disablingADefaultIsRefused", [](ModelEntry&) {}, false, true, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelActions, MissingModelChangesNothingAndTestsNothing)
{
    const Settings before = model().settings();
    controller->setModelEnabled({ cloud.id, "absent" }, true);
    // The model id exists, but under another provider; both halves of the reference have to match.
    controller->setModelEnabled({ QUuid::createUuid(), "c1" }, true);
    controller->markImages({ cloud.id, "absent" }, ReadsImages::yes);
    EXPECT_EQ(model().settings(), before);
    EXPECT_TRUE(compute().probes().isEmpty());
}

TEST_F(ModelActions, MarkingSetsAndClearsTheUsersStatementWithoutATest)
{
    const ModelRef c1 { cloud.id, "c1" };
    controller->markImages(c1, ReadsImages::no);
    EXPECT_EQ(provider(cloud.id).model("c1")->marked, ReadsImages::no);
    // An empty value takes the statement back, which is not the same as marking the model with no.
    controller->markImages(c1, std::nullopt);
    EXPECT_EQ(provider(cloud.id).model("c1")->marked, std::nullopt);
    EXPECT_TRUE(compute().probes().isEmpty());
}

TEST_F(ModelActions, TestNowStartsATestWithNoCheckOfItsOwn)
{
    const ModelRef c1 { cloud.id, "c1" };
    // A marked model would not be tested on being enabled; asked for directly, the test starts all
    // the same.
    model().changeSettings([](Settings& s) { s.providers.last().models[0].marked = ReadsImages::yes; });
    controller->testNow(c1);
    EXPECT_TRUE(testing(c1));
}

// ---- Defaults and thinking ---------------------------------------------------------------------

TEST_F(ModelActions, BehaviorsDefaultAsksNothing)
{
    const ModelRef c1 { cloud.id, "c1" };
    // This behavior would raise the question if the refining default were set, so the silence
    // below comes from the false passed to setDefault.
    behaviorRefiningWith(Settings::builtInDefault());
    controller->setDefault(c1, false);
    EXPECT_EQ(model().settings().behaviorsDefault, c1);
    EXPECT_NE(model().settings().refiningDefault, c1);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ModelActions, RefiningDefaultAsksOnlyWhenABehaviorRefinesWithItsOwn)
{
    const ModelRef c1 { cloud.id, "c1" };
    // It has no model of its own and follows the default anyway, so there is nothing to reset.
    behaviorRefiningWith(std::nullopt);
    controller->setDefault(c1, true);
    EXPECT_EQ(model().settings().refiningDefault, c1);
    EXPECT_TRUE(asked.isEmpty());
}

struct ResetCase {
    const char* name;
    bool resetAll;
};

class RefiningDefault : public ModelActions, public ::testing::WithParamInterface<ResetCase> { };

// The answer decides only what happens to the behaviors; the new default is stored after a no as
// well.
TEST_P(RefiningDefault, SetsTheDefaultWhateverTheAnswer)
{
    const ModelRef c1 { cloud.id, "c1" };
    // Named B1. Its model equals the old default but is set on the behavior itself, and that
    // counts as its own. The next one, B2, has none and is left out of the question.
    const QUuid own = behaviorRefiningWith(Settings::builtInDefault());
    const QUuid plain = behaviorRefiningWith(std::nullopt);
    answers = { GetParam().resetAll };
    controller->setDefault(c1, true);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
        (Question { "Reset all behaviors to the new default, or leave them alone?",
            QString("Behaviors that refine with a model of their own: B1"), "Leave them", "Reset all" }));
    EXPECT_EQ(model().settings().refiningDefault, c1);
    const Behavior ownAfter = *model().behavior(own);
    // A reset clears the thinking level together with the model, so no level stays behind that was
    // picked for another model.
    if (GetParam().resetAll) {
        EXPECT_EQ(ownAfter.refineModel, std::nullopt);
        EXPECT_EQ(ownAfter.refineThinking, std::nullopt);
    } else {
        EXPECT_EQ(ownAfter.refineModel, Settings::builtInDefault());
        EXPECT_EQ(ownAfter.refineThinking, Thinking::high);
    }
    EXPECT_EQ(model().behavior(plain)->refineModel, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefiningDefault,
    ::testing::Values(ResetCase { "leaveThem", false }, ResetCase { "resetAll", true }),
    [](const auto& info) { return std::string(info.param.name); });

struct ThinkingCase {
    const char* name;
    bool refining;
};

class DefaultThinking : public ModelActions, public ::testing::WithParamInterface<ThinkingCase> { };

TEST_P(DefaultThinking, IsStoredUnderTheDefaultsModelKey)
{
    const bool refining = GetParam().refining;
    const ModelRef c1 { cloud.id, "c1" };
    // The parameter picks which of the two defaults is set, and the same choice picks the map to
    // look in below.
    model().changeSettings([&](Settings& s) { (refining ? s.refiningDefault : s.behaviorsDefault) = c1; });
    controller->setThinking(Thinking::medium, refining);
    const Settings& s = model().settings();
    EXPECT_EQ((refining ? s.refiningThinking : s.behaviorsThinking).value(c1.key()), Thinking::medium);
    // The two kinds keep separate maps, so a level set for refining does not show up for the
    // behaviors with the same model, nor the other way round.
    EXPECT_FALSE((refining ? s.behaviorsThinking : s.refiningThinking).contains(c1.key()));
}

TEST_P(DefaultThinking, WithoutADefaultNothingIsStored)
{
    const bool refining = GetParam().refining;
    // The level is stored under the default model's key, so without a default there is no key to
    // store it under and the call leaves the settings as they were.
    model().changeSettings([&](Settings& s) { (refining ? s.refiningDefault : s.behaviorsDefault).reset(); });
    const Settings before = model().settings();
    controller->setThinking(Thinking::high, refining);
    EXPECT_EQ(model().settings(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DefaultThinking,
    ::testing::Values(ThinkingCase { "behaviors", false }, ThinkingCase { "refining", true }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
