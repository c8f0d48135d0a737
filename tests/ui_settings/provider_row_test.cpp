/*
 * Checks what a provider's row tells about its server and what its controls ask for. The tests of
 * the state line and of the search call static ProviderRow functions with plain values and build
 * no row. The others build a row over recorded actions, hand it a provider through show, and then
 * read its texts and click its controls. Settings and scans are put in place before show. Most
 * clicks end in the recorder, while a wish to edit leaves the row as a signal.
 */
#include "page_fixture.h"

#include "ui/controls/checkbox.h"
#include "ui/controls/symbol.h"
#include "ui/settings/model_row.h"
#include "ui/settings/provider_row.h"
#include "ui/theme.h"

#include <QPushButton>
#include <QTest>

namespace tovanel::testing {
namespace {

// ---- The state line ---------------------------------------------------------------------------

struct StateCase {
    const char* name;
    // The state of a scan made in this run; empty when there was none.
    std::optional<ScanState> scan;
    bool scannedBefore;
    QString text;
    // True in the rows where a scan has ended, well or badly, and false while one is running or
    // when this run has none.
    bool filled;
    QColor colour;
};

class StateLineTest : public ::testing::TestWithParam<StateCase> { };

TEST_P(StateLineTest, AScanOfThisRunWinsOverTheStoredDate)
{
    const StateCase c = GetParam();
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    // One model is on and the other off. The stored line says "2 models", so it counts both,
    // whereas "Connected · 3 models" takes its number from the scan and not from this list.
    Provider server = provider(QStringLiteral("S"), ProviderAPI::openai,
        { entry(QStringLiteral("a")), entry(QStringLiteral("b"), false) });
    if (c.scannedBefore)
        server.lastScan = QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::UTC);

    const ProviderRow::State state = ProviderRow::state(server, c.scan, clock);
    EXPECT_EQ(state.text, c.text);
    EXPECT_EQ(state.filled, c.filled);
    EXPECT_EQ(state.colour, c.colour);
}

// The connected, unreachable and scanning rows have a stored date as well, and none of it may show
// in their text. A refused scan carries either a text, shown as it is, or a NetworkFault, which is
// put into words.
INSTANTIATE_TEST_SUITE_P(States, StateLineTest,
    ::testing::Values(StateCase { "connected", ScanState::connected(3), true, "Connected · 3 models", true,
                          Theme::watchingDot() },
        StateCase { "connectedOne", ScanState::connected(1), false, "Connected · 1 model", true,
            Theme::watchingDot() },
        StateCase {
            "unreachable", ScanState::unreachable(), true, "Can't be reached", true, Theme::trouble() },
        StateCase { "refused", ScanState::refused("HTTP 401: bad key"), false, "HTTP 401: bad key", true,
            Theme::trouble() },
        StateCase {
            "notJson", ScanState::refused(NetworkFault::notJson), false, "not JSON", true, Theme::trouble() },
        StateCase { "scanning", ScanState::scanning(), true, "Scanning\u2026", false, Theme::quiet() },
        StateCase { "neverScanned", std::nullopt, false, "Not scanned", false, Theme::quiet() },
        StateCase {
            "scannedInAnEarlierRun", std::nullopt, true, "Scanned 09:05 · 2 models", false, Theme::quiet() }),
    [](const auto& info) { return std::string(info.param.name); });

// The built-in local server that never answered is quiet while the chosen models are served
// elsewhere; in red while it is the one chosen, or once it has answered before.
TEST(BuiltInServerState, NeverAnsweredIsNotRunningWhileTheChosenModelsAreElsewhere)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    const std::optional<ScanState> down = ScanState::unreachable();
    Provider local = Provider::local();
    // The fourth argument is true while the chosen models are served elsewhere. The quiet "Not
    // running" needs four things at once: that flag, an unreachable scan, no stored scan date, and
    // the built-in provider. Each check below takes one of them away and expects the trouble
    // colour.
    EXPECT_EQ(ProviderRow::state(local, down, clock, true),
        (ProviderRow::State { Theme::quiet(), false, "Not running" }));
    EXPECT_EQ(ProviderRow::state(local, down, clock, false).colour, Theme::trouble());
    // An HTTP status means that something did answer, so "Not running" would be untrue here.
    EXPECT_EQ(
        ProviderRow::state(local, ScanState::refused("HTTP 500"), clock, true).colour, Theme::trouble());
    // Changes local for good, so a check that needs a server that never answered has to stand
    // above this line.
    local.lastScan = QDateTime(QDate(2026, 3, 9), QTime(9, 5), Qt::UTC);
    EXPECT_EQ(ProviderRow::state(local, down, clock, true).colour, Theme::trouble());
    Provider other = provider(QStringLiteral("S"), ProviderAPI::openai, { entry(QStringLiteral("a")) });
    EXPECT_EQ(ProviderRow::state(other, down, clock, true).colour, Theme::trouble());
}

