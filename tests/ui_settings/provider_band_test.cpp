/*
 * Drives the form that adds or edits a provider. A test starts the band with a ProviderDraft,
 * types into its fields or clicks its buttons, then reads the draft, the shown texts and what
 * reached saveProvider. The draft decides how the interface is treated: guessed from the address
 * when adding, kept when editing, fixed for the built-in provider. The recorder's saveAnswer
 * decides whether a save ends in a shown problem or in the done signal.
 */
#include "page_fixture.h"

#include "ui/settings/provider_band.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tovanel::testing {
namespace {

class ProviderBandTest : public PageTest {
protected:
    ProviderBandTest()
        : actions(recorded.actions())
        , band(&actions)
    {
    }

    // Declared before band, which is given its address and is therefore built later and destroyed
    // earlier.
    ComputeActions actions;
    ProviderBand band;
};

struct GuessCase {
    const char* name;
    QString address;
    ProviderAPI guessed;
};

class GuessTest : public ProviderBandTest, public ::testing::WithParamInterface<GuessCase> { };

TEST_P(GuessTest, TypingAnAddressGuessesTheInterface)
{
    const GuessCase c = GetParam();
    band.start(ProviderDraft::adding());
    EXPECT_EQ(band.speaksText(), QStringLiteral("SPEAKS \u00B7 GUESSED"));
    // The keys arrive one by one, so the guess runs over each unfinished address; only the last
    // result is checked.
    QTest::keyClicks(band.addressField(), c.address);
    EXPECT_EQ(band.draft().api, c.guessed);
    EXPECT_FALSE(band.draft().apiChosen);
    EXPECT_EQ(band.speaksText(), QStringLiteral("SPEAKS \u00B7 GUESSED"));
}

// The word counts in the host or in the path, and in any case, as /route/ANTHROPIC/ shows.
// Anything else falls back to the OpenAI interface, even text that is no address.
INSTANTIATE_TEST_SUITE_P(Addresses, GuessTest,
    ::testing::Values(GuessCase { "anthropicHost", "https://api.anthropic.com", ProviderAPI::anthropic },
        GuessCase { "gatewayPath", "https://gw.example/route/ANTHROPIC/", ProviderAPI::anthropic },
        GuessCase { "other", "https://api.example.org/v1", ProviderAPI::openai },
        GuessCase { "unreadable", "not an address", ProviderAPI::openai }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderBandTest, AChosenInterfaceIsNoLongerGuessed)
{
    band.start(ProviderDraft::adding());
    QTest::keyClicks(band.addressField(), QStringLiteral("https://api.anthropic.com"));
    // The address alone would give Anthropic, so the click sets a choice against the guess.
    band.apiButton(ProviderAPI::openai)->click();
    EXPECT_EQ(band.speaksText(), QStringLiteral("SPEAKS"));
    EXPECT_EQ(band.draft().api, ProviderAPI::openai);

    // This text would lead to Anthropic if guessing were still active; the choice must outlast
    // further typing.
    QTest::keyClicks(band.addressField(), QStringLiteral("/anthropic"));
    EXPECT_EQ(band.draft().api, ProviderAPI::openai);
}

TEST_F(ProviderBandTest, AnExistingProviderKeepsItsInterfaceAndHidesItsKey)
{
    Provider server = provider(QStringLiteral("Cloud"), ProviderAPI::anthropic, {});
    server.key = QStringLiteral("sk-secret");
    band.start(ProviderDraft::editing(server));
    EXPECT_EQ(band.titleText(), QStringLiteral("Edit provider"));
    EXPECT_EQ(band.speaksText(), QStringLiteral("SPEAKS"));
    // Only the display is masked: the field still holds the real key, so a save without touching
    // it passes the key on.
    EXPECT_EQ(band.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(band.keyField()->text(), QStringLiteral("sk-secret"));

    // Selecting first makes the typing replace the stored address. The new one would be guessed as
    // OpenAI when adding, so a draft that stays with Anthropic shows that editing does not guess.
    band.addressField()->selectAll();
    QTest::keyClicks(band.addressField(), QStringLiteral("https://api.example.org"));
    EXPECT_EQ(band.draft().api, ProviderAPI::anthropic);
}

TEST_F(ProviderBandTest, TheBuiltInLocalProviderHasAFixedAddressAndInterface)
{
    band.start(ProviderDraft::editing(Provider::local()));
    EXPECT_EQ(band.speaksText(), QStringLiteral("SPEAKS \u00B7 FIXED"));
    EXPECT_FALSE(band.addressField()->isEnabled());
    EXPECT_FALSE(band.apiButton(ProviderAPI::openai)->isEnabled());
    EXPECT_FALSE(band.apiButton(ProviderAPI::anthropic)->isEnabled());
    EXPECT_TRUE(band.nameField()->isEnabled());
    EXPECT_TRUE(band.keyField()->isEnabled());

    // The name field already has text, which the typing has to replace. The key is typed without
    // selecting, so the exact "k1" below also needs that field to start out empty.
    band.nameField()->selectAll();
    QTest::keyClicks(band.nameField(), QStringLiteral("Here"));
    QTest::keyClicks(band.keyField(), QStringLiteral("k1"));
    band.save();
    ASSERT_EQ(recorded.saved.size(), 1);
    // The id tells the save which provider is edited; a draft for a new one carries none.
    EXPECT_EQ(recorded.saved[0].id, Provider::localID);
    EXPECT_EQ(recorded.saved[0].name, QStringLiteral("Here"));
    EXPECT_EQ(recorded.saved[0].key, QStringLiteral("k1"));
}

TEST_F(ProviderBandTest, SavesTheDraftAsTypedAndKeepsAProblemUntilTheNextSave)
{
    // A spy counts only what is emitted after it is made, so it comes before the first step.
    QSignalSpy done(&band, &ProviderBand::done);
    band.start(ProviderDraft::adding());
    QTest::keyClicks(band.nameField(), QStringLiteral("  Spaced  "));
    QTest::keyClicks(band.addressField(), QStringLiteral("bad address"));
    QTest::keyClicks(band.keyField(), QStringLiteral(" key "));

    recorded.saveAnswer = QStringLiteral("This address cannot be read.");
    band.saveButton()->click();
    ASSERT_EQ(recorded.saved.size(), 1);
    EXPECT_FALSE(recorded.saved[0].id);
    // The band trims nothing; the save decides.
    EXPECT_EQ(recorded.saved[0].name, QStringLiteral("  Spaced  "));
    EXPECT_EQ(recorded.saved[0].key, QStringLiteral(" key "));
    EXPECT_EQ(band.problemText(), QStringLiteral("This address cannot be read."));
    EXPECT_EQ(done.count(), 0);

    // Further edits leave the problem shown.
    QTest::keyClicks(band.addressField(), QStringLiteral("x"));
    EXPECT_EQ(band.problemText(), QStringLiteral("This address cannot be read."));

    // An empty answer means success: the next save clears the problem and emits done, the first
    // time in this test.
    recorded.saveAnswer.reset();
    band.saveButton()->click();
    EXPECT_TRUE(band.problemText().isEmpty());
    EXPECT_EQ(done.count(), 1);
}

TEST_F(ProviderBandTest, ANewDraftStartsOverWithoutTheOldProblem)
{
    band.start(ProviderDraft::adding());
    recorded.saveAnswer = QStringLiteral("This address cannot be read.");
    // Saving directly takes the same path to the recorder as the button does.
    band.save();
    ASSERT_FALSE(band.problemText().isEmpty());

    Provider server = provider(QStringLiteral("Other"), ProviderAPI::openai, {});
    band.start(ProviderDraft::editing(server));
    EXPECT_TRUE(band.problemText().isEmpty());
    EXPECT_EQ(band.nameField()->text(), QStringLiteral("Other"));

    // The same draft again changes nothing typed since.
    const ProviderDraft same = band.draft();
    QTest::keyClicks(band.nameField(), QStringLiteral("!"));
    // The copy was taken before the "!" was typed, so its name is still "Other". Refilling the
    // fields from it would lose the "!", so start must recognise the draft it already shows.
    band.start(same);
    EXPECT_EQ(band.nameField()->text(), QStringLiteral("Other!"));
}

TEST_F(ProviderBandTest, CancelClosesWithoutSaving)
{
    QSignalSpy done(&band, &ProviderBand::done);
    band.start(ProviderDraft::adding());
    band.cancelButton()->click();
    // Done is emitted on cancel as well as after a good save, so on its own it does not tell that
    // something was stored.
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(recorded.saved.isEmpty());
}

} // namespace
} // namespace tovanel::testing
