#include "compute/address.h"
#include "compute/provider.h"
#include "compute/provider_api.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

namespace tovanel {
namespace {

// ---- Address::url --------------------------------------------------------------------------------

struct UrlCase {
    const char* typed;
    ProviderAPI api;
    const char* expected; // nullptr: no URL
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << '"' << c.typed << "\" " << qPrintable(c.api.word());
}

class AddressUrl : public ::testing::TestWithParam<UrlCase> { };

TEST_P(AddressUrl, MakesTheBaseUrl)
{
    const UrlCase& c = GetParam();
    const std::optional<QUrl> url = Address::url(QString::fromUtf8(c.typed), c.api);
    if (!c.expected) {
        EXPECT_FALSE(url.has_value()) << qPrintable(url->toString());
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), QString::fromUtf8(c.expected));
}

constexpr auto openai = ProviderAPI::openai;
constexpr auto anthropic = ProviderAPI::anthropic;

INSTANTIATE_TEST_SUITE_P(Unreadable, AddressUrl,
    ::testing::Values(UrlCase { "", openai, nullptr }, UrlCase { "   \n\t", openai, nullptr },
        UrlCase { "my server:1234", openai, nullptr }, UrlCase { "http://my server/", openai, nullptr },
        UrlCase { "ftp://files.example.com", openai, nullptr }, UrlCase { "file:///tmp/x", openai, nullptr },
        UrlCase { "http://:8080/v1", openai, nullptr }, UrlCase { "http://", openai, nullptr },
        UrlCase { "http://host:99999/", openai, nullptr }));

INSTANTIATE_TEST_SUITE_P(Paths, AddressUrl,
    ::testing::Values(UrlCase { "http://host", openai, "http://host/v1/" },
        UrlCase { "http://host/", openai, "http://host/v1/" },
        UrlCase { "http://host", anthropic, "http://host/" },
        UrlCase { "http://host/", anthropic, "http://host/" },
        UrlCase { "http://host/v1", openai, "http://host/v1/" },
        UrlCase { "http://host/v1/", openai, "http://host/v1/" },
        UrlCase { "https://gw.example.com/a/b", anthropic, "https://gw.example.com/a/b/" },
        UrlCase { "  https://api.example.com/api  \n", openai, "https://api.example.com/api/" },
        UrlCase { "HTTPS://Api.Example.com:8443", openai, "https://api.example.com:8443/v1/" }));

// Without a scheme, plain HTTP only for a plain host of this machine or the local network.
INSTANTIATE_TEST_SUITE_P(SchemeAdded, AddressUrl,
    ::testing::Values(UrlCase { "localhost:1234", openai, "http://localhost:1234/v1/" },
        UrlCase { "LOCALHOST:1234", openai, "http://localhost:1234/v1/" },
        UrlCase { "localhost/api", openai, "http://localhost/api/" },
        UrlCase { "gpu-box:8080", openai, "http://gpu-box:8080/v1/" },
        UrlCase { "gpu-box:8080", anthropic, "http://gpu-box:8080/" },
        UrlCase { "192.168.1.20:1234", openai, "http://192.168.1.20:1234/v1/" },
        UrlCase { "10.0.0.5", openai, "http://10.0.0.5/v1/" },
        UrlCase { "127.0.0.1:1234", openai, "http://127.0.0.1:1234/v1/" },
        UrlCase { "[::1]:1234", openai, "http://[::1]:1234/v1/" },
        UrlCase { "[fd00::5]:8080", openai, "http://[fd00::5]:8080/v1/" },
        UrlCase { "[fe80::1]:8080", openai, "http://[fe80::1]:8080/v1/" },
        UrlCase { "api.example.com", openai, "https://api.example.com/v1/" },
        UrlCase { "api.example.com", anthropic, "https://api.example.com/" },
        UrlCase { "nas.local:1234", openai, "https://nas.local:1234/v1/" },
        UrlCase { "fdroid.example.org", openai, "https://fdroid.example.org/v1/" },
        UrlCase { "256.1.1.1:1234", openai, "https://256.1.1.1:1234/v1/" },
        // A public address gets encryption unless the user typed "http://".
        UrlCase { "8.8.8.8:1234", openai, "https://8.8.8.8:1234/v1/" },
        UrlCase { "172.32.0.1:1234", openai, "https://172.32.0.1:1234/v1/" },
        UrlCase { "[2001:db8::1]:8080", openai, "https://[2001:db8::1]:8080/v1/" },
        UrlCase {
            "user:secret@api.example.com:8080", openai, "https://user:secret@api.example.com:8080/v1/" },
        UrlCase { "http://8.8.8.8:1234", openai, "http://8.8.8.8:1234/v1/" }));

// ---- Address::isLocal ----------------------------------------------------------------------------

struct LocalCase {
    const char* url;
    bool local;
};

void PrintTo(const LocalCase& c, std::ostream* os)
{
    *os << c.url;
}

class AddressIsLocal : public ::testing::TestWithParam<LocalCase> { };

TEST_P(AddressIsLocal, JudgesTheHost)
{
    EXPECT_EQ(Address::isLocal(QUrl(QString::fromUtf8(GetParam().url))), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(Names, AddressIsLocal,
    ::testing::Values(LocalCase { "http://localhost:1234/", true }, LocalCase { "http://LocalHost/", true },
        LocalCase { "http://gpu-box/", true }, LocalCase { "http://nas.local/", true },
        LocalCase { "http://nas.lan/", true }, LocalCase { "http://nas.home.arpa/", true },
        LocalCase { "https://api.example.com/", false }, LocalCase { "https://fdroid.example.org/", false },
        LocalCase { "https://fe80.example.com/", false }, LocalCase { "https://local.example.com/", false },
        LocalCase { "https://256.1.1.1/", false }));

INSTANTIATE_TEST_SUITE_P(IPv4, AddressIsLocal,
    ::testing::Values(LocalCase { "http://10.1.2.3/", true }, LocalCase { "http://127.0.0.1/", true },
        LocalCase { "http://127.5.5.5/", true }, LocalCase { "http://169.254.1.1/", true },
        LocalCase { "http://169.253.1.1/", false }, LocalCase { "http://172.15.0.1/", false },
        LocalCase { "http://172.16.0.1/", true }, LocalCase { "http://172.31.255.255/", true },
        LocalCase { "http://172.32.0.1/", false }, LocalCase { "http://192.168.0.1/", true },
        LocalCase { "http://192.169.0.1/", false }, LocalCase { "http://11.0.0.1/", false },
        LocalCase { "http://8.8.8.8/", false }));

INSTANTIATE_TEST_SUITE_P(IPv6, AddressIsLocal,
    ::testing::Values(LocalCase { "http://[::1]:8080/", true }, LocalCase { "http://[fd12:3456::1]/", true },
        LocalCase { "http://[fc00::1]/", true }, LocalCase { "http://[fe80::1]/", true },
        LocalCase { "http://[febf::1]/", true }, LocalCase { "http://[fec0::1]/", false },
        LocalCase { "http://[2001:db8::1]/", false }, LocalCase { "http://[::ffff:8.8.8.8]/", false }));

INSTANTIATE_TEST_SUITE_P(
    NoHost, AddressIsLocal, ::testing::Values(LocalCase { "", false }, LocalCase { "file:///tmp/x", false }));

// ---- ProviderAPI::guess --------------------------------------------------------------------------

struct GuessCase {
    const char* address;
    ProviderAPI expected;
};

void PrintTo(const GuessCase& c, std::ostream* os)
{
    *os << '"' << c.address << '"';
}

class Guess : public ::testing::TestWithParam<GuessCase> { };

TEST_P(Guess, GuessesTheInterface)
{
    EXPECT_EQ(ProviderAPI::guess(QString::fromUtf8(GetParam().address)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, Guess,
    ::testing::Values(GuessCase { "https://api.anthropic.com", anthropic },
        GuessCase { "https://API.Anthropic.com/v1", anthropic }, GuessCase { "api.anthropic.com", anthropic },
        GuessCase { "https://gw.example.com/proxy/anthropic", anthropic },
        GuessCase { "https://gw.example.com/proxy/Anthropic/", anthropic },
        GuessCase { "http://localhost:4000/anthropic", anthropic },
        GuessCase { "https://gw.example.com/anthropic/v1", openai },
        GuessCase { "https://anthropic.example.com", openai },
        GuessCase { "https://api.openai.com/v1", openai }, GuessCase { "localhost:1234", openai },
        GuessCase { "not an address", openai }, GuessCase { "", openai },
        GuessCase { "ftp://x/anthropic", openai }));

// ---- Provider::turnKey ---------------------------------------------------------------------------

struct TurnKeyCase {
    const char* address;
    ProviderAPI api;
    const char* key;
};

void PrintTo(const TurnKeyCase& c, std::ostream* os)
{
    *os << '"' << c.address << '"';
}

class TurnKey : public ::testing::TestWithParam<TurnKeyCase> { };

TEST_P(TurnKey, NamesHostAndPort)
{
    Provider p;
    p.address = QString::fromUtf8(GetParam().address);
    p.api = GetParam().api;
    EXPECT_EQ(p.turnKey(), QString::fromUtf8(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Addresses, TurnKey,
    ::testing::Values(TurnKeyCase { "https://api.example.com", openai, "api.example.com:443" },
        TurnKeyCase { "http://example.com/v1", openai, "example.com:80" },
        TurnKeyCase { "https://host:8443/v1", anthropic, "host:8443" },
        TurnKeyCase { "localhost:1234", openai, "localhost:1234" },
        TurnKeyCase { "gpu-box", openai, "gpu-box:80" },
        TurnKeyCase { "api.example.com", anthropic, "api.example.com:443" },
        TurnKeyCase { "http://[::1]:8080", openai, "::1:8080" },
        TurnKeyCase { "not an address", openai, "not an address" }, TurnKeyCase { "", openai, "" }));

TEST(TurnKeyShared, SameServerSharesOneKeyWhateverThePath)
{
    Provider a;
    a.address = QStringLiteral("https://api.example.com/v1");
    Provider b;
    b.address = QStringLiteral("api.example.com:443/other");
    b.api = ProviderAPI::anthropic;
    EXPECT_EQ(a.turnKey(), b.turnKey());
}

} // namespace
} // namespace tovanel
