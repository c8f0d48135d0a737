// The HTTP client on real sockets against the fake model server on 127.0.0.1: connections kept and
// shared out, closes it meets, TLS, redirects and the system's proxy. The client runs on the test's
// thread; every test waits for the event it means.
#include "compute/http_client.h"
#include "eventually.h"
#include "fake_model_server.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tovanel {
namespace {

using Reply = FakeModelServer::Reply;

// What one exchange told.
struct Told {
    // Valid until the exchange finished or was aborted.
    Http::Exchange* exchange = nullptr;
    // A list, not a single head, so that a test can tell that exactly one was reported, for
    // instance after a redirect.
    QList<Http::Head> heads;
    QByteArray body;
    // Empty until the exchange finished. NetworkFault::none is a value of its own here: it means
    // finished without a fault.
    std::optional<NetworkFault> fault;
    // Asked for each piece after it was kept; reading goes on when unset.
    std::function<bool(QByteArrayView)> onBody;
};

// Turns the outcome into a word, so that a failed comparison prints something readable and an
// unfinished exchange can be compared like the others.
const char* faultName(std::optional<NetworkFault> fault)
{
    if (!fault)
        return "not finished";
    switch (*fault) {
    case NetworkFault::none:
        return "none";
    case NetworkFault::refused:
        return "refused";
    case NetworkFault::closed:
        return "closed";
    case NetworkFault::hostNotFound:
        return "hostNotFound";
    case NetworkFault::timedOut:
        return "timedOut";
    case NetworkFault::secure:
        return "secure";
    case NetworkFault::proxy:
        return "proxy";
    case NetworkFault::offline:
        return "offline";
    case NetworkFault::redirected:
        return "redirected";
    case NetworkFault::cutShort:
        return "cutShort";
    // Faults without a case above share this name and compare as equal, so a test that expects a
    // particular fault needs it listed.
    default:
        return "other";
    }
}

QByteArray readData(const char* name)
{
    QFile file(QStringLiteral(TOVANEL_TLS_DATA "/") + QLatin1String(name));
    // A missing file fails the test but does not stop it here: the fatal assertions of GoogleTest
    // cannot be used in a function that returns a value. The caller then gets an empty array.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no test data " << name;
    return file.readAll();
}

// The test server's certificate, made by a test authority no system trusts.
QSslConfiguration serverTls()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readData("test-server.pem"), QSsl::Pem));
    tls.setPrivateKey(QSslKey(readData("test-server-key.pem"), QSsl::Ec, QSsl::Pem));
    // On the server's side this means that the client is not asked for a certificate of its own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// Trusts the test authority as if the system did, for as long as it lives.
