/*
 * Scans providers on the fake server and checks the resulting scan state, the stored models and
 * the requests sent. An OpenAI provider is asked at /api/v0/models first and at /v1/models when
 * that gives no usable list; /api/v1/models adds switched thinking, and /api/show tells the
 * picture reading that a listing left open. An Anthropic provider is read page by page through
 * after_id, with a plain listing at the server's root as the fallback. Routes must be set before
 * the scan starts, since a path without one gets the fixture's 404.
 */
#include "scan_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace tovanel {
namespace {

using testing::ScanFixture;
using Server = FakeModelServer;
using Reply = FakeModelServer::Reply;

const char* const noRoute = R"({"error":{"message":"no route"}})";

Reply json(int status, const QJsonObject& object)
{
    return Server::whole(status, QJsonDocument(object).toJson());
}

// Builds the error shape whose message the scan shows as its reason: errorBody(403, "forbidden")
// ends as refused("forbidden"). With an empty body the status is shown instead, as "HTTP 401".
Reply errorBody(int status, const QString& message)
{
    return json(status, QJsonObject { { "error", QJsonObject { { "message", message } } } });
}

// ---- The scan's bookkeeping -------------------------------------------------------------------

class Scan : public ScanFixture { };

TEST_F(Scan, UnknownProviderSetsNoStateAndIsNotRecorded)
{
    // A fresh id that was never added to the settings, so the scan has to stop before it sets a
    // state or sends a request.
    const QUuid stranger = QUuid::createUuid();
    scan(stranger);
    EXPECT_FALSE(compute.scans().contains(stranger));
    EXPECT_FALSE(compute.scannedThisRun().contains(stranger));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Scan, ShowsScanningUntilTheListingAnswers)
{
    const QUuid id = addProvider(ProviderAPI::openai);
    server.route("/api/v0/models", { Server::ofKind(Reply::Kind::silent) });
    // The scan is still waiting when this test ends, so the flag is shared; a plain local would be
    // gone while the scan could still write to it.
    auto ended = std::make_shared<bool>(false);
    testing::runMarking(Scanner(compute).scan(id), ended);
    // The provider counts as scanned from the start of the scan, before any listing has answered.
    EXPECT_TRUE(compute.scannedThisRun().contains(id));
    ASSERT_TRUE(compute.scans().contains(id));
    EXPECT_EQ(compute.scans().value(id), ScanState::scanning());
    EXPECT_FALSE(*ended);
}

TEST_F(Scan, SuccessMergesAndStampsTheScanTime)
{
    // The two old entries differ in enabled alone. Neither is in the new listing, so this decides
    // which one survives the merge.
    ModelEntry kept;
    kept.id = "kept";
    kept.enabled = true;
    ModelEntry dropped;
    dropped.id = "dropped";
    const QUuid id = addProvider(ProviderAPI::openai, std::nullopt, std::nullopt, { kept, dropped });
    server.route("/api/v0/models", { Server::modelList({ Server::item("new", { { "type", "llm" } }) }) });
    // The listing of switched thinking fails here, which must not spoil the scan.
    server.route("/api/v1/models", { Server::whole(500, "{}") });
    scan(id);
    // The count is of the models the server listed, so it is 1 although two entries are stored
    // afterwards: "new" from the listing, then "kept", which stays behind it because the user had
    // enabled it.
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(1));
    EXPECT_EQ(ids(id), (QList<QString> { "new", "kept" }));
    EXPECT_TRUE(provider(id).models.at(1).notListed);
    // Exact equality works because the fixture's clock is fake and stands still during the scan.
    EXPECT_EQ(provider(id).lastScan, clock.wallNow());
}

