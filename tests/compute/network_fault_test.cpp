// The network library's errors are told in the catalogue's words, never in its own English, and
// a failure kept from before a change of language reads in the new one.
#include "compute/chat_failure.h"
#include "compute/provider.h"
#include "compute/reply_fault.h"
#include "text/l10n.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

struct FaultCase {
    const char* name;
    QNetworkReply::NetworkError error;
    NetworkFault fault;
    const char* words;
};

class ReplyErrors : public ::testing::TestWithParam<FaultCase> { };

TEST_P(ReplyErrors, AreToldInCatalogueWords)
{
    const FaultCase& c = GetParam();
    EXPECT_EQ(networkFault(c.error), c.fault);
    EXPECT_EQ(networkFaultText(c.fault), QString::fromUtf8(c.words));
    if (c.fault != NetworkFault::none)
        EXPECT_EQ(ChatFailure::unreachable(c.fault).detail(),
            QStringLiteral("Can't be reached: ") + QString::fromUtf8(c.words));
}

INSTANTIATE_TEST_SUITE_P(Errors, ReplyErrors,
    ::testing::Values(FaultCase { "refused", QNetworkReply::ConnectionRefusedError, NetworkFault::refused,
                          "the connection was refused" },
        FaultCase { "closed", QNetworkReply::RemoteHostClosedError, NetworkFault::closed,
            "the server closed the connection" },
        FaultCase { "hostNotFound", QNetworkReply::HostNotFoundError, NetworkFault::hostNotFound,
            "the server's name was not found" },
        FaultCase {
            "timedOut", QNetworkReply::TimeoutError, NetworkFault::timedOut, "the connection timed out" },
        FaultCase { "transferTimeout", QNetworkReply::OperationCanceledError, NetworkFault::timedOut,
            "the connection timed out" },
        FaultCase { "tls", QNetworkReply::SslHandshakeFailedError, NetworkFault::secure,
            "the secure connection failed" },
        FaultCase { "offline", QNetworkReply::TemporaryNetworkFailureError, NetworkFault::offline,
            "the network is not available" },
        FaultCase { "proxyRefused", QNetworkReply::ProxyConnectionRefusedError, NetworkFault::proxy,
            "the proxy failed" },
        FaultCase { "proxyLogin", QNetworkReply::ProxyAuthenticationRequiredError, NetworkFault::proxy,
            "the proxy failed" },
        FaultCase { "redirects", QNetworkReply::TooManyRedirectsError, NetworkFault::redirected,
            "the server sent the request elsewhere" },
        FaultCase { "unknownNetwork", QNetworkReply::UnknownNetworkError, NetworkFault::other,
            "the connection failed" },
        // The server answered: its status tells the rest, not a fault of the connection.
        FaultCase { "httpNotFound", QNetworkReply::ContentNotFoundError, NetworkFault::none, "" },
        FaultCase { "httpServerError", QNetworkReply::InternalServerError, NetworkFault::none, "" },
        FaultCase { "none", QNetworkReply::NoError, NetworkFault::none, "" }),
    [](const auto& info) { return std::string(info.param.name); });

// Restores the interface language a test changed.
class InGerman : public ::testing::Test {
protected:
    InGerman() { L10n::use(QStringLiteral("German")); }
    ~InGerman() override { L10n::use(QStringLiteral("English")); }
};

TEST_F(InGerman, AFailureMadeBeforeTheSwitchReadsInTheNewLanguage)
{
    L10n::use(QStringLiteral("English"));
    const ChatFailure failure = ChatFailure::unreachable(NetworkFault::refused);
    L10n::use(QStringLiteral("German"));
    EXPECT_EQ(failure.detail(), QStringLiteral("Nicht erreichbar: die Verbindung wurde abgelehnt"));
    // In English mode, as for a model, the same failure reads in English.
    const L10n::EnglishScope english;
    EXPECT_EQ(failure.detail(), QStringLiteral("Can't be reached: the connection was refused"));
}

