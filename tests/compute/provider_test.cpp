/*
 * Pins how providers, their model entries and references to models are stored as JSON, and the
 * rules for looking up a model and judging whether it reads images. Most storage tests encode a
 * value and decode it again, or decode handwritten text to check defaults and refusals. Missing
 * optional keys take defaults and a broken document is refused whole, but a model entry with an
 * unknown word is dropped while the rest stays readable.
 */
#include "compute/provider.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace tovanel {
namespace {

// Nearly every field differs from its default, such as api, apiChosen, isOn and enabled, so one
// that is dropped in writing or reading makes the round trip unequal. A new field needs a value
// here as well, or its loss would go unnoticed.
Provider fullProvider()
{
    Provider p;
    p.id = QUuid::fromString(u"6f1c2a4e-9b3d-4c5e-8f7a-0123456789ab");
    p.name = QStringLiteral("Cloud");
    p.address = QStringLiteral("https://api.example.com/v1");
    p.api = ProviderAPI::anthropic;
    p.apiChosen = false;
    p.key = QStringLiteral("sk-test");
    p.isOn = false;
    ModelEntry a;
    a.id = QStringLiteral("model-a");
    a.enabled = true;
    a.found = ReadsImages::yes;
    a.tested = ReadsImages::no;
    // Stored as a word: an explicit unknown is not the same as no mark, and verdict() treats the
    // two differently.
    a.marked = ReadsImages::unknown;
    a.notListed = true;
    a.onOff = true;
    // Carries only an id, so an entry with absent optionals makes the round trip too.
    ModelEntry b;
    b.id = QStringLiteral("Model-B");
    p.models = { a, b };
    // In UTC and whole seconds, which the stored form with its trailing Z can express without
    // loss.
    p.lastScan = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    return p;
}

// Reads the text with Qt's own parser, so the written form is checked without relying on the
// decoder under test. Text that is no object gives an empty object, and later lookups then fail.
QJsonObject parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(ProviderJson, RoundTripsEveryField)
{
    const Provider p = fullProvider();
    const auto back = decodeJsonBytes<Provider>(encodeJson(p));
    // Has to stop the test on failure, because value() is read next.
    ASSERT_TRUE(back.ok()) << qPrintable(back.failure().text());
    EXPECT_EQ(back.value(), p);
}

TEST(ProviderJson, RoundTripsTheLocalProvider)
{
    const Provider p = Provider::local();
    const auto back = decodeJsonBytes<Provider>(encodeJson(p));
    ASSERT_TRUE(back.ok()) << qPrintable(back.failure().text());
    EXPECT_EQ(back.value(), p);
}

TEST(ProviderJson, WritesWordsAndLeavesOutWhatIsAbsent)
{
    const QJsonObject full = parsed(encodeJson(fullProvider()));
    // The id is written in upper case without braces, though the fixture was parsed from lower
    // case.
    EXPECT_EQ(full.value(u"id").toString(), QStringLiteral("6F1C2A4E-9B3D-4C5E-8F7A-0123456789AB"));
    EXPECT_EQ(full.value(u"api").toString(), QStringLiteral("anthropic"));
    EXPECT_EQ(full.value(u"lastScan").toString(), QStringLiteral("2024-05-01T10:00:00Z"));
    const QJsonObject entry = full.value(u"models").toArray().at(0).toObject();
    EXPECT_EQ(entry.value(u"found").toString(), QStringLiteral("yes"));
    EXPECT_EQ(entry.value(u"tested").toString(), QStringLiteral("no"));
    EXPECT_EQ(entry.value(u"marked").toString(), QStringLiteral("unknown"));

    const QJsonObject local = parsed(encodeJson(Provider::local()));
    // An absent optional leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(local.contains(u"key"));
    EXPECT_FALSE(local.contains(u"lastScan"));
    const QJsonObject localEntry = local.value(u"models").toArray().at(0).toObject();
    EXPECT_FALSE(localEntry.contains(u"tested"));
    EXPECT_FALSE(localEntry.contains(u"marked"));
    // QJsonObject returns its keys sorted, so this list is alphabetical. Plain fields are written
    // even at their defaults, such as notListed when false.
    EXPECT_EQ(localEntry.keys(),
        (QStringList { QStringLiteral("enabled"), QStringLiteral("found"), QStringLiteral("id"),
            QStringLiteral("notListed"), QStringLiteral("onOff") }));
}

// Only id, name and address carry values here. A null key or lastScan reads like a missing one,
// while a missing api means openai with apiChosen true.
TEST(ProviderJson, MissingKeysTakeTheirDefaults)
{
    const auto read = decodeJsonBytes<Provider>(
        R"({"id":"00000000-0000-0000-0000-000000000001","name":"n","address":"a","key":null,"lastScan":null})");
    ASSERT_TRUE(read.ok()) << qPrintable(read.failure().text());
    const Provider& p = read.value();
    EXPECT_EQ(p.api, ProviderAPI::openai);
    EXPECT_TRUE(p.apiChosen);
    EXPECT_TRUE(p.isOn);
    EXPECT_TRUE(p.models.isEmpty());
    EXPECT_FALSE(p.key.has_value());
    EXPECT_FALSE(p.lastScan.has_value());
}

TEST(ModelEntryJson, AnEntryWithOnlyItsIdReadsWithDefaults)
{
    const auto read = decodeJsonBytes<ModelEntry>(R"({"id":"m"})");
    ASSERT_TRUE(read.ok()) << qPrintable(read.failure().text());
    ModelEntry expected;
    expected.id = QStringLiteral("m");
    EXPECT_EQ(read.value(), expected);
    EXPECT_FALSE(read.value().enabled);
    EXPECT_EQ(read.value().found, ReadsImages::unknown);
    // tested and marked are optionals, so this asks whether they hold a value, not whether that
    // value is yes.
    EXPECT_FALSE(read.value().tested || read.value().marked || read.value().notListed || read.value().onOff);
}

// Stored values that make the whole document unreadable.
struct UnreadableCase {
    const char* name;
    const char* json;
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProviderUnreadable : public ::testing::TestWithParam<UnreadableCase> { };

TEST_P(ProviderUnreadable, RefusesTheDocument)
{
    EXPECT_FALSE(decodeJsonBytes<Provider>(GetParam().json).ok());
}

// The three required members without the braces. Adjacent string literals are joined, so a case
// adds its one bad member and the closing brace, and that member alone can be the reason for the
// refusal.
#define PROVIDER_BASE R"("id":"00000000-0000-0000-0000-000000000001","name":"n","address":"a")"

// Covers a missing required key, an id or date that cannot be parsed, and values of the wrong JSON
// type. An unknown api word refuses the whole provider, and so does a model entry without an id;
// an entry with an unknown word for found or marked does not.
INSTANTIATE_TEST_SUITE_P(Values, ProviderUnreadable,
    ::testing::Values(
        UnreadableCase { "noName", R"({"id":"00000000-0000-0000-0000-000000000001","address":"a"})" },
        UnreadableCase { "noAddress", R"({"id":"00000000-0000-0000-0000-000000000001","name":"n"})" },
        UnreadableCase { "noId", R"({"name":"n","address":"a"})" },
        UnreadableCase { "badId", R"({"id":"not-a-uuid","name":"n","address":"a"})" },
        UnreadableCase { "unknownApi", "{" PROVIDER_BASE R"(,"api":"gemini"})" },
        UnreadableCase { "apiWrongType", "{" PROVIDER_BASE R"(,"api":1})" },
        UnreadableCase { "isOnAsText", "{" PROVIDER_BASE R"(,"isOn":"yes"})" },
        UnreadableCase { "keyAsNumber", "{" PROVIDER_BASE R"(,"key":5})" },
        UnreadableCase { "modelsNotAList", "{" PROVIDER_BASE R"(,"models":{}})" },
        UnreadableCase { "entryWithoutId", "{" PROVIDER_BASE R"(,"models":[{"enabled":true}]})" },
        UnreadableCase { "lastScanNotADate", "{" PROVIDER_BASE R"(,"lastScan":"yesterday"})" },
        UnreadableCase { "notAnObject", R"(["n"])" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRefJson, RoundTripsAndRequiresBothKeys)
{
    const ModelRef ref { Provider::localID, QStringLiteral("qwen/qwen3.6-35b-a3b") };
    const auto back = decodeJsonBytes<ModelRef>(encodeJson(ref));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), ref);
    EXPECT_FALSE(decodeJsonBytes<ModelRef>(R"({"provider":"00000000-0000-0000-0000-000000001234"})").ok());
    EXPECT_FALSE(decodeJsonBytes<ModelRef>(R"({"model":"m"})").ok());
}

// Only the id is put in upper case; the model keeps its case and its own slashes. The id has no
// slash, so the first one in the key still separates the two parts.
TEST(ModelRefKey, IsTheUpperCaseProviderIdSlashTheModel)
{
    const ModelRef ref { QUuid::fromString(u"6f1c2a4e-9b3d-4c5e-8f7a-0123456789ab"),
        QStringLiteral("Org/Model") };
    EXPECT_EQ(ref.key(), QStringLiteral("6F1C2A4E-9B3D-4C5E-8F7A-0123456789AB/Org/Model"));
}

TEST(ModelRefEquality, ModelIdIsExactText)
{
    const ModelRef a { Provider::localID, QStringLiteral("m") };
    const ModelRef b { Provider::localID, QStringLiteral("M") };
    EXPECT_NE(a, b);
    // The repeated reference collapses and the one differing in case stays, so hashing and
    // equality have to agree on exact text.
    QSet<ModelRef> set { a, b, a };
    EXPECT_EQ(set.size(), 2);
}

TEST(LocalProvider, IsTheBuiltInLoopbackServer)
{
    const Provider p = Provider::local();
    EXPECT_EQ(Provider::localID, QUuid::fromString(u"00000000-0000-0000-0000-000000001234"));
    EXPECT_EQ(p.id, Provider::localID);
    EXPECT_EQ(p.api, ProviderAPI::openai);
    EXPECT_TRUE(p.apiChosen);
    EXPECT_TRUE(p.isOn);
    EXPECT_FALSE(p.key.has_value());
    EXPECT_FALSE(p.lastScan.has_value());
    EXPECT_EQ(p.turnKey(), QStringLiteral("127.0.0.1:1234"));
    EXPECT_TRUE(p.address.startsWith(u"http://"));
    // Name and address must be changed together: the address is the name with the scheme in front.
    EXPECT_EQ(QStringLiteral("http://") + p.name, p.address);
    ASSERT_EQ(p.models.size(), 1);
    ModelEntry expected;
    expected.id = QStringLiteral("qwen/qwen3.6-35b-a3b");
    expected.enabled = true;
    // Compares the whole entry, so found must be unknown and the optionals absent in the built-in
    // model.
    EXPECT_EQ(p.models.first(), expected);
}

TEST(ProviderModel, FindsTheFirstEntryWithExactlyThatId)
{
    Provider p;
    ModelEntry first;
    first.id = QStringLiteral("m");
    first.enabled = true;
    ModelEntry second;
    second.id = QStringLiteral("m");
    ModelEntry upper;
    upper.id = QStringLiteral("M");
    // Only the middle entry is enabled, so the check below tells the matches apart: ignoring case
    // would find the first, and taking the last match would find the third.
    p.models = { upper, first, second };
    ASSERT_TRUE(p.model(QStringLiteral("m")).has_value());
    EXPECT_TRUE(p.model(QStringLiteral("m"))->enabled);
    EXPECT_FALSE(p.model(QStringLiteral("x")).has_value());
}

struct VerdictCase {
    std::optional<ReadsImages> marked;
    ReadsImages found;
    std::optional<ReadsImages> tested;
    ReadsImages expected;
};

// A dash stands for an absent value, which keeps it apart from a stored unknown in the output.
void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << "marked " << (c.marked ? qPrintable(c.marked->word()) : "-") << ", found "
        << qPrintable(c.found.word()) << ", tested " << (c.tested ? qPrintable(c.tested->word()) : "-");
}

class Verdict : public ::testing::TestWithParam<VerdictCase> { };

TEST_P(Verdict, MarkThenFoundThenTested)
{
    ModelEntry e;
    e.marked = GetParam().marked;
    e.found = GetParam().found;
    e.tested = GetParam().tested;
    EXPECT_EQ(e.verdict(), GetParam().expected);
}

constexpr auto yes = ReadsImages::yes;
constexpr auto no = ReadsImages::no;
constexpr auto unknown = ReadsImages::unknown;

// A mark decides whenever there is one, even unknown: marked unknown with found yes and tested yes
// gives unknown. Without a mark, found decides unless it is unknown, so found yes beats tested no.
// Only then does the test result count, and with none of the three the verdict is unknown.
INSTANTIATE_TEST_SUITE_P(Records, Verdict,
    ::testing::Values(VerdictCase { std::nullopt, unknown, std::nullopt, unknown },
        VerdictCase { no, yes, yes, no }, VerdictCase { unknown, yes, yes, unknown },
        VerdictCase { std::nullopt, yes, no, yes }, VerdictCase { std::nullopt, no, yes, no },
        VerdictCase { std::nullopt, unknown, no, no }, VerdictCase { std::nullopt, unknown, yes, yes }));

// A model entry written by a newer version, with a word this one does not know, leaves the provider
// readable: the entry is kept aside, out of use, rather than the whole document refused.
TEST(ProviderFromANewerVersion, AModelWithAnUnknownWordIsLeftOutOfUse)
{
    // The first document has a word that does not exist, the second a known word with a capital
    // letter, which counts as unknown because words are matched exactly. In both, the entry m
    // disappears and k after it must survive.
    for (const char* json : { "{" PROVIDER_BASE R"(,"models":[{"id":"m","found":"maybe"},{"id":"k"}]})",
             "{" PROVIDER_BASE R"(,"models":[{"id":"m","marked":"Yes"},{"id":"k"}]})" }) {
        const auto read = decodeJsonBytes<Provider>(json);
        ASSERT_TRUE(read.ok()) << json;
        ASSERT_EQ(read.value().models.size(), 1) << json;
        EXPECT_EQ(read.value().models.first().id, QStringLiteral("k"));
    }
}

} // namespace
} // namespace tovanel