TEST_F(Scan, FailureLeavesModelsAndScanTime)
{
    // This entry is not enabled, so a merge would drop it. Finding it afterwards shows that a
    // failed scan does not merge at all.
    ModelEntry kept;
    kept.id = "kept";
    const QUuid id = addProvider(ProviderAPI::openai);
    // A fixed time in the past, so that a stamp by the failed scan would be noticed.
    const QDateTime before = QDateTime(QDate(2025, 5, 1), QTime(8, 0), Qt::UTC);
    model.changeSettings([&](Settings& settings) {
        settings.providers.last().models = { kept };
        settings.providers.last().lastScan = before;
    });
    // The extended listing has no route and answers 404, which leads the scan on to this refusal.
    server.route("/v1/models", { errorBody(403, "forbidden") });
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::refused("forbidden"));
    EXPECT_EQ(ids(id), QList<QString> { "kept" });
    EXPECT_EQ(provider(id).lastScan, before);
}

TEST_F(Scan, EmptyExtendedListingSucceedsWithNoModelsWithoutThePlainListing)
{
    ModelEntry on;
    on.id = "on";
    on.enabled = true;
    ModelEntry off;
    off.id = "off";
    const QUuid id = addProvider(ProviderAPI::openai, std::nullopt, std::nullopt, { on, off });
    // An empty list is still a list. The scan takes it as the full answer, so it drops "off",
    // keeps "on" as not listed and does not go on to the plain listing.
    server.route("/api/v0/models", { Server::modelList({}) });
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(0));
    EXPECT_EQ(ids(id), QList<QString> { "on" });
    EXPECT_TRUE(provider(id).models.at(0).notListed);
    EXPECT_TRUE(provider(id).lastScan.has_value());
    // Rules out just the plain listing and leaves open which other paths the scan asks.
    for (const QByteArray& path : paths())
        EXPECT_NE(path, "GET /v1/models");
}

TEST_F(Scan, KeyGoesToTheListingsButNotToTheDetails)
{
    const QUuid id = addProvider(ProviderAPI::openai, QStringLiteral("sk-1"));
    server.route("/api/v0/models", { Server::whole(404, "") });
    server.route("/v1/models", { Server::modelList({ Server::item("a") }) });
    server.route("/api/show", { Server::modelDetails({ "completion" }) });
    scan(id);
    // An ASSERT on the exact order, because the header checks below pick the requests by index. It
    // also shows that /api/v1/models is left out when the extended listing gave nothing.
    ASSERT_EQ(paths(), (QList<QByteArray> { "GET /api/v0/models", "GET /v1/models", "POST /api/show" }));
    EXPECT_EQ(server.requests().at(0).headers.value("authorization"), "Bearer sk-1");
    EXPECT_EQ(server.requests().at(1).headers.value("authorization"), "Bearer sk-1");
    // The details request carries no key, even though it goes to the same server.
    EXPECT_FALSE(server.requests().at(2).headers.contains("authorization"));
}

TEST_F(Scan, EmptyKeyIsNotSent)
{
    // A key that is present but empty, unlike the nullopt of the other tests. Sending it would
    // give a header with "Bearer" and nothing after it.
    const QUuid id = addProvider(ProviderAPI::openai, QString());
    server.route("/v1/models", { Server::modelList({}) });
    scan(id);
    for (const Server::Request& request : server.requests())
        EXPECT_FALSE(request.headers.contains("authorization"));
}

TEST_F(Scan, AddressPathIsKeptForThePlainListingOnly)
{
    // The address has a path of its own. The plain listing is then that path plus "/models",
    // without the "/v1" that is used for an address with no path, while the extended listing stays
    // at the server's root.
    const QUuid id
        = addProvider(ProviderAPI::openai, std::nullopt, "http://" + server.address() + "/gateway/v2");
    // The vision capability settles the picture reading, so the expected paths below have no POST
    // to /api/show.
    server.route("/gateway/v2/models",
        { Server::modelList({ Server::item("a", { { "capabilities", QJsonArray { "vision" } } }) }) });
    scan(id);
    EXPECT_EQ(paths(), (QList<QByteArray> { "GET /api/v0/models", "GET /gateway/v2/models" }));
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(1));
}

// ---- The OpenAI-style listings and their failures ---------------------------------------------

struct OpenAICase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    // The replies of a path answer its requests in order. In
    // secondDetailsFailureLeavesTheRestUnknown, /api/show gives details for "a" and then a 500 for
    // "b". That ends the step, so "c" stays unknown too, although a third reply with vision is
    // waiting.
    QList<std::pair<QByteArray, QList<Reply>>> routes;
    ScanState expected;
    // Found models, in order, with their picture reading and switched thinking.
    QList<Scanner::Found> models;
};