// A server named by its address is named once: the built-in one's name is its address.
TEST_F(InGerman, ANoteNamesAServerWhoseNameIsItsAddressOnce)
{
    const Provider local = Provider::local();
    EXPECT_EQ(ChatFailure::unreachable(NetworkFault::refused).note(&local),
        QStringLiteral(
            "127.0.0.1:1234 hat nicht geantwortet: Nicht erreichbar: die Verbindung wurde abgelehnt"));
    Provider named = local;
    named.name = QStringLiteral("Werkbank");
    EXPECT_EQ(ChatFailure::timedOut().note(&named),
        QStringLiteral("Werkbank unter http://127.0.0.1:1234 hat nicht geantwortet: ")
            + ChatFailure::timedOut().detail());
}

// A failed turn's note says what happened at the server, and offers what may mend it: an answer in
// another form is asked for again, a server that refused or did not answer has its settings, and a
// model that declined is only told.
struct NoteCase {
    const char* name;
    ChatFailure failure;
    const char* words;
    ChatFailure::Remedy remedy;
};

class FailureNotes : public ::testing::TestWithParam<NoteCase> { };

TEST_P(FailureNotes, NameTheServerAndOfferTheWayOn)
{
    Provider named = Provider::local();
    named.name = QStringLiteral("Bench");
    EXPECT_EQ(GetParam().failure.note(&named), QString::fromUtf8(GetParam().words));
    EXPECT_EQ(GetParam().failure.remedy(), GetParam().remedy);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailureNotes,
    ::testing::Values(NoteCase { "html", ChatFailure::empty(NetworkFault::notJson),
                          "Bench at http://127.0.0.1:1234 answered, but not in the form asked.",
                          ChatFailure::Remedy::retry },
        NoteCase { "notInShape", ChatFailure::empty(NetworkFault::notInShape),
            "Bench at http://127.0.0.1:1234 answered, but not in the form asked.",
            ChatFailure::Remedy::retry },
        NoteCase { "modelNotFound", ChatFailure::refused(404, QStringLiteral("model 'm' not found")),
            "Bench at http://127.0.0.1:1234 refused the request: HTTP 404: model 'm' not found",
            ChatFailure::Remedy::settings },
        NoteCase { "badKey", ChatFailure::refused(401, QStringLiteral("Invalid API key")),
            "Bench at http://127.0.0.1:1234 refused the request: HTTP 401: Invalid API key",
            ChatFailure::Remedy::settings },
        NoteCase { "declined", ChatFailure::refusal(QStringLiteral("not allowed")),
            "The model declined: not allowed", ChatFailure::Remedy::none },
        NoteCase { "unreachable", ChatFailure::unreachable(NetworkFault::refused),
            "Bench at http://127.0.0.1:1234 did not answer: Can't be reached: the connection was refused",
            ChatFailure::Remedy::settings },
        NoteCase { "empty", ChatFailure::empty(QStringLiteral("nothing after the thinking")),
            "The model did not answer: An empty answer (nothing after the thinking)",
            ChatFailure::Remedy::settings }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailureNoteOfAServerNamedByItsAddress, NamesItOnce)
{
    const Provider local = Provider::local();
    EXPECT_EQ(ChatFailure::empty(NetworkFault::notJson).note(&local),
        QStringLiteral("127.0.0.1:1234 answered, but not in the form asked."));
    EXPECT_EQ(ChatFailure::refused(401, QStringLiteral("Invalid API key")).note(&local),
        QStringLiteral("127.0.0.1:1234 refused the request: HTTP 401: Invalid API key"));
    EXPECT_EQ(ChatFailure::empty(NetworkFault::notJson).note(nullptr),
        QStringLiteral("The model answered, but not in the form asked."));
}

TEST(NameIsAddress, TellsANameThatSaysNoMoreThanTheAddress)
{
    Provider p = Provider::local();
    EXPECT_TRUE(p.nameIsAddress());
    p.name = QStringLiteral("http://127.0.0.1:1234/");
    EXPECT_TRUE(p.nameIsAddress());
    p.address = QStringLiteral("models.example.com");
    p.name = QStringLiteral("models.example.com");
    EXPECT_TRUE(p.nameIsAddress());
    p.name = QStringLiteral("Example");
    EXPECT_FALSE(p.nameIsAddress());
    p.name = QString();
    EXPECT_FALSE(p.nameIsAddress());
}

} // namespace
} // namespace tovanel