// Before any scan of this run, a server known to be silent (a request or a knock at its address
// found nothing) says so; one known to answer shows what was stored.
TEST(ServerStateWithoutAScan, ASilentServerCannotBeReachedAndTheBuiltInOneIsNotRunningWhenNotChosen)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    Provider other = provider(QStringLiteral("S"), ProviderAPI::openai, { entry(QStringLiteral("a")) });
    // The fifth argument matters only when there is no scan of this run. Silent then gives the
    // same state as an unreachable scan without a reason.
    EXPECT_EQ(ProviderRow::state(other, std::nullopt, clock, false, ServerState::silent),
        (ProviderRow::State { Theme::trouble(), true, "Can't be reached" }));
    // The server answers, but no scan date is stored for it, so there is nothing more to tell than
    // this.
    EXPECT_EQ(ProviderRow::state(other, std::nullopt, clock, false, ServerState::answers).text,
        QStringLiteral("Not scanned"));
    // The built-in provider follows the same rule as after an unreachable scan: the flag for
    // models chosen elsewhere softens the text.
    EXPECT_EQ(ProviderRow::state(Provider::local(), std::nullopt, clock, true, ServerState::silent).text,
        QStringLiteral("Not running"));
    // A scan of this run still wins.
    EXPECT_EQ(ProviderRow::state(other, ScanState::connected(2), clock, false, ServerState::silent).text,
        QStringLiteral("Connected · 2 models"));
}

// A row tells why a server cannot be reached, as the connection told it: a misspelt host and a
// closed port read apart, in the row and its tooltip alike.
TEST(UnreachableReason, TheRowGivesTheConnectionsReason)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    Provider other = provider(QStringLiteral("S"), ProviderAPI::openai, { entry(QStringLiteral("a")) });
    EXPECT_EQ(ProviderRow::state(other, ScanState::unreachable(NetworkFault::hostNotFound), clock).text,
        QStringLiteral("Can't be reached: the server's name was not found"));
    // This fault means that no connection was made. It is not ScanState::refused, which in the
    // tables above carries the server's own answer.
    EXPECT_EQ(ProviderRow::state(other, ScanState::unreachable(NetworkFault::refused), clock).text,
        QStringLiteral("Can't be reached: the connection was refused"));
    // Without a fault the text ends before the colon, so no empty reason trails behind it.
    EXPECT_EQ(
        ProviderRow::state(other, ScanState::unreachable(), clock).text, QStringLiteral("Can't be reached"));
    // Before a scan, the fault of the request that found it silent.
    EXPECT_EQ(
        ProviderRow::state(other, std::nullopt, clock, false, ServerState::silent, NetworkFault::refused),
        (ProviderRow::State { Theme::trouble(), true, "Can't be reached: the connection was refused" }));
}

// ---- The models shown -------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    QString search;
    QStringList shown;
};

class ModelSearchTest : public ::testing::TestWithParam<SearchCase> { };

TEST_P(ModelSearchTest, MatchesTheModelIdInAnyCaseAndKeepsTheStoredOrder)
{
    const SearchCase c = GetParam();
    // The provider's name contains "GPT" on purpose of the check: if names were searched too, the
    // search for "GPT" would also bring up claude-3.
    const Provider server = provider(QStringLiteral("GPT hosting"), ProviderAPI::openai,
        { entry(QStringLiteral("gpt-4o")), entry(QStringLiteral("claude-3")),
            entry(QStringLiteral("openai/GPT-5")) });
    QStringList shown;
    // The ids are collected in the order returned, so the comparison covers the order as well as
    // the choice.
    for (const ModelEntry& e : ProviderRow::shownModels(server, c.search))
        shown << e.id;
    EXPECT_EQ(shown, c.shown);
}