// GoogleTest finds this by the type's namespace and uses it to print a failing row. Without it the
// output would be the raw bytes of the struct.
void PrintTo(const OpenAICase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenAIListing : public ScanFixture, public ::testing::WithParamInterface<OpenAICase> { };

// When both listings fail, one reason has to be chosen. A plain 401 or 405 wins over a failure of
// the extended listing, but a plain 500 gives way to it: an extended 404 "no such route" with a
// plain 500 "boom" shows "no such route". If the extended listing did answer, though not with a
// list, the plain failure is the one shown.
TEST_P(OpenAIListing, EndsAsTheServerSays)
{
    const OpenAICase& c = GetParam();
    for (const auto& [path, replies] : c.routes)
        server.route(path, replies);
    // The provider starts without models, so what is stored after the scan is just what the scan
    // found, with no older entries merged in.
    const QUuid id = addProvider(ProviderAPI::openai);
    scan(id);
    EXPECT_EQ(compute.scans().value(id), c.expected);
    // The order counts in this comparison. In duplicateIdsBecomeOneEntry the listing is d, e, d;
    // the result is d, e, with d at its first place and with the picture reading from its second
    // item.
    QList<Scanner::Found> got;
    for (const ModelEntry& entry : provider(id).models)
        got.append({ entry.id, entry.found, entry.onOff });
    EXPECT_EQ(got, c.models);
}

// The options are just off and on, with no levels between, which the scan reads as thinking that
// can be switched.
const QJsonObject reasoningOnOff { { "reasoning",
    QJsonObject { { "allowed_options", QJsonArray { "off", "on" } } } } };

// In the first row the extended listing has five items. The one whose id is the number 7 and the
// embeddings model are left out, so three remain. "v" reads pictures by its type vlm and "l" does
// not by its type llm. "x" has a type that tells nothing, so /api/show is asked and answers
// vision. "l" gets its switched thinking from /api/v1/models. A list with an item that is not an
// object, such as "b", counts as no list at all.
INSTANTIATE_TEST_SUITE_P(Rows, OpenAIListing,
    ::testing::Values(
        OpenAICase { "extendedListingReadsTypesAndSkipsEmbeddings",
            { { "/api/v0/models",
                  { Server::modelList(
                      { Server::item("v", { { "type", "vlm" } }), Server::item("l", { { "type", "llm" } }),
                          Server::item("e", { { "type", "embeddings" } }), QJsonObject { { "id", 7 } },
                          Server::item("x", { { "type", "other" } }) }) } },
                { "/api/v1/models",
                    { Server::modelList({ Server::item("l", { { "capabilities", reasoningOnOff } }) }) } },
                { "/api/show", { Server::modelDetails({ "vision", "completion" }) } } },
            ScanState::connected(3),
            { { "v", ReadsImages::yes, false }, { "l", ReadsImages::no, true },
                { "x", ReadsImages::yes, false } } },
        OpenAICase { "failedOnOffListingIsIgnored",
            { { "/api/v0/models", { Server::modelList({ Server::item("l", { { "type", "llm" } }) }) } },
                { "/api/v1/models", { Server::ofKind(Reply::Kind::garbage) } } },
            ScanState::connected(1), { { "l", ReadsImages::no, false } } },
        OpenAICase { "extendedListingOfAnotherShapeFallsToThePlainOne",
            { { "/api/v0/models", { Server::whole(200, R"({"models": []})") } },
                { "/v1/models", { Server::modelList({ Server::item("p", { { "type", "vlm" } }) }) } },
                { "/api/show", { Server::modelDetails({}) } } },
            ScanState::connected(1), { { "p", ReadsImages::no, false } } },
        OpenAICase { "architectureDecidesBeforeCapabilities",
            { { "/v1/models",
                { Server::modelList(
                    { Server::item("a",
                          { { "architecture", QJsonObject { { "input_modalities", QJsonArray { "text" } } } },
                              { "capabilities", QJsonArray { "vision" } } }),
                        Server::item("b",
                            { { "architecture",
                                QJsonObject { { "input_modalities", QJsonArray { "text", "image" } } } } }),
                        Server::item("c", { { "capabilities", QJsonArray { "vision" } } }) }) } } },
            ScanState::connected(3),
            { { "a", ReadsImages::no, false }, { "b", ReadsImages::yes, false },
                { "c", ReadsImages::yes, false } } },
        OpenAICase { "capabilitiesWithoutVisionAskTheDetails",
            { { "/v1/models",
                  { Server::modelList(
                      { Server::item("c", { { "capabilities", QJsonArray { "completion" } } }) }) } },
                { "/api/show", { Server::modelDetails({ "vision" }) } } },
            ScanState::connected(1), { { "c", ReadsImages::yes, false } } },
        OpenAICase { "secondDetailsFailureLeavesTheRestUnknown",
            { { "/v1/models",
                  { Server::modelList({ Server::item("a"), Server::item("b"), Server::item("c") }) } },
                { "/api/show",
                    { Server::modelDetails({ "completion" }), Server::whole(500, "{}"),
                        Server::modelDetails({ "vision" }) } } },
            ScanState::connected(3),
            { { "a", ReadsImages::no, false }, { "b", ReadsImages::unknown, false },
                { "c", ReadsImages::unknown, false } } },
        OpenAICase { "detailsWithoutCapabilitiesEndTheStep",
            { { "/v1/models", { Server::modelList({ Server::item("a"), Server::item("b") }) } },
                { "/api/show",
                    { Server::whole(200, R"({"capabilities": "vision"})"),
                        Server::modelDetails({ "vision" }) } } },
            ScanState::connected(2),
            { { "a", ReadsImages::unknown, false }, { "b", ReadsImages::unknown, false } } },
        OpenAICase { "plainListingOfAnotherShapeIsAnEmptySuccess",
            { { "/v1/models", { Server::whole(200, R"([{"id": "a"}])") } } }, ScanState::connected(0), {} },
        OpenAICase { "arrayWithANonObjectCountsAsNoList",
            { { "/v1/models", { Server::whole(200, R"({"data": [{"id": "a"}, "b"]})") } } },
            ScanState::connected(0), {} },
        OpenAICase { "plainRefusal401WithEmptyBodyShowsTheStatus",
            { { "/api/v0/models", { Server::whole(404, "") } },
                { "/v1/models", { Server::whole(401, "") } } },
            ScanState::refused("HTTP 401"), {} },
        OpenAICase { "plainRefusal405Wins",
            { { "/api/v0/models", { errorBody(500, "extended broke") } },
                { "/v1/models", { errorBody(405, "no GET") } } },
            ScanState::refused("no GET"), {} },
        OpenAICase { "extendedUnreachableWinsOverPlain500",
            { { "/api/v0/models", { Server::ofKind(Reply::Kind::garbage) } },
                { "/v1/models", { Server::whole(500, "") } } },
            ScanState::unreachable(NetworkFault::other), {} },
        OpenAICase { "extended404MessageWinsOverPlain500",
            { { "/api/v0/models", { errorBody(404, "no such route") } },
                { "/v1/models", { errorBody(500, "boom") } } },
            ScanState::refused("no such route"), {} },
        OpenAICase { "bodyThatIsNotJsonIsARefusal",
            { { "/api/v0/models", { Server::whole(200, "<html>hello</html>", "text/html") } },
                { "/v1/models", { Server::whole(502, "") } } },
            ScanState::refused(NetworkFault::notJson), {} },
        OpenAICase { "plainFailureAloneDecidesWhenTheExtendedListingAnsweredOtherwise",
            { { "/api/v0/models", { Server::whole(200, R"({"data": "none"})") } },
                { "/v1/models", { errorBody(500, "boom") } } },
            ScanState::refused("boom"), {} },
        OpenAICase { "duplicateIdsBecomeOneEntry",
            { { "/api/v0/models",
                  { Server::modelList({ Server::item("d"), Server::item("e", { { "type", "llm" } }),
                      Server::item("d", { { "type", "vlm" } }) }) } },
                { "/api/show", { Server::whole(500, "") } } },
            ScanState::connected(2), { { "d", ReadsImages::yes, false }, { "e", ReadsImages::no, false } } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Failures before any answer ----------------------------------------------------------------

struct UnreachableCase {
    const char* name;
    ProviderAPI api;
    // Empty: the fake server's own address.
    QString address;
    // What the connection told, shown as the reason.
    NetworkFault fault = NetworkFault::none;
};

class Unreachable : public ScanFixture, public ::testing::WithParamInterface<UnreachableCase> { };

TEST_P(Unreachable, ShowsCantBeReached)
{
    const UnreachableCase& c = GetParam();
    QString address = c.address;
    // The closed port is known only at run time, so a row writes CLOSED in its place. Addresses
    // without that word pass through unchanged.
    address.replace("CLOSED", QString::number(FakeModelServer::closedPort()));
    const QUuid id = addProvider(c.api, std::nullopt, address);
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::unreachable(c.fault));
    EXPECT_TRUE(compute.scannedThisRun().contains(id));
    // The fault is also kept in silences, apart from the scan state, and the two must agree.
    EXPECT_EQ(compute.silences().value(id), c.fault);
}

// An address with a space or with the ftp scheme can't be used, so no connection is tried and the
// fault stays none. The other two rows name a port where nothing listens, which the system reports
// as a refused connection.
INSTANTIATE_TEST_SUITE_P(Rows, Unreachable,
    ::testing::Values(UnreachableCase { "unreadableOpenAI", ProviderAPI::openai, "two words" },
        UnreachableCase { "unreadableAnthropic", ProviderAPI::anthropic, "ftp://127.0.0.1" },
        UnreachableCase {
            "noConnectionOpenAI", ProviderAPI::openai, "127.0.0.1:CLOSED", NetworkFault::refused },
        UnreachableCase {
            "noConnectionAnthropic", ProviderAPI::anthropic, "127.0.0.1:CLOSED", NetworkFault::refused }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Anthropic paging --------------------------------------------------------------------------

class AnthropicScan : public ScanFixture {
protected:
    // Ids run from claude-1 to claude-count, so a test can tell from an id where a page ended. A
    // count of 0 gives an empty list.
    static QJsonArray models(int count)
    {
        QJsonArray list;
        for (int i = 1; i <= count; ++i)
            list.append(Server::item(QStringLiteral("claude-%1").arg(i)));
        return list;
    }
    // Gives one value for each request, in order, with an empty string where after_id was not
    // sent, as for a first page.
    QList<QString> afterIds() const
    {
        QList<QString> list;
        for (const Server::Request& request : server.requests()) {
            // The recorded path still has its query, so it can be parsed as a relative URL.
            const QUrlQuery query(QUrl(QString::fromLatin1(request.path)));
            // Fully decoded, so that an id with escaped characters compares equal to the id in the
            // listing.
            list.append(query.queryItemValue("after_id", QUrl::FullyDecoded));
        }
        return list;
    }
};

TEST_F(AnthropicScan, PagesFollowLastId)
{
    // Five models at two a page make three pages: 1 and 2, 3 and 4, then 5. The second request
    // therefore asks after claude-2 and the third after claude-4.
    server.listAnthropic("/v1/models", models(5), 2);
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(5));
    EXPECT_EQ(ids(id), (QList<QString> { "claude-1", "claude-2", "claude-3", "claude-4", "claude-5" }));
    EXPECT_EQ(afterIds(), (QList<QString> { "", "claude-2", "claude-4" }));
    const QUrlQuery first(QUrl(QString::fromLatin1(server.requests().at(0).path)));
    // The scan asks for 1000 a page while this server gives two. A page shorter than the limit
    // must therefore not be taken for the last one.
    EXPECT_EQ(first.queryItemValue("limit"), "1000");
}

TEST_F(AnthropicScan, WithoutLastIdTheLastItemNamesTheNextPage)
{
    // The final argument leaves last_id out of the pages. The scan then has to use the id of the
    // last item, here claude-2.
    server.listAnthropic("/v1/models", models(3), 2, false);
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(3));
    EXPECT_EQ(afterIds(), (QList<QString> { "", "claude-2" }));
}

TEST_F(AnthropicScan, RepeatedAfterIdStopsPaging)
{
    // A broken server that always says there is more after the same model.
    server.route("/v1/models", { Server::anthropicPage(models(2), true, QStringLiteral("claude-2")) });
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    // The first request has no after_id and the second asks after claude-2. The reply names
    // claude-2 again, so a third request would repeat the second, and paging ends.
    EXPECT_EQ(server.requests().size(), 2);
    // Models that come again on a later page are not counted twice.
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(2));
    EXPECT_EQ(ids(id), (QList<QString> { "claude-1", "claude-2" }));
}

TEST_F(AnthropicScan, EndlessPagingStopsAfterFiftyPages)
{
    // One model a page would take 60 requests. The test needs more models than Scanner::maxPages,
    // or the listing would end before the limit does.
    server.listAnthropic("/v1/models", models(60), 1);
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    EXPECT_EQ(server.requests().size(), Scanner::maxPages);
    // Reaching the limit is not a failure; the scan succeeds with one model from each page it
    // read.
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(Scanner::maxPages));
}

TEST_F(AnthropicScan, AfterIdIsEncodedAsOneQueryValue)
{
    // Put into the URL as it is, this id would break the query: "&limit=1" would add a second
    // limit, "#x" would cut off the rest, and "%41" would be read as the letter A.
    const QString odd = QStringLiteral("model&limit=1+2 %41#x");
    QJsonArray list { Server::item(odd), Server::item("claude-last") };
    server.listAnthropic("/v1/models", list, 1);
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(afterIds().at(1), odd);
    const QUrlQuery second(QUrl(QString::fromLatin1(server.requests().at(1).path)));
    // Asks for all values of limit, since a second one taken from the id would not show when
    // reading just the first.
    EXPECT_EQ(second.allQueryItemValues("limit"), QStringList { "1000" });
    EXPECT_EQ(ids(id), (QList<QString> { odd, "claude-last" }));
}

TEST_F(AnthropicScan, PictureReadingComesFromTheCapabilities)
{
    // Takes any JSON value, so that a string can stand where a boolean belongs.
    const auto input = [](const QJsonValue& supported) {
        return QJsonObject { { "capabilities",
            QJsonObject { { "image_input", QJsonObject { { "supported", supported } } } } } };
    };
    // All four models fit on one page. The string "yes" is not a boolean, so it tells as little as
    // a missing capability, and both leave the reading unknown rather than no.
    server.listAnthropic("/v1/models",
        { Server::item("y", input(true)), Server::item("n", input(false)), Server::item("s", input("yes")),
            Server::item("none") },
        1000);
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    QList<ReadsImages> found;
    for (const ModelEntry& entry : provider(id).models)
        found.append(entry.found);
    EXPECT_EQ(found,
        (QList<ReadsImages> {
            ReadsImages::yes, ReadsImages::no, ReadsImages::unknown, ReadsImages::unknown }));
}

TEST_F(AnthropicScan, KeyHeadersOnlyWithAKey)
{
    server.listAnthropic("/v1/models", models(1), 10);
    // Both providers are on the same server and its requests add up. Each scan needs a single
    // page, so the keyed request is at index 0 and the bare one at index 1.
    const QUuid keyed = addProvider(ProviderAPI::anthropic, QStringLiteral("sk-ant"));
    scan(keyed);
    const Server::Request& withKey = server.requests().at(0);
    EXPECT_EQ(withKey.headers.value("x-api-key"), "sk-ant");
    EXPECT_EQ(withKey.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(withKey.headers.contains("authorization"));

    const QUuid bare = addProvider(ProviderAPI::anthropic);
    scan(bare);
    const Server::Request& withoutKey = server.requests().at(1);
    EXPECT_FALSE(withoutKey.headers.contains("x-api-key"));
    // The version header goes together with the key, so a provider without a key sends neither.
    EXPECT_FALSE(withoutKey.headers.contains("anthropic-version"));
}

TEST_F(AnthropicScan, LaterPageFailureKeepsWhatWasGathered)
{
    // The first page promises more and the second fails. The two models already read are worth
    // keeping, so the scan counts as connected and not as refused.
    server.route("/v1/models",
        { Server::anthropicPage(models(2), true, QStringLiteral("claude-2")), errorBody(500, "later") });
    const QUuid id = addProvider(ProviderAPI::anthropic);
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(2));
}

// A gateway path, so that the pages and the fallback are different paths of the server.
class AnthropicFallback : public AnthropicScan {
protected:
    // With a path in the address, the pages are at /proxy/anthropic/v1/models and the fallback at
    // /v1/models, so a test can give each its own reply.
    QUuid gatewayProvider(std::optional<QString> key = std::nullopt)
    {
        return addProvider(
            ProviderAPI::anthropic, std::move(key), "http://" + server.address() + "/proxy/anthropic");
    }
};

TEST_F(AnthropicFallback, EmptyFirstPageAndMissingFallbackIsUnreachable)
{
    // An empty first page is not yet taken as an answer; the fallback is asked as well. It has no
    // route here and answers 404.
    server.route("/proxy/anthropic/v1/models", { Server::anthropicPage({}, false) });
    const QUuid id = gatewayProvider();
    scan(id);
    EXPECT_EQ(paths(), (QList<QByteArray> { "GET /proxy/anthropic/v1/models?limit=1000", "GET /v1/models" }));
    // Neither request failed to connect, so the state has no network fault. It is also not
    // connected(0), which takes a fallback that does give a list.
    EXPECT_EQ(compute.scans().value(id), ScanState::unreachable());
}

TEST_F(AnthropicFallback, FallbackKeepsTheAnthropicModelsOnly)
{
    // The pages have no route, so the scan comes to this list. It keeps ids that point to
    // Anthropic, whatever their case: "Claude-Y" stays, while "gpt-9" and the item whose id is a
    // number are left out.
    server.route("/v1/models",
        { Server::modelList({ Server::item("anthropic.claude-x"), Server::item("gpt-9"),
            Server::item("Claude-Y"), QJsonObject { { "id", 3 } } }) });
    const QUuid id = gatewayProvider(QStringLiteral("k"));
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(2));
    EXPECT_EQ(ids(id), (QList<QString> { "anthropic.claude-x", "Claude-Y" }));
    // The fallback is asked in the OpenAI style, with the key as a bearer token and not in
    // x-api-key.
    EXPECT_EQ(server.requests().last().headers.value("authorization"), "Bearer k");
    EXPECT_FALSE(server.requests().last().headers.contains("x-api-key"));
}

