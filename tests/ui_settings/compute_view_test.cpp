/*
 * Drives a ComputeView through its widgets and checks both what it shows and where each change
 * goes. Settings reach the page from the model and scan or probe states from a separate compute
 * object; the page redraws when either changes. Choices of model, level and provider leave through
 * recorded actions, while the two count limits are written to the model directly. The
 * fixture-based tests put their settings in place with settle before the page is built, and some
 * call it again to see the open page follow.
 */
#include "page_fixture.h"

#include "store/store.h"
#include "store/symmetric_key.h"
#include "text/l10n.h"
#include "ui/controls/checkbox.h"
#include "ui/settings/compute_view.h"
#include "ui/settings/model_row.h"
#include "ui/settings/provider_band.h"
#include "ui/settings/provider_row.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tovanel::testing {
namespace {

// Reads the item texts in display order, so one comparison covers content, order and number of
// entries.
QStringList items(const QComboBox* box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

// Chooses an item as the user does: the picker's activation, not a programmatic selection.
void choose(QComboBox* box, int index)
{
    // setCurrentIndex does not emit activated, which Qt keeps for user choices, so the signal is
    // emitted by hand. Selecting first means a slot that reads the box's current item sees the
    // same choice as the index it is given.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// ---- Count pickers ----------------------------------------------------------------------------

struct CountCase {
    const char* name;
    bool local;
    // Upper end of the range; the picker is expected to offer every whole number from 1 to this
    // value.
    int high;
    // The number picked, not its index. It must lie between 1 and high, since the test selects
    // item chosen - 1.
    int chosen;
};

class CountPickerTest : public ::testing::TestWithParam<CountCase> { };

// Builds its own store and model instead of using the page fixture, because the choice has to be
// followed to disk and back.
TEST_P(CountPickerTest, OffersItsRangeAndWritesAndSavesTheChoice)
{
    const CountCase c = GetParam();
    QTemporaryDir folder;
    FakeClock clock;
    // The same key serves both stores below; the second one needs it to read what the first wrote.
    const SymmetricKey key = *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k'));
    Store store(folder.path(), key, clock);
    AppModel model(&store);
    RecordedActions recorded;
    recorded.model = &model;
    ComputeView view(&model, nullptr, recorded.actions(), clock);

    QComboBox* picker = c.local ? view.localPicker() : view.cloudPicker();
    QStringList expected;
    for (int n = 1; n <= c.high; ++n)
        expected << QString::number(n);
    EXPECT_EQ(items(picker), expected);
    // Before any choice the picker shows the limit in force in fresh settings: 3 for local, 6 for
    // cloud.
    EXPECT_EQ(picker->currentText(), QString::number(c.local ? 3 : 6));

    int changes = 0;
    QObject::connect(&model, &AppModel::settingsChanged, [&] { ++changes; });
    // Items start at 1 and indexes at 0, so choosing 7 selects index 6, and the lowest case
    // selects index 0.
    choose(picker, c.chosen - 1);
    // Exactly one notification: a page that also reacted to the programmatic selection, or wrote
    // the setting twice, could raise this count.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(c.local ? model.settings().concurrentLocal : model.settings().concurrentCloud, c.chosen);

    // Flushing comes before the second store opens the folder, so a write still pending is on disk
    // by then. The value is then read without help from the first model.
    store.flush();
    Store reread(folder.path(), key, clock);
    const Settings saved = reread.load(QStringLiteral("settings"), Settings {});
    EXPECT_EQ(c.local ? saved.concurrentLocal : saved.concurrentCloud, c.chosen);
    // The limits are written by the page itself, not through an action.
    EXPECT_TRUE(recorded.calls.isEmpty());
}

// The cases cover a middle value, the top of the cloud range and the bottom of the local range,
// where an index that is off by one would show.
INSTANTIATE_TEST_SUITE_P(Pickers, CountPickerTest,
    ::testing::Values(CountCase { "local", true, 10, 7 }, CountCase { "cloud", false, 20, 20 },
        CountCase { "localLowest", true, 10, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Default rows -----------------------------------------------------------------------------

class DefaultRowTest : public PageTest { };

// In the picker accessors, false means the row for the behaviors default and true the row for the
// refining default. Both rows draw on the same candidates, but each selects its own default.
TEST_F(DefaultRowTest, ListsTheCandidatesWithTheirProvidersAndShowsTheDefaultInForce)
{
    // claude-b is made with false and must be missing from the pickers, so three models in the
    // settings give two items.
    Provider cloud = provider(QStringLiteral("Cloud"), ProviderAPI::anthropic,
        { entry(QStringLiteral("claude-a")), entry(QStringLiteral("claude-b"), false) });
    settle([&](Settings& s) {
        s.providers.append(cloud);
        s.refiningDefault = ModelRef { cloud.id, QStringLiteral("claude-a") };
    });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    const QString local = Provider::local().name;
    EXPECT_EQ(items(view.modelPicker(false)),
        (QStringList { QStringLiteral("qwen/qwen3.6-35b-a3b \u00B7 ") + local,
            QStringLiteral("claude-a \u00B7 Cloud") }));
    // The behaviors default was left as the fixture has it, the local model at index 0; refining
    // was moved to claude-a at index 1.
    EXPECT_EQ(view.modelPicker(false)->currentIndex(), 0);
    EXPECT_EQ(view.modelPicker(true)->currentIndex(), 1);
}

TEST_F(DefaultRowTest, ADefaultThatIsNoLongerACandidateIsListedFirstAndSelected)
{
    Provider cloud
        = provider(QStringLiteral("Cloud"), ProviderAPI::openai, { entry(QStringLiteral("blind")) });
    // Marking the model as not reading images is what takes it out of the candidates. It would
    // otherwise be listed after the local model.
    cloud.models[0].marked = ReadsImages::no;
    settle([&](Settings& s) {
        s.providers.append(cloud);
        s.behaviorsDefault = ModelRef { cloud.id, QStringLiteral("blind") };
    });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    const QStringList shown = items(view.modelPicker(false));
    // Two entries: the default that no longer qualifies, put in front, and the local model as the
    // one true candidate. Without the extra entry the row could not show which default is in
    // force.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.first(), QStringLiteral("blind \u00B7 Cloud"));
    EXPECT_EQ(view.modelPicker(false)->currentIndex(), 0);
    // The other row is not touched by it.
    EXPECT_EQ(items(view.modelPicker(true)).size(), 1);
}

TEST_F(DefaultRowTest, ADefaultOfAMissingProviderShowsAQuestionMarkAndNoLevels)
{
    // A fresh id matches no provider in the settings, so there is no name to show after the model
    // and no API to take thinking levels from.
    const ModelRef gone { QUuid::createUuid(), QStringLiteral("lost-model") };
    settle([&](Settings& s) { s.refiningDefault = gone; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    EXPECT_EQ(items(view.modelPicker(true)).first(), QStringLiteral("lost-model \u00B7 ?"));
    EXPECT_EQ(view.modelPicker(true)->currentIndex(), 0);
    EXPECT_EQ(view.thinkingPicker(true)->count(), 0);
}

TEST_F(DefaultRowTest, NoDefaultShowsNoSelectionAndNoLevels)
{
    settle([&](Settings& s) { s.behaviorsDefault.reset(); });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    // An index of -1 is Qt's "nothing selected". The candidates may still be listed, but none may
    // look chosen when no default is set.
    EXPECT_EQ(view.modelPicker(false)->currentIndex(), -1);
    EXPECT_EQ(view.thinkingPicker(false)->count(), 0);
}

TEST_F(DefaultRowTest, ChoosingAModelOrALevelGoesThroughTheActions)
{
    Provider cloud
        = provider(QStringLiteral("Cloud"), ProviderAPI::openai, { entry(QStringLiteral("gpt-x")) });
    settle([&](Settings& s) { s.providers.append(cloud); });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    // Index 0 is the local model, so index 1 is gpt-x. The recorded pair holds the model reference
    // and the flag telling that the refining row was used.
    choose(view.modelPicker(true), 1);
    ASSERT_EQ(recorded.defaults.size(), 1);
    EXPECT_EQ(recorded.defaults[0].first, (ModelRef { cloud.id, QStringLiteral("gpt-x") }));
    EXPECT_TRUE(recorded.defaults[0].second);

    // The behaviors default is still the local model, whose levels run None, Low, Medium, High;
    // index 2 is therefore medium. The flag is false for this row.
    choose(view.thinkingPicker(false), 2);
    ASSERT_EQ(recorded.levels.size(), 1);
    EXPECT_EQ(recorded.levels[0].first, Thinking::medium);
    EXPECT_FALSE(recorded.levels[0].second);
    // The page changed nothing itself.
    EXPECT_EQ(model->settings().refiningDefault, Settings::builtInDefault());
}

TEST_F(DefaultRowTest, TheLevelStoredForTheModelIsSelected)
{
    // Levels are stored per model key in one map for each row. Storing High for behaviors must
    // leave the refining row at None, although both rows have the same default model.
    settle(
        [&](Settings& s) { s.behaviorsThinking.insert(Settings::builtInDefault().key(), Thinking::high); });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    EXPECT_EQ(view.thinkingPicker(false)->currentText(), QStringLiteral("High"));
    EXPECT_EQ(view.thinkingPicker(true)->currentText(), QStringLiteral("None"));

    // A change of the settings from anywhere is shown at once.
    settle([&](Settings& s) { s.refiningThinking.insert(Settings::builtInDefault().key(), Thinking::low); });
    EXPECT_EQ(view.thinkingPicker(true)->currentText(), QStringLiteral("Low"));
}

// One combination of API and on/off flag with the level titles the picker should then offer, in
// order.
struct LevelsCase {
    const char* name;
    ProviderAPI api;
    bool onOff;
    QStringList titles;
};

// PageTest is already a test fixture, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in the test base class twice.
class ThinkingItemsTest : public PageTest, public ::testing::WithParamInterface<LevelsCase> { };

// The picker offers the levels of whichever model is the row's default, so the test makes its own
// model the behaviors default before building the page.
TEST_P(ThinkingItemsTest, OffersTheLevelsOfTheDefaultsModel)
{
    const LevelsCase c = GetParam();
    ModelEntry model_ = entry(QStringLiteral("m"));
    model_.onOff = c.onOff;
    Provider server = provider(QStringLiteral("Server"), c.api, { model_ });
    settle([&](Settings& s) {
        s.providers.append(server);
        s.behaviorsDefault = ModelRef { server.id, QStringLiteral("m") };
    });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    EXPECT_EQ(items(view.thinkingPicker(false)), c.titles);
}

// The on/off flag outweighs the API: with it set, both APIs give Off and On. Without it the API
// decides, and the two lists differ at both ends: one starts at Low and goes up to Max, the other
// starts at None and stops at High.
INSTANTIATE_TEST_SUITE_P(Levels, ThinkingItemsTest,
    ::testing::Values(LevelsCase { "onOffOpenAI", ProviderAPI::openai, true, { "Off", "On" } },
        LevelsCase { "onOffAnthropic", ProviderAPI::anthropic, true, { "Off", "On" } },
        LevelsCase { "anthropic", ProviderAPI::anthropic, false, { "Low", "Medium", "High", "Max" } },
        LevelsCase { "openai", ProviderAPI::openai, false, { "None", "Low", "Medium", "High" } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Providers and the band -------------------------------------------------------------------

class ProvidersListTest : public PageTest { };

TEST_F(ProvidersListTest, ShowsOneRowPerProviderInOrderAndFollowsTheSettings)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::openai, {});
    Provider b = provider(QStringLiteral("Beta"), ProviderAPI::anthropic, {});
    settle([&](Settings& s) { s.providers << a << b; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    // Asks the view for its rows on each call, so the result reflects the list after the latest
    // settings change.
    auto names = [&] {
        QStringList all;
        for (ProviderRow* row : view.providerRows())
            all << row->nameText();
        return all;
    };
    EXPECT_EQ(
        names(), (QStringList { Provider::local().name, QStringLiteral("Alpha"), QStringLiteral("Beta") }));
    // Kept to compare by address later. Index 0 is the built-in local provider, so added providers
    // start at 1.
    ProviderRow* alphaRow = view.providerRows()[1];

    // Moves and renames Alpha in one change: [local, Alpha, Beta] loses index 1, then gets Alpha
    // back at the end as "Alpha 2". The copy carries the same id, which is what still ties it to
    // its row.
    settle([&](Settings& s) {
        s.providers.removeAt(1);
        s.providers.append(a);
        s.providers.last().name = QStringLiteral("Alpha 2");
    });
    EXPECT_EQ(
        names(), (QStringList { Provider::local().name, QStringLiteral("Beta"), QStringLiteral("Alpha 2") }));
    // The row was updated in place, not made anew.
    EXPECT_EQ(view.providerRows()[2], alphaRow);

    // Dropping a provider drops its row; the remaining ones keep their order.
    settle([&](Settings& s) { s.providers.removeLast(); });
    EXPECT_EQ(names(), (QStringList { Provider::local().name, QStringLiteral("Beta") }));
}

TEST_F(ProvidersListTest, TypingInTheSearchFieldFiltersEveryProvidersModels)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::openai,
        { entry(QStringLiteral("gpt-4o")), entry(QStringLiteral("claude-3")) });
    settle([&](Settings& s) { s.providers << a; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    ProviderRow* row = view.providerRows()[1];
    EXPECT_EQ(row->modelRows().size(), 2);

    // Spaces around the text and letter case must not affect matching: "  GPT " finds gpt-4o and
    // hides claude-3. The view still reports the text exactly as typed.
    QTest::keyClicks(view.searchField(), QStringLiteral("  GPT "));
    EXPECT_EQ(view.search(), QStringLiteral("  GPT "));
    ASSERT_EQ(row->modelRows().size(), 1);
    EXPECT_EQ(row->modelRows()[0]->idText(), QStringLiteral("gpt-4o"));
    // The filter reaches the built-in provider too. Its model does not match, yet the provider's
    // row itself stays, with no model rows in it.
    EXPECT_TRUE(view.providerRows()[0]->modelRows().isEmpty());

    view.searchField()->clear();
    EXPECT_EQ(row->modelRows().size(), 2);
}

TEST_F(ProvidersListTest, AddProviderOpensAnEmptyBandAndReplacesAnEditInProgress)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::anthropic, {});
    a.key = QStringLiteral("secret");
    settle([&](Settings& s) { s.providers << a; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    EXPECT_EQ(view.band(), nullptr);

    // An edit is open while editing() holds a value. Its providerID tells the two kinds apart: set
    // when changing an existing provider, empty when adding one.
    view.providerRows()[1]->editButton()->click();
    ASSERT_TRUE(view.editing());
    EXPECT_EQ(view.editing()->providerID, a.id);
    ASSERT_NE(view.band(), nullptr);
    EXPECT_EQ(view.band()->titleText(), QStringLiteral("Edit provider"));
    EXPECT_EQ(view.band()->keyField()->text(), QStringLiteral("secret"));

    // Pressed while Alpha is still being edited. The band is asked for again after each click,
    // because the old pointer may not outlast the switch, and Alpha's key must not carry over into
    // the empty form.
    view.addButton()->click();
    ASSERT_TRUE(view.editing());
    EXPECT_FALSE(view.editing()->providerID);
    EXPECT_EQ(view.band()->titleText(), QStringLiteral("Add provider"));
    EXPECT_TRUE(view.band()->nameField()->text().isEmpty());
    EXPECT_TRUE(view.band()->keyField()->text().isEmpty());

    // Cancelling ends the edit and removes the band without calling the save action, for which the
    // empty list stands.
    view.band()->cancelButton()->click();
    EXPECT_FALSE(view.editing());
    EXPECT_EQ(view.band(), nullptr);
    EXPECT_TRUE(recorded.saved.isEmpty());
}

// The band covers the rows under it from side to side: no button of a covered row shows beside it,
// however wide the page.
TEST_F(ProvidersListTest, TheBandIsAsWideAsTheListItLiesOver)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::openai, { entry(QStringLiteral("gpt-4o")) });
    settle([&](Settings& s) { s.providers << a; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    for (const int width : { 1300, 1900 }) {
        SCOPED_TRACE(width);
        view.resize(width, 800);
        view.show();
        // Opened anew for each width and cancelled at the end of the pass, so every round measures
        // a band placed at the current size.
        view.providerRows()[1]->editButton()->click();
        ASSERT_NE(view.band(), nullptr);
        // Lets pending layout and resize events run first; positions read before that could be out
        // of date.
        QCoreApplication::processEvents();
        // Band and buttons have different parents, so both are mapped to the view's coordinates
        // before they are compared.
        const QRect band(view.band()->mapTo(&view, QPoint()), view.band()->size());
        for (ProviderRow* row : view.providerRows()) {
            for (QPushButton* control : row->findChildren<QPushButton*>()) {
                if (!control->isVisibleTo(&view))
                    continue;
                // Buttons wholly above or below the band are skipped. One that shares some height
                // with it must lie inside it completely, so a button sticking out at the side or
                // cut by the top or bottom edge fails the test.
                const QRect at(control->mapTo(&view, QPoint()), control->size());
                if (at.top() < band.bottom() && at.bottom() > band.top())
                    EXPECT_TRUE(band.contains(at)) << control->text().toStdString();
            }
        }
        view.band()->cancelButton()->click();
    }
}

TEST_F(ProvidersListTest, ASuccessfulSaveClosesTheBand)
{
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    view.addButton()->click();
    // Only the address is typed; the name stays empty, and the save action is still called with
    // what was entered.
    QTest::keyClicks(view.band()->addressField(), QStringLiteral("example.org"));
    view.band()->saveButton()->click();
    ASSERT_EQ(recorded.saved.size(), 1);
    EXPECT_EQ(recorded.saved[0].address, QStringLiteral("example.org"));
    EXPECT_FALSE(view.editing());
}

TEST_F(ProvidersListTest, ScanAndProbeStatesOfThisRunAreShownAsTheyChange)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::openai, { entry(QStringLiteral("m1")) });
    settle([&](Settings& s) { s.providers << a; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    ProviderRow* row = view.providerRows()[1];
    EXPECT_EQ(row->shownState().text, QStringLiteral("Not scanned"));

    // These states live in the compute object rather than in the settings, so the open page has to
    // follow it as well as the model. The same row pointer is used throughout, showing that the
    // row is refreshed and not replaced.
    compute->setScan(ScanState::scanning(), a.id);
    EXPECT_EQ(row->shownState().text, QStringLiteral("Scanning\u2026"));
    // A probe belongs to one model, so it is filed under the key of provider and model together,
    // while a scan is filed under the provider's id.
    compute->setProbe(ModelRef { a.id, QStringLiteral("m1") }.key(), ProbeState::testing());
    EXPECT_EQ(row->modelRows()[0]->knownText(), QStringLiteral("testing\u2026"));
}

// The states are kept as what they mean: a change of language words them anew without a scan.
TEST_F(ProvidersListTest, TheStatesAreWordedInTheNewLanguageAfterASwitch)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::openai, {});
    Provider b = provider(QStringLiteral("Beta"), ProviderAPI::openai, {});
    Provider c = provider(QStringLiteral("Gamma"), ProviderAPI::openai, {});
    settle([&](Settings& s) { s.providers << a << b << c; });
    // Three routes to a state: a failed scan, a scan refused with a known fault, and a server that
    // stays silent. The first and last are worded alike.
    compute->setScan(ScanState::unreachable(), a.id);
    compute->setScan(ScanState::refused(NetworkFault::notJson), b.id);
    compute->setServer(c.id, ServerState::silent);
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    const auto states = [&view] {
        QStringList shown;
        // Leaves out the built-in provider at index 0, for which no state was set here.
        for (ProviderRow* row : view.providerRows().mid(1))
            shown << row->shownState().text;
        return shown;
    };
    EXPECT_EQ(states(), (QStringList { "Can't be reached", "not JSON", "Can't be reached" }));

    model->setMainLanguage(QStringLiteral("German"));
    // The expected texts are looked up after the switch, so they come out in the new language.
    EXPECT_EQ(states(),
        (QStringList { L10n::text(QStringLiteral("Can't be reached")), L10n::text(QStringLiteral("not JSON")),
            L10n::text(QStringLiteral("Can't be reached")) }));
    // A fixed German text guards against a lookup that merely returns the English source, which
    // would satisfy the comparison above on both sides.
    EXPECT_EQ(states().first(), QStringLiteral("Nicht erreichbar"));
    // The wording used by L10n::text is shared beyond this model, so English is restored for the
    // tests that follow. The checks above are EXPECTs, which let the test run on to this line even
    // when they fail.
    model->setMainLanguage(QStringLiteral("English"));
}

// The built-in server's name is its address: the row shows it once.
TEST_F(ProvidersListTest, ANameThatIsTheAddressIsShownOnce)
{
    Provider a = provider(QStringLiteral("Alpha"), ProviderAPI::openai, {});
    settle([&](Settings& s) { s.providers << a; });
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);
    EXPECT_EQ(view.providerRows()[0]->nameText(), QStringLiteral("127.0.0.1:1234"));
    // The address is left empty where it would repeat the name. Alpha's name differs from its
    // address, so its row shows both.
    EXPECT_TRUE(view.providerRows()[0]->addressText().isEmpty());
    EXPECT_EQ(view.providerRows()[1]->addressText(), a.address);
}

// Text that came from a server or the user is shown as it stands, never as markup.
TEST_F(ProvidersListTest, OutsideTextIsShownAsPlainText)
{
    const QString markup = QStringLiteral("<b>bold</b><img src=x>");
    // The same markup goes in as provider name, model id and, below, refusal text, covering each
    // place where outside text enters a row.
    Provider a = provider(markup, ProviderAPI::openai, { entry(markup) });
    settle([&](Settings& s) { s.providers << a; });
    compute->setScan(ScanState::refused(markup), a.id);
    ComputeView view(model.get(), compute.get(), recorded.actions(), clock);

    ProviderRow* row = view.providerRows()[1];
    EXPECT_EQ(row->nameText(), markup);
    // A QLabel left at its default format guesses from the text and would render these tags.
    // Checking every label found, not just the ones holding the markup, also covers labels whose
    // text may later come from outside.
    for (QLabel* label : row->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    for (QLabel* label : row->modelRows()[0]->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(row->shownState().text, markup);
}

} // namespace
} // namespace tovanel::testing