class TrustTestAuthority {
public:
    // Changes the default configuration of the whole process, so the object has to exist before
    // the connection that should trust the authority is opened. The earlier default is kept first
    // and put back by the destructor.
    TrustTestAuthority()
        : before_(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = before_;
        trusting.addCaCertificates(QSslCertificate::fromData(readData("test-ca.pem"), QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustTestAuthority() { QSslConfiguration::setDefaultConfiguration(before_); }
    // A copy would put the old default back a second time, possibly while another object still
    // relies on the trusting one.
    TrustTestAuthority(const TrustTestAuthority&) = delete;
    TrustTestAuthority& operator=(const TrustTestAuthority&) = delete;

private:
    QSslConfiguration before_;
};

// Sets an environment variable for as long as it lives.
class Environment {
public:
    // The old state is read in the initialisers, which run before the body overwrites the
    // variable. had_ is needed beside before_ because qgetenv gives an empty array both for an
    // unset variable and for one set to nothing.
    Environment(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , before_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~Environment()
    {
        if (had_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; the tests pass
    // string literals.
    const char* name_;
    bool had_;
    QByteArray before_;
};

// send() starts an exchange and finish() turns the event loop until it ends. Client and test share
// one thread, so answers arrive while the loop turns, and a test can still set onBody or queue
// replies after send() has returned.
class HttpExchanges : public ::testing::Test {
protected:
    static QUrl at(const FakeModelServer& server, const QString& path, const QString& scheme = "http",
        const QString& host = "127.0.0.1")
    {
        QUrl url;
        url.setScheme(scheme);
        url.setHost(host);
        url.setPort(server.port());
        url.setPath(path);
        return url;
    }

    // The events share ownership of the Told, so it stays valid for as long as the client holds
    // them, even if the test has dropped its own pointer.
    std::shared_ptr<Told> send(const QUrl& url, const QByteArray& verb = "POST",
        const QByteArray& body = R"({"q":1})", bool direct = true)
    {
        auto told = std::make_shared<Told>();
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        // A made-up key, sent so that the redirect test can check that the header goes along to
        // the new path.
        request.setRawHeader("Authorization", "Bearer sk-test");
        Http::Events events;
        events.head = [told](const Http::Head& head) { told->heads.append(head); };
        // The piece is kept before onBody is asked, so a test that aborts from there still finds
        // it in the body. Returning false stops the reading.
        events.body = [told](QByteArrayView piece) {
            told->body += piece;
            return told->onBody ? told->onBody(piece) : true;
        };
        events.finished = [told](NetworkFault fault) { told->fault = fault; };
        // Taken at the time of sending: a test can read one answer in rests and the next one
        // without.
        events.restMs = restMs;
        told->exchange = client.send(request, verb, body, direct, std::move(events));
        return told;
    }

    // True for an exchange that ended with a fault as well. Callers assert it, because without an
    // end there is no outcome to compare.
    static bool finish(const Told& told)
    {
        return eventually([&] { return told.fault.has_value(); });
    }

    FakeModelServer server;
    // Declared after the server and so destroyed before it, along with the connections it kept.
    Http::Client client;
    // Rests the bodies of the exchanges sent are read in (0: none).
    int restMs = 0;
};

struct ReuseCase {
    const char* name;
    QByteArray verb;
    Reply reply;
    QByteArray body;
    int status = 200;
};

// GoogleTest finds this by the type's namespace and uses it to print the parameter; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const ReuseCase& c, std::ostream* out)
{
    *out << c.name;
}

// HttpExchanges is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class KeptConnections : public HttpExchanges, public ::testing::WithParamInterface<ReuseCase> { };

// A connection can carry another request only once the answer before it was read exactly to its
// end. Each case ends its answer in another way and then sends a second request over what should
// be the same connection.
TEST_P(KeptConnections, carryTheNextRequest)
{
    server.enqueue(GetParam().reply);
    server.enqueue(FakeModelServer::whole(200, "second"));
    const QByteArray verb = GetParam().verb;
    const auto first = send(at(server, "/v1/first"), verb, verb == "POST" ? R"({"q":1})" : "");
    ASSERT_TRUE(finish(*first));
    EXPECT_STREQ(faultName(first->fault), "none");
    EXPECT_EQ(first->body, GetParam().body);
    ASSERT_EQ(first->heads.size(), 1);
    EXPECT_EQ(first->heads.at(0).status, GetParam().status);

    const auto second = send(at(server, "/v1/second"));
    ASSERT_TRUE(finish(*second));
    EXPECT_STREQ(faultName(second->fault), "none");
    EXPECT_EQ(second->body, "second");
    EXPECT_EQ(server.requests().size(), 2);
    // Two requests over one connection: this is the proof of reuse, since the answers alone would
    // look the same over two.
    EXPECT_EQ(server.connections(), 1);
}

// The 429 finishes with fault none like the others: an error status is told in the head, while a
// fault means that the exchange itself broke. In the chunked case the pieces "Hel" and "lo" must
// come out as "Hello".
INSTANTIATE_TEST_SUITE_P(Answers, KeptConnections,
    ::testing::Values(ReuseCase { "chunked", "POST",
                          FakeModelServer::ofKind(Reply::Kind::normal, { "Hel", "lo" }), "Hello" },
        ReuseCase { "byLength", "POST", FakeModelServer::whole(200, R"({"a":1})"), R"({"a":1})" },
        ReuseCase { "errorStatus", "POST", FakeModelServer::whole(429, R"({"error":"slow down"})"),
            R"({"error":"slow down"})", 429 },
        // The server gives the length of a body it does not send.
        ReuseCase { "toHead", "HEAD", FakeModelServer::whole(200, "not sent"), "" }),
    [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

struct CloseCase {
    const char* name;
    // The server closes the kept connection while it is idle, before the next request.
    bool closeIdle;
    // The answers to the next request, and to it sent again.
    QList<Reply> replies;
    NetworkFault fault;
    QByteArray body;
    // The total for the test, with the connection of the first request counted: 2 means that a new
    // one was opened, 1 that the kept one was the last.
    int connections;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptConnectionClosed : public HttpExchanges, public ::testing::WithParamInterface<CloseCase> { };

// The first request leaves a kept connection behind, and the case then closes it at a given moment
// of the second request. Sending again is right only while no part of an answer has come.
TEST_P(KeptConnectionClosed, isSentOnceMoreOnlyWhenNothingCameBack)
{
    const auto first = send(at(server, "/v1/first"));
    ASSERT_TRUE(finish(*first));
    ASSERT_STREQ(faultName(first->fault), "none");
    // Queued after the first exchange has finished, so that it cannot use up a reply meant for the
    // second.
    for (const Reply& reply : GetParam().replies)
        server.enqueue(reply);
    // Without turning the event loop in between: the client has not seen the close yet.
    if (GetParam().closeIdle)
        server.closeConnections();
    const auto second = send(at(server, "/v1/second"));
    ASSERT_TRUE(finish(*second));
    EXPECT_STREQ(faultName(second->fault), faultName(GetParam().fault));
    EXPECT_EQ(second->body, GetParam().body);
    EXPECT_EQ(server.connections(), GetParam().connections);
}

// Take "onTheRequestSentAgain": the kept connection closes on the request, the request goes out
// once more on a second connection, and that closes too. The client then gives up with "closed"
// after 2 connections instead of trying a third.
INSTANTIATE_TEST_SUITE_P(Closes, KeptConnectionClosed,
    ::testing::Values(CloseCase { "whileIdle", true, { FakeModelServer::whole(200, "second") },
                          NetworkFault::none, "second", 2 },
        CloseCase { "onTheRequest", false,
            { FakeModelServer::ofKind(Reply::Kind::close), FakeModelServer::whole(200, "second") },
            NetworkFault::none, "second", 2 },
        CloseCase { "onTheRequestSentAgain", false,
            { FakeModelServer::ofKind(Reply::Kind::close), FakeModelServer::ofKind(Reply::Kind::close) },
            NetworkFault::closed, "", 2 },
        // The server may have acted on it: it is not sent twice.
        CloseCase { "afterTheAnswerBegan", false, { FakeModelServer::ofKind(Reply::Kind::cut, { "part" }) },
            NetworkFault::cutShort, "part", 1 }),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(HttpExchanges, moreRequestsThanConnectionsWaitForOne)
{
    // Two more than the client may open, so two requests have to wait inside it.
    constexpr int requests = Http::Client::maxConnections + 2;
    server.setFallback(FakeModelServer::whole(200, "answer"));
    // While the answers are held no connection comes free, so the server must see exactly
    // maxConnections requests and no more.
    server.holdAnswers();
    QList<std::shared_ptr<Told>> sent;
    for (int i = 0; i < requests; ++i)
        sent.append(send(at(server, "/v1/chat/completions")));
    ASSERT_TRUE(eventually([&] { return server.requests().size() == Http::Client::maxConnections; }));
    server.answerHeld();
    // The two waiting requests can go out only on connections freed by the released answers, so
    // all of them finishing shows that the queue moves on.
    ASSERT_TRUE(eventually([&] {
        return std::all_of(
            sent.begin(), sent.end(), [](const auto& told) { return told->fault.has_value(); });
    }));
    for (const auto& told : sent) {
        EXPECT_STREQ(faultName(told->fault), "none");
        EXPECT_EQ(told->body, "answer");
    }
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_LE(server.connections(), Http::Client::maxConnections);
}

// The parameter tells where the abort comes from: true is from inside the body event, false from
// the test after the event has returned.
class AbortedStream : public HttpExchanges, public ::testing::WithParamInterface<bool> { };

TEST_P(AbortedStream, endsSilentlyAndTheNextRequestGoesThrough)
{
    const bool fromTheBody = GetParam();
    // A stalled reply sends its piece and then nothing more, so the exchange is still open when it
    // is aborted.
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::stall, { "data: one\n\n" }));
    server.enqueue(FakeModelServer::whole(200, "second"));
    const auto first = send(at(server, FakeModelServer::chatPath));
    // A plain pointer, because the function is stored in the Told itself: a shared one would make
    // the Told own itself and never be freed.
    Told* const firstTold = first.get();
    if (fromTheBody) {
        first->onBody = [firstTold](QByteArrayView) {
            // Aborts the exchange while the client is in the middle of calling its body event, so
            // the client must not go on using it once the call returns.
            firstTold->exchange->abort();
            return false;
        };
    }
    ASSERT_TRUE(eventually([&] { return !first->body.isEmpty(); }));
    if (!fromTheBody)
        first->exchange->abort();

    const auto second = send(at(server, FakeModelServer::chatPath));
    ASSERT_TRUE(finish(*second));
    EXPECT_STREQ(faultName(second->fault), "none");
    EXPECT_EQ(second->body, "second");
    // An abort is silent: finished is never called, so the fault is still unset even after the
    // loop has turned for the second exchange.
    EXPECT_STREQ(faultName(first->fault), "not finished");
    // The text may arrive in several pieces and the abort can follow the first, so any beginning
    // of it will do.
    EXPECT_TRUE(QByteArray("data: one\n\n").startsWith(first->body)) << first->body.constData();
    // The aborted answer's connection was in the middle of a response: it carries no other.
    EXPECT_EQ(server.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(From, AbortedStream, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "theBody" : "outside"; });

// The program ends while an answer streams: the client goes, and with it its exchanges and
// connections, without a word to their senders.
TEST_F(HttpExchanges, aClientGoneInTheMiddleOfAnAnswerTellsNothing)
{
    // A client of its own, since the fixture's cannot be destroyed in the middle of a test.
    auto alone = std::make_unique<Http::Client>();
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::stall, { "data: one\n\n" }));
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    auto told = std::make_shared<Told>();
    auto silent = std::make_shared<Told>();
    // Two exchanges at different stages: one has part of its answer, the other has not even a
    // head.
    for (const auto& one : { told, silent }) {
        Http::Events events;
        events.body = [one](QByteArrayView piece) {
            one->body += piece;
            return true;
        };
        events.finished = [one](NetworkFault fault) { one->fault = fault; };
        alone->send(
            QNetworkRequest(at(server, FakeModelServer::chatPath)), "POST", "{}", true, std::move(events));
    }
    ASSERT_TRUE(eventually([&] { return !told->body.isEmpty() && server.requests().size() == 2; }));
    alone.reset();
    // The events own their Told, so a late call from the dying client would be seen here as a
    // fault that is set.
    EXPECT_STREQ(faultName(told->fault), "not finished");
    EXPECT_STREQ(faultName(silent->fault), "not finished");
}

struct RedirectCase {
    const char* name;
    QByteArray verb;
    int status;
    // "%1" stands for the server's port.
    QString location;
    bool followed;
    // How many requests the server sees: 2 for the start and the new path, 1 when the redirect is
    // not followed.
    int requests;
};

void PrintTo(const RedirectCase& c, std::ostream* out)
{
    *out << c.name;
}

class Redirects : public HttpExchanges, public ::testing::WithParamInterface<RedirectCase> { };

TEST_P(Redirects, areFollowedOnlyToTheSameServerKeepingTheRequest)
{
    const RedirectCase& c = GetParam();
    // The port is filled in only where there is a place for it, as QString::arg warns about a text
    // without a marker.
    const QString location = c.location.contains("%1") ? c.location.arg(server.port()) : c.location;
    server.route("/v1/start", { FakeModelServer::redirect(c.status, location.toUtf8()) });
    server.route("/v1/moved", { FakeModelServer::whole(200, "moved here") });
    const QByteArray body = c.verb == "POST" ? R"({"q":1})" : "";
    const auto told = send(at(server, "/v1/start"), c.verb, body);
    ASSERT_TRUE(finish(*told));
    // Checked for both outcomes: a redirect that is reported as not followed must not have been
    // sent anyway.
    EXPECT_EQ(server.requests().size(), c.requests);
    if (!c.followed) {
        EXPECT_STREQ(faultName(told->fault), "redirected");
        return;
    }
    EXPECT_STREQ(faultName(told->fault), "none");
    EXPECT_EQ(told->body, "moved here");
    // The redirect itself is not told.
    ASSERT_EQ(told->heads.size(), 1);
    EXPECT_EQ(told->heads.at(0).status, 200);
    ASSERT_EQ(server.requests().size(), 2);
    // The second request has to be the first one again in all but its path: the same method, body
    // and key.
    const FakeModelServer::Request& again = server.requests().at(1);
    EXPECT_EQ(again.method, c.verb);
    EXPECT_EQ(again.path, "/v1/moved");
    EXPECT_EQ(again.body, body);
    EXPECT_EQ(again.headers.value("authorization"), "Bearer sk-test");
}

// 307 and 308 keep the method, while clients commonly turn a POST into a GET on 301, 302 or 303,
// which would lose the question; so those are not followed for a POST. "moved" is relative and
// resolves against /v1/start to /v1/moved. "localhost" counts as another server even on the same
// port. "endless" leads back to itself: the first request plus maxRedirects followed ones make
// maxRedirects + 1.
INSTANTIATE_TEST_SUITE_P(Cases, Redirects,
    ::testing::Values(RedirectCase { "temporaryForAPost", "POST", 307, "/v1/moved", true, 2 },
        RedirectCase { "permanentForAPost", "POST", 308, "http://127.0.0.1:%1/v1/moved", true, 2 },
        RedirectCase { "movedForAGet", "GET", 301, "moved", true, 2 },
        RedirectCase { "foundForAGet", "GET", 302, "/v1/moved", true, 2 },
        RedirectCase { "seeOtherForAGet", "GET", 303, "/v1/moved", true, 2 },
        RedirectCase { "movedForAPost", "POST", 301, "/v1/moved", false, 1 },
        RedirectCase { "foundForAPost", "POST", 302, "/v1/moved", false, 1 },
        RedirectCase { "seeOtherForAPost", "POST", 303, "/v1/moved", false, 1 },
        RedirectCase { "toAnotherHost", "POST", 307, "http://localhost:%1/v1/moved", false, 1 },
        RedirectCase { "endless", "GET", 302, "/v1/start", false, Http::Client::maxRedirects + 1 }),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

class SecureExchanges : public HttpExchanges {
protected:
    // Stands beside the plain server of the base class, so a test can use both. Its certificate is
    // refused unless the test creates a TrustTestAuthority.
    FakeModelServer secure { serverTls() };
};

struct RestCase {
    const char* name;
    bool secure;
    Reply reply;
    NetworkFault fault;
};

void PrintTo(const RestCase& c, std::ostream* out)
{
    *out << c.name;
}

// Makes an answer of numbered pieces, so that a lost or swapped one shows in the joined body. With
// 2 pieces they are "data: piece 0" and "data: piece 1", each followed by an empty line.
Reply spaced(Reply::Kind kind, int pieces, int gapMs)
{
    QList<QByteArray> parts;
    for (int i = 0; i < pieces; ++i)
        parts.append("data: piece " + QByteArray::number(i) + "\n\n");
    Reply reply = FakeModelServer::ofKind(kind, parts);
    reply.pieceGapMs = gapMs;
    return reply;
}

// A body read in rests comes whole and in order whatever its pace, its connection's end is heard in
// the middle of a rest, and the connection carries the next answer, read as it comes.
class ReadInRests : public SecureExchanges, public ::testing::WithParamInterface<RestCase> { };

TEST_P(ReadInRests, losesNothingAndLeavesTheConnectionAsItWas)
{
    // Created for the plain cases as well, where it has no effect, so that it lasts for the whole
    // of the secure one.
    const TrustTestAuthority trust;
    restMs = 20;
    FakeModelServer& answering = GetParam().secure ? secure : server;
    const QString scheme = GetParam().secure ? "https" : "http";
    answering.enqueue(GetParam().reply);
    answering.enqueue(FakeModelServer::whole(200, "second"));
    const auto first = send(at(answering, FakeModelServer::chatPath, scheme));
    ASSERT_TRUE(finish(*first));
    EXPECT_STREQ(faultName(first->fault), faultName(GetParam().fault));
    // Holds for the cut answer too: what came before the close must be handed over before the
    // fault is told.
    EXPECT_EQ(first->body, GetParam().reply.pieces.join());
    // A connection that was cut cannot carry another request, so the part about reuse is left out
    // for it.
    if (GetParam().fault != NetworkFault::none)
        return;

    // The second answer is read without rests on the same connection, so nothing of the first
    // one's pace may stick to it.
    restMs = 0;
    const auto second = send(at(answering, FakeModelServer::chatPath, scheme));
    ASSERT_TRUE(finish(*second));
    EXPECT_STREQ(faultName(second->fault), "none");
    EXPECT_EQ(second->body, "second");
    EXPECT_EQ(answering.connections(), 1);
}

// Set against rests of 20 ms: gaps of 1 ms let many pieces gather in one rest, while gaps of 60 ms
// make whole rests pass with nothing to read. The cut answer takes about 40 ms, so its end can
// come while pieces are still unread.
INSTANTIATE_TEST_SUITE_P(Paces, ReadInRests,
    ::testing::Values(
        RestCase { "fasterThanARest", false, spaced(Reply::Kind::normal, 80, 1), NetworkFault::none },
        RestCase { "slowerThanARest", false, spaced(Reply::Kind::normal, 4, 60), NetworkFault::none },
        RestCase { "cutShort", false, spaced(Reply::Kind::cut, 40, 1), NetworkFault::cutShort },
        RestCase { "secure", true, spaced(Reply::Kind::normal, 80, 1), NetworkFault::none }),
    [](const ::testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

// No TrustTestAuthority here, so the handshake fails. The request, with its key, must not have
// been sent by then, which is why the server's list of requests is checked as well.
TEST_F(SecureExchanges, anUntrustedCertificateEndsBeforeAnyAnswer)
{
    secure.enqueue(FakeModelServer::whole(200, "secret answer"));
    const auto told = send(at(secure, FakeModelServer::chatPath, "https"));
    ASSERT_TRUE(finish(*told));
    EXPECT_STREQ(faultName(told->fault), "secure");
    EXPECT_TRUE(told->heads.isEmpty());
    EXPECT_TRUE(told->body.isEmpty());
    EXPECT_TRUE(secure.requests().isEmpty());
}

TEST_F(SecureExchanges, aTrustedCertificateGivesTheWholeAnswerOnAKeptConnection)
{
    // Must come before the first send, since the certificate is checked when the connection is
    // opened.
    const TrustTestAuthority trust;
    secure.enqueue(FakeModelServer::ofKind(Reply::Kind::normal, { "Hel", "lo" }));
    secure.enqueue(FakeModelServer::whole(200, "second"));
    const auto first = send(at(secure, FakeModelServer::chatPath, "https"));
    ASSERT_TRUE(finish(*first));
    EXPECT_STREQ(faultName(first->fault), "none");
    EXPECT_EQ(first->body, "Hello");
    const auto second = send(at(secure, FakeModelServer::chatPath, "https"));
    ASSERT_TRUE(finish(*second));
    EXPECT_STREQ(faultName(second->fault), "none");
    EXPECT_EQ(second->body, "second");
    EXPECT_EQ(secure.connections(), 1);
}

// Following it would send the key and the question unencrypted. The target is the fixture's plain
// server, which is really listening, so a request sent there would be seen.
TEST_F(SecureExchanges, aRedirectToPlainHttpIsNotFollowed)
{
    const TrustTestAuthority trust;
    secure.route("/v1/start",
        { FakeModelServer::redirect(
            307, QStringLiteral("http://127.0.0.1:%1/v1/moved").arg(server.port()).toUtf8()) });
    const auto told = send(at(secure, "/v1/start", "https"));
    ASSERT_TRUE(finish(*told));
    EXPECT_STREQ(faultName(told->fault), "redirected");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpExchanges, plainRequestsGoToTheSystemProxyWholeWithItsCredentials)
{
    // The fake server plays the proxy: the variable points at its port and carries the user and
    // password to be passed on.
    const Environment proxy("http_proxy", "http://user:pw@127.0.0.1:" + QByteArray::number(server.port()));
    const Environment noExceptions("no_proxy", "");
    // A host that resolves nowhere: only the proxy can take the request.
    const QUrl url(QStringLiteral("http://model.invalid:8123/v1/chat/completions?x=1"));
    // Whether Qt reads the variable depends on the platform and on how Qt was built, so the test
    // asks Qt first and is skipped where the proxy would not be used.
    const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (system.isEmpty() || system.first().type() != QNetworkProxy::HttpProxy
        || system.first().port() != server.port())
        GTEST_SKIP() << "this Qt does not take the system's proxy from http_proxy";
    if (system.first().user() != "user")
        GTEST_SKIP() << "this Qt drops the credentials of the proxy in http_proxy";

    // The last argument is false: the request is not direct and takes the system's proxy.
    const auto told = send(url, "POST", R"({"q":1})", false);
    ASSERT_TRUE(finish(*told));
    EXPECT_STREQ(faultName(told->fault), "none");
    ASSERT_EQ(server.requests().size(), 1);
    const FakeModelServer::Request& asked = server.requests().at(0);
    // A proxy is given the whole address in the request line, with host, port and query, because a
    // path alone would not tell it where to go. The Host header still names the model server.
    EXPECT_EQ(asked.path, "http://model.invalid:8123/v1/chat/completions?x=1");
    EXPECT_EQ(asked.headers.value("host"), "model.invalid:8123");
    // The credentials of the proxy's address travel in a header meant for the proxy, in the Base64
    // form of Basic authentication.
    EXPECT_EQ(asked.headers.value("proxy-authorization"), "Basic " + QByteArray("user:pw").toBase64());
    EXPECT_EQ(asked.body, R"({"q":1})");
}

// Its refusal is the proxy's, not the model server's: the user is told the proxy failed.
TEST_F(HttpExchanges, aProxyThatAsksForALoginIsTheProxyFailing)
{
    const Environment proxy("http_proxy", "http://127.0.0.1:" + QByteArray::number(server.port()));
    const Environment noExceptions("no_proxy", "");
    const QUrl url(QStringLiteral("http://model.invalid:8123/v1/chat/completions"));
    const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (system.isEmpty() || system.first().type() != QNetworkProxy::HttpProxy)
        GTEST_SKIP() << "this Qt does not take the system's proxy from http_proxy";
    // 407 is the status with which a proxy asks for a login. Any other server's error status would
    // be told as a head with fault none.
    server.enqueue(FakeModelServer::whole(407, "login first", "text/plain"));
    const auto told = send(url, "POST", "{}", false);
    ASSERT_TRUE(finish(*told));
    EXPECT_STREQ(faultName(told->fault), "proxy");
    // The head is held back, so the sender cannot take the 407 for an answer of the model server.
    EXPECT_TRUE(told->heads.isEmpty());
}

TEST_F(HttpExchanges, aDirectRequestLeavesTheSystemProxyAside)
{
    // A second server stands in as the proxy, so that a request taking the wrong way would be
    // answered or recorded there.
    const FakeModelServer proxyServer;
    const Environment proxy("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxyServer.port()));
    const Environment noExceptions("no_proxy", "");
    const QUrl url = at(server, "/v1/direct");
    // The system has to name a proxy for this address, or the request would go direct anyway and
    // the test would prove nothing.
    const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (system.isEmpty() || system.first().type() != QNetworkProxy::HttpProxy)
        GTEST_SKIP() << "this Qt names no system proxy for this server, which leaves nothing to set aside";
    server.enqueue(FakeModelServer::whole(200, "direct"));
    const auto told = send(url, "GET", {}, true);
    ASSERT_TRUE(finish(*told));
    EXPECT_STREQ(faultName(told->fault), "none");
    EXPECT_EQ(told->body, "direct");
    // The right body alone would not rule out a detour, so the proxy must have seen no request at
    // all.
    EXPECT_TRUE(proxyServer.requests().isEmpty());
}

} // namespace
} // namespace tovanel