// Spaces and tabs around the search are dropped, then it may match anywhere in the id: "  GPT "
// becomes "GPT" and finds both gpt-4o and openai/GPT-5. Spaces alone leave nothing to search for,
// so all three models are shown.
INSTANTIATE_TEST_SUITE_P(Searches, ModelSearchTest,
    ::testing::Values(SearchCase { "spacedUpperCase", "  GPT ", { "gpt-4o", "openai/GPT-5" } },
        SearchCase { "empty", "", { "gpt-4o", "claude-3", "openai/GPT-5" } },
        SearchCase { "spacesAlone", "   ", { "gpt-4o", "claude-3", "openai/GPT-5" } },
        SearchCase { "tabs", "\tclaude\t", { "claude-3" } }, SearchCase { "inner", "4O", { "gpt-4o" } },
        // Only the model id is searched, not the provider's name.
        SearchCase { "providerName", "hosting", {} },
        // Line breaks are not trimmed, so they must be in the id.
        SearchCase { "lineBreak", "gpt\n", {} }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The header -------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    std::optional<QString> key;
    QString mark;
};

class KeyMarkTest : public PageTest, public ::testing::WithParamInterface<KeyCase> { };

// The key goes in through the provider and the row may give back only a mark for it.
TEST_P(KeyMarkTest, ShowsThatAKeyIsSetButNeverTheKey)
{
    const KeyCase c = GetParam();
    Provider server = provider(QStringLiteral("S"), ProviderAPI::openai, {});
    server.key = c.key;
    ComputeActions actions = recorded.actions();
    ProviderRow row(&actions, clock);
    // The context is empty, so the header must manage without settings, scans or probes.
    row.show(server, {}, {});
    EXPECT_EQ(row.keyText(), c.mark);
}

// A key of one character and one of 35 give the same four dots, so the mark does not betray the
// length either.
INSTANTIATE_TEST_SUITE_P(Keys, KeyMarkTest,
    ::testing::Values(KeyCase { "none", std::nullopt, "" }, KeyCase { "empty", QString(), "" },
        KeyCase { "short", "k", "key \u2022\u2022\u2022\u2022" },
        KeyCase { "long", "sk-0123456789abcdef0123456789abcdef", "key \u2022\u2022\u2022\u2022" }),
    [](const auto& info) { return std::string(info.param.name); });

class ProviderRowTest : public PageTest {
protected:
    ProviderRowTest()
    {
        server = provider(QStringLiteral("Cloud"), ProviderAPI::anthropic,
            { entry(QStringLiteral("claude-a")), entry(QStringLiteral("claude-b")) });
        settle([&](Settings& s) { s.providers << server; });
        actions = recorded.actions();
    }

    void show(ProviderRow& row)
    {
        // The context holds pointers to data owned by the model and by compute, so it is made
        // afresh for each show and must not outlive them.
        ProviderRow::Context context { &model->settings(), &compute->scans(), &compute->probes() };
        // The constructor appended its provider, so last() finds it. The stored copy is shown, not
        // the server member, which does not follow later edits made through settle.
        row.show(model->settings().providers.last(), {}, context);
    }

    Provider server;
    ComputeActions actions;
};

TEST_F(ProviderRowTest, TheBuiltInLocalProviderHasNoRemoveButton)
{
    ProviderRow row(&actions, clock);
    row.show(Provider::local(), {}, {});
    // The button is missing altogether here, whereas a provider that holds a default has one that
    // is disabled. Callers must therefore check for null.
    EXPECT_EQ(row.removeButton(), nullptr);
    EXPECT_EQ(row.apiText(), QStringLiteral("OpenAI-style"));
}

TEST_F(ProviderRowTest, AProviderWithoutADefaultCanBeSwitchedAndRemoved)
{
    ProviderRow row(&actions, clock);
    show(row);
    EXPECT_EQ(row.apiText(), QStringLiteral("Anthropic"));
    ASSERT_NE(row.removeButton(), nullptr);
    EXPECT_TRUE(row.removeButton()->isEnabled());
    EXPECT_FALSE(row.onBox()->locked());

    // The row only asks for confirmation and removes nothing itself, so its box can still be
    // clicked afterwards.
    row.removeButton()->click();
    row.onBox()->click();
    EXPECT_EQ(recorded.calls, (QStringList { "confirmRemoveProvider", "setProviderOn" }));
    ASSERT_EQ(recorded.switches.size(), 1);
    // The provider was on, so the click asks for off.
    EXPECT_EQ(recorded.switches[0], std::make_pair(server.id, false));
}

TEST_F(ProviderRowTest, AProviderHoldingADefaultIsLockedAndCannotBeRemoved)
{
    // A default on one of its models is enough to lock the whole provider, and the refining
    // default counts as much as the one for behaviors.
    settle([&](Settings& s) { s.refiningDefault = ModelRef { server.id, QStringLiteral("claude-b") }; });
    ProviderRow row(&actions, clock);
    show(row);

    EXPECT_TRUE(row.onBox()->isOn());
    EXPECT_TRUE(row.onBox()->locked());
    EXPECT_TRUE(row.onBox()->toolTip().contains(QStringLiteral("It holds a default: choose another first.")));
    ASSERT_NE(row.removeButton(), nullptr);
    EXPECT_FALSE(row.removeButton()->isEnabled());

    // Mouse events are sent to both controls, so an empty record shows that neither the lock nor
    // the disabled button lets a click through.
    QTest::mouseClick(row.onBox(), Qt::LeftButton);
    QTest::mouseClick(row.removeButton(), Qt::LeftButton);
    EXPECT_TRUE(recorded.calls.isEmpty());
}

TEST_F(ProviderRowTest, ScanAndEditAskTheirActions)
{
    ProviderRow row(&actions, clock);
    show(row);
    std::optional<Provider> edited;
    // Editing goes out as a signal with the provider in it, so calls holds just the scan. If the
    // signal did not come, edited would stay empty.
    QObject::connect(&row, &ProviderRow::edit, [&](const Provider& p) { edited = p; });
    row.scanButton()->click();
    row.editButton()->click();
    EXPECT_EQ(recorded.calls, QStringList { "scan" });
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, server.id);
}