TEST_F(AnthropicFallback, FallbackWithNoAnthropicModelIsAnEmptySuccess)
{
    // The list is valid but nothing in it passes the filter. As the fallback did answer, this is a
    // success with no models.
    server.route("/v1/models", { Server::modelList({ Server::item("gpt-9") }) });
    const QUuid id = gatewayProvider();
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::connected(0));
}

TEST_F(AnthropicFallback, FailedFallbackReportsThePagingFailure)
{
    server.route("/proxy/anthropic/v1/models", { errorBody(401, "invalid x-api-key") });
    // Status 200, but data is a string and not a list, so the fallback counts as failed. The
    // reason shown is then the 401 of the first page, which tells the user more about the key.
    server.route("/v1/models", { Server::whole(200, R"({"data": "nothing"})") });
    const QUuid id = gatewayProvider();
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::refused("invalid x-api-key"));
}

TEST_F(AnthropicFallback, PageThatIsNotJsonIsARefusal)
{
    // The page arrives with status 200 and can't be parsed. The fallback then gets a 404, but the
    // failure of the page is the one reported.
    server.route("/proxy/anthropic/v1/models", { Server::whole(200, "not json at all", "text/plain") });
    const QUuid id = gatewayProvider();
    scan(id);
    EXPECT_EQ(compute.scans().value(id), ScanState::refused(NetworkFault::notJson));
}

} // namespace
} // namespace tovanel