TEST_F(ProviderRowTest, ASwitchedOffProviderShowsNoModelsEvenWhenTheSearchMatches)
{
    settle([&](Settings& s) { s.providers.last().isOn = false; });
    ProviderRow row(&actions, clock);
    // The same context serves both shows below although the settings change in between, so the
    // model has to keep its Settings at one address.
    ProviderRow::Context context { &model->settings(), &compute->scans(), &compute->probes() };
    // The search matches both ids, so an empty list can come only from the provider being off.
    row.show(model->settings().providers.last(), QStringLiteral("claude"), context);
    EXPECT_TRUE(row.modelRows().isEmpty());
    EXPECT_FALSE(row.onBox()->isOn());

    settle([&](Settings& s) { s.providers.last().isOn = true; });
    // The provider is read from the settings again, because show takes it apart from the context.
    row.show(model->settings().providers.last(), QStringLiteral("claude"), context);
    EXPECT_EQ(row.modelRows().size(), 2);
}

TEST_F(ProviderRowTest, TheStateLineCarriesItsWholeTextAsAPlainTooltip)
{
    // The scan is set before the row is shown, since show is what hands the scans to the row.
    compute->setScan(ScanState::refused(QStringLiteral("a <i>long</i> reason")), server.id);
    ProviderRow row(&actions, clock);
    show(row);
    // The state keeps the reason as it came; escaping belongs to the tooltip alone.
    EXPECT_EQ(row.shownState().text, QStringLiteral("a <i>long</i> reason"));
    bool found = false;
    // Looks through all descendants, so the test does not depend on which widget carries the
    // tooltip. The row itself is not among them.
    for (QWidget* child : row.findChildren<QWidget*>()) {
        if (child->toolTip().contains(QStringLiteral("a &lt;i&gt;long&lt;/i&gt; reason")))
            found = true;
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace tovanel::testing
