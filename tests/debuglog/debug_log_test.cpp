#include "store/debug_log.h"

#include "base/app_info.h"
#include "fake_clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace tovanel {
namespace {

const QDateTime start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing " + QFile::encodeName(path) + ">";
    return file.readAll();
}

QByteArray golden(const QString& name)
{
    return contents(QStringLiteral(DEBUGLOG_GOLDEN "/") + name);
}

// Every name under folder, relative to it, links included and never followed.
QStringList listing(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

mode_t modeOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

ChatTurn turn(ChatTurn::Role role, const QString& text, QList<QByteArray> images = {})
{
    return ChatTurn { role, text, std::move(images) };
}

TrafficEntry entryAt(const QDateTime& when)
{
    TrafficEntry entry;
    entry.id = QUuid::createUuid();
    entry.when = when;
    entry.asker = QStringLiteral("Inbox (reading)");
    entry.providerName = QStringLiteral("Local");
    entry.address = QStringLiteral("http://127.0.0.1:1234");
    entry.api = ProviderAPI::openai;
    entry.model = QStringLiteral("qwen/qwen3.6-35b-a3b");
    entry.thinking = Thinking::medium;
    entry.turns = { turn(ChatTurn::Role::user, QStringLiteral("Hello")) };
    entry.seconds = 1.0;
    entry.outcome = QStringLiteral("answered");
    entry.back = QStringLiteral("Hi");
    return entry;
}

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        // Three hours east of UTC without summer time, so the conversion to local time shows.
        qputenv("TZ", "XYZ-3");
        ::tzset();
        // Owner-only modes must not depend on the user's umask.
        oldMask = ::umask(022);
    }
    void TearDown() override { ::umask(oldMask); }

    QString debug(const QString& name = {}) const
    {
        return data.path() + QStringLiteral("/debug") + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString traffic(const QString& name) const { return debug(QStringLiteral("traffic/") + name); }
    QByteArray startLine() const
    {
        return "2026-01-01 15:00:00.000  Debug Logging on \xe2\x80\x94 Tovanel " + AppInfo::version().toUtf8()
            + "\n";
    }

    QTemporaryDir data;
    FakeClock clock { start };
    DebugLog log { clock };
    mode_t oldMask = 0;
};

TEST_F(DebugLogTest, SwitchingOnStartsTheTraceAndTimeStampsLinesInLocalTime)
{
    log.set(true, data.path());
    ASSERT_EQ(log.folder(), debug());
    EXPECT_EQ(log.began(), start);

    clock.advanceMs(1234);
    log.line(QStringLiteral("Inbox: look \u2014 settling"));
    clock.advanceMs(60 * 60 * 1000 - 1234 + 5);
    log.line(QStringLiteral("second"));

    EXPECT_EQ(contents(debug(QStringLiteral("trace.log"))),
        startLine() + "2026-01-01 15:00:01.234  Inbox: look \xe2\x80\x94 settling\n"
            + "2026-01-01 16:00:00.005  second\n");
    EXPECT_EQ(contents(traffic(QStringLiteral("index.txt"))), QByteArray());
}

TEST_F(DebugLogTest, RecordsARequestAsTranscriptJsonPicturesAndIndexLine)
{
    log.set(true, data.path());
    clock.advanceMs(2000);

    TrafficEntry entry = entryAt(clock.wallNow());
    entry.seconds = 12.34;
    // Pictures are numbered across the turns: one in the second turn, two in the fourth.
    entry.turns = { turn(ChatTurn::Role::system, QStringLiteral("You read chat messages.")),
        turn(ChatTurn::Role::user, QStringLiteral("What does the picture say?"), { "picture one" }),
        turn(ChatTurn::Role::assistant, QStringLiteral("It says hello.")),
        turn(ChatTurn::Role::user, QStringLiteral("And these two?"), { "picture two", "picture three" }) };
    entry.back = QStringLiteral("Both say goodbye.");
    log.request(entry);

    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(contents(traffic(QStringLiteral("0001.txt"))), golden(QStringLiteral("0001.txt")));
    EXPECT_EQ(contents(traffic(QStringLiteral("0001.json"))), golden(QStringLiteral("0001.json")));
    EXPECT_EQ(contents(traffic(QStringLiteral("0001-1.png"))), "picture one");
    EXPECT_EQ(contents(traffic(QStringLiteral("0001-2.png"))), "picture two");
    EXPECT_EQ(contents(traffic(QStringLiteral("0001-3.png"))), "picture three");

    // No duration yet, no pictures, another interface and level.
    clock.advanceMs(1000);
    TrafficEntry open = entryAt(clock.wallNow());
    open.seconds.reset();
    open.api = ProviderAPI::anthropic;
    open.thinking = Thinking::on;
    open.outcome = QStringLiteral("let go");
    open.back = QStringLiteral("The request was let go.");
    open.turns = { turn(ChatTurn::Role::user, QStringLiteral("Hello")) };
    log.request(open);

    EXPECT_EQ(contents(traffic(QStringLiteral("0002.txt"))), golden(QStringLiteral("0002.txt")));
    EXPECT_EQ(contents(traffic(QStringLiteral("0002.json"))), golden(QStringLiteral("0002.json")));
    EXPECT_EQ(contents(traffic(QStringLiteral("index.txt"))), golden(QStringLiteral("index.txt")));
    EXPECT_EQ(listing(debug(QStringLiteral("traffic"))),
        QStringList({ "0001-1.png", "0001-2.png", "0001-3.png", "0001.json", "0001.txt", "0002.json",
            "0002.txt", "index.txt" }));
}

TEST_F(DebugLogTest, NumbersKeepFourDigitsAndGrowBeyond)
{
    log.set(true, data.path());
    for (int i = 0; i < 12; ++i)
        log.request(entryAt(clock.wallNow()));
    EXPECT_TRUE(QFile::exists(traffic(QStringLiteral("0009.txt"))));
    EXPECT_TRUE(QFile::exists(traffic(QStringLiteral("0012.json"))));
    const QList<QByteArray> lines = contents(traffic(QStringLiteral("index.txt"))).split('\n');
    ASSERT_EQ(lines.size(), 13);
    EXPECT_TRUE(lines[11].startsWith("0012  2026-01-01 15:00:00.000     1.0 s  answered  Inbox (reading)"));
}

TEST_F(DebugLogTest, ARequestMadeBeforeSwitchingOnIsNotRecorded)
{
    const QDateTime before = clock.wallNow();
    clock.advanceMs(10);
    log.set(true, data.path());

    log.request(entryAt(before));
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(listing(debug(QStringLiteral("traffic"))), QStringList({ "index.txt" }));

    log.request(entryAt(clock.wallNow()));
    EXPECT_TRUE(QFile::exists(traffic(QStringLiteral("0001.txt"))));
}

TEST_F(DebugLogTest, WhileOffNothingTouchesTheDisk)
{
    log.line(QStringLiteral("never"));
    log.request(entryAt(clock.wallNow()));
    EXPECT_TRUE(listing(data.path()).isEmpty());
    EXPECT_FALSE(log.folder().has_value());

    log.set(true, data.path());
    log.set(false, data.path());
    const QStringList after = listing(data.path());
    log.line(QStringLiteral("never"));
    log.request(entryAt(clock.wallNow()));
    EXPECT_EQ(listing(data.path()), after);
    EXPECT_EQ(contents(debug(QStringLiteral("trace.log"))), startLine());
    // The folder stays known, and on disk, after switching off.
    EXPECT_EQ(log.folder(), debug());
}

TEST_F(DebugLogTest, SwitchingOnAgainWhileOnChangesNothing)
{
    log.set(true, data.path());
    log.request(entryAt(clock.wallNow()));
    log.set(true, data.path());
    EXPECT_TRUE(QFile::exists(traffic(QStringLiteral("0001.txt"))));
    log.request(entryAt(clock.wallNow()));
    EXPECT_TRUE(QFile::exists(traffic(QStringLiteral("0002.txt"))));
}

TEST_F(DebugLogTest, SwitchingOffAndOnEmptiesTheFolderAndRestartsTheNumbers)
{
    log.set(true, data.path());
    log.request(entryAt(clock.wallNow()));
    log.request(entryAt(clock.wallNow()));
    log.set(false, data.path());
    // Left behind by an earlier run or by hand: all of it goes.
    ASSERT_TRUE(QDir().mkpath(debug(QStringLiteral("old/deeper"))));
    QFile stray(debug(QStringLiteral("old/deeper/stray.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    clock.advanceMs(500);
    log.set(true, data.path());
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(log.began(), clock.wallNow());
    EXPECT_EQ(listing(debug()), QStringList({ "trace.log", "traffic", "traffic/index.txt" }));

    log.request(entryAt(clock.wallNow()));
    EXPECT_TRUE(QFile::exists(traffic(QStringLiteral("0001.txt"))));
    EXPECT_FALSE(QFile::exists(traffic(QStringLiteral("0002.txt"))));
}

TEST_F(DebugLogTest, FolderAndFilesAreTheUsersAlone)
{
    log.set(true, data.path());
    TrafficEntry entry = entryAt(clock.wallNow());
    entry.turns = { turn(ChatTurn::Role::user, QStringLiteral("look"), { "png" }) };
    log.request(entry);

    EXPECT_EQ(modeOf(debug()) & 07777, 0700u);
    EXPECT_EQ(modeOf(debug(QStringLiteral("traffic"))) & 07777, 0700u);
    for (const QString& name : listing(debug())) {
        const mode_t mode = modeOf(debug(name));
        if (S_ISREG(mode)) {
            EXPECT_EQ(mode & 07777, 0600u) << name.toStdString();
        }
    }
    EXPECT_EQ(listing(debug()).size(), 6);
}

TEST_F(DebugLogTest, FoldersOnTheWayAreMadeOwnerOnly)
{
    const QString nested = data.path() + QStringLiteral("/not/yet");
    log.set(true, nested);
    EXPECT_EQ(modeOf(data.path() + QStringLiteral("/not")) & 07777, 0700u);
    EXPECT_EQ(modeOf(nested + QStringLiteral("/debug")) & 07777, 0700u);
    EXPECT_EQ(contents(nested + QStringLiteral("/debug/trace.log")), startLine());
}

// A second folder outside the data folder, holding a file that nothing may remove.
class DebugLogLinks : public DebugLogTest {
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        ASSERT_TRUE(elsewhere.isValid());
        QFile keep(kept());
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("precious");
        keep.close();
    }
    QString kept() const { return elsewhere.path() + QStringLiteral("/precious.txt"); }

    QTemporaryDir elsewhere;
};

TEST_F(DebugLogLinks, ADebugLinkIsRemovedAsALinkNeverFollowed)
{
    ASSERT_TRUE(QFile::link(elsewhere.path(), debug()));
    log.set(true, data.path());

    EXPECT_EQ(contents(kept()), "precious");
    EXPECT_EQ(listing(elsewhere.path()), QStringList({ "precious.txt" }));
    EXPECT_FALSE(QFileInfo(debug()).isSymLink());
    EXPECT_TRUE(QFileInfo(debug()).isDir());
    EXPECT_EQ(contents(debug(QStringLiteral("trace.log"))), startLine());
}

TEST_F(DebugLogLinks, LinksInsideTheDebugFolderAreRemovedNeverFollowed)
{
    ASSERT_TRUE(QDir().mkpath(debug(QStringLiteral("traffic"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), debug(QStringLiteral("folder-link"))));
    ASSERT_TRUE(QFile::link(kept(), debug(QStringLiteral("traffic/file-link"))));
    ASSERT_TRUE(QFile::link(kept(), debug(QStringLiteral("trace.log"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), debug(QStringLiteral("traffic/0001-1.png"))));

    log.set(true, data.path());
    TrafficEntry entry = entryAt(clock.wallNow());
    entry.turns = { turn(ChatTurn::Role::user, QStringLiteral("look"), { "png" }) };
    log.request(entry);

    EXPECT_EQ(contents(kept()), "precious");
    EXPECT_EQ(listing(elsewhere.path()), QStringList({ "precious.txt" }));
    EXPECT_EQ(contents(debug(QStringLiteral("trace.log"))), startLine());
    EXPECT_EQ(contents(traffic(QStringLiteral("0001-1.png"))), "png");
}

TEST_F(DebugLogLinks, OpenReplacesALinkInsteadOfWritingThroughIt)
{
    const QString path = data.path() + QStringLiteral("/file");
    ASSERT_TRUE(QFile::link(kept(), path));
    const std::unique_ptr<QFile> file = DebugLog::open(path);
    ASSERT_TRUE(file);
    file->write("mine");
    file->close();
    EXPECT_EQ(contents(kept()), "precious");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contents(path), "mine");
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
}

TEST_F(DebugLogTest, OpenOfAnImpossiblePathGivesNothing)
{
    EXPECT_FALSE(DebugLog::open(data.path() + QStringLiteral("/missing/file")));
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("folder")));
    EXPECT_FALSE(DebugLog::open(data.path() + QStringLiteral("/folder")));
}

TEST_F(DebugLogTest, AnUnusableDataFolderFailsSilently)
{
    // A file where the data folder should be: nothing can be made below it.
    const QString file = data.path() + QStringLiteral("/plain");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    log.set(true, file);
    EXPECT_TRUE(log.on());
    EXPECT_FALSE(log.folder().has_value());
    log.line(QStringLiteral("dropped"));
    log.request(entryAt(clock.wallNow()));
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(listing(data.path()), QStringList({ "plain" }));
}

TEST_F(DebugLogTest, AnEmptyOrRelativeDataFolderIsNeverUsed)
{
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(data.path()));
    QDir(data.path()).mkdir(QStringLiteral("debug"));
    QFile mine(data.path() + QStringLiteral("/debug/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();

    log.set(true, QString());
    log.line(QStringLiteral("dropped"));
    log.set(false, QString());
    log.set(true, QStringLiteral("."));
    log.request(entryAt(clock.wallNow()));
    QDir::setCurrent(here);

    EXPECT_FALSE(log.folder().has_value());
    EXPECT_EQ(listing(data.path()), QStringList({ "debug", "debug/mine.txt" }));
}

TEST_F(DebugLogTest, NoCredentialReachesAnyFile)
{
    const QList<QByteArray> secrets = { "s3cr3t-pw", "hunter2", "sk-live-TOKEN1", "sk-ant-TOKEN2",
        "sk-known-KEY3", "TOKEN4", "dXNlcjpwYXNz", "TOKEN6", "carol-pass" };
    log.setSecrets({ QStringLiteral("sk-known-KEY3") });
    log.set(true, data.path());

    TrafficEntry entry = entryAt(clock.wallNow());
    entry.address = QStringLiteral("https://alice:s3cr3t-pw@example.com/v1");
    entry.turns = { turn(ChatTurn::Role::user,
        QStringLiteral("My request had\nAuthorization: Bearer sk-live-TOKEN1\nin it."), { "png" }) };
    entry.back
        = QStringLiteral(R"({"error": {"message": "bad key", "headers": {"x-api-key": "sk-ant-TOKEN2"}}})");
    entry.outcome = QStringLiteral("HTTP 401: key sk-known-KEY3 is not valid");
    log.request(entry);

    TrafficEntry local = entryAt(clock.wallNow());
    local.address = QStringLiteral("bob:hunter2@10.0.0.5:8080");
    local.back
        = QStringLiteral("proxy-authorization: Basic dXNlcjpwYXNz; see http://carol:carol-pass@proxy.lan/");
    log.request(local);

    log.line(QStringLiteral("sent x-api-key: TOKEN4 to the server"));
    log.line(QStringLiteral(R"(body {\"Authorization\":\"Bearer TOKEN6\"})"));

    int files = 0;
    for (const QString& name : listing(debug())) {
        if (!QFileInfo(debug(name)).isFile())
            continue;
        ++files;
        const QByteArray bytes = contents(debug(name));
        for (const QByteArray& secret : secrets)
            EXPECT_FALSE(bytes.contains(secret)) << name.toStdString() << " holds " << secret.toStdString();
    }
    EXPECT_EQ(files, 7);

    // What is not a credential stays readable.
    const QByteArray first = contents(traffic(QStringLiteral("0001.txt")));
    EXPECT_TRUE(first.contains("https://example.com/v1")) << first.toStdString();
    EXPECT_TRUE(first.contains("Authorization: [redacted]\nin it.")) << first.toStdString();
    EXPECT_TRUE(
        contents(traffic(QStringLiteral("0001.json"))).contains("\"address\": \"https://example.com/v1\""));
    EXPECT_TRUE(contents(traffic(QStringLiteral("0002.txt"))).contains(" \xc2\xb7 10.0.0.5:8080 \xc2\xb7 "));
}

struct RedactionCase {
    const char* in;
    const char* out;
};

class RedactionText : public ::testing::TestWithParam<RedactionCase> { };

TEST_P(RedactionText, HidesCredentialsAndKeepsTheRest)
{
    const Redaction redaction { { QStringLiteral("sk-known") } };
    EXPECT_EQ(redaction.text(QString::fromUtf8(GetParam().in)).toStdString(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, RedactionText,
    ::testing::Values(RedactionCase { "Authorization: Bearer abc.def", "Authorization: [redacted]" },
        RedactionCase { "authorization:Basic dXNl\nnext", "authorization:[redacted]\nnext" },
        RedactionCase { "X-Api-Key: abc123 rest", "X-Api-Key: [redacted] rest" },
        RedactionCase { R"({"x-api-key":"abc","model":"m"})", R"({"x-api-key":"[redacted]","model":"m"})" },
        RedactionCase { R"({\"authorization\": \"Bearer t\"})", R"({\"authorization\": \"[redacted]\"})" },
        RedactionCase { "?x-api-key=abc&y=1", "?x-api-key=[redacted]&y=1" },
        RedactionCase { "Proxy-Authorization: Basic abc", "Proxy-Authorization: [redacted]" },
        RedactionCase {
            "see https://u:p@host/x and http://host/a@b", "see https://host/x and http://host/a@b" },
        RedactionCase { "http://u:p@ss@host:1/", "http://host:1/" },
        RedactionCase { "the key sk-known failed", "the key [redacted] failed" },
        RedactionCase { "write to me@example.com", "write to me@example.com" },
        RedactionCase { "The authorization of the user", "The authorization of the user" }));

TEST(RedactionAddress, DropsUserInfoWithOrWithoutScheme)
{
    const Redaction redaction;
    EXPECT_EQ(redaction.address(QStringLiteral("user:pw@host:8080")), QStringLiteral("host:8080"));
    EXPECT_EQ(redaction.address(QStringLiteral("https://user:p@w@host/v1?a=b@c")),
        QStringLiteral("https://host/v1?a=b@c"));
    EXPECT_EQ(redaction.address(QStringLiteral("localhost:1234/v1")), QStringLiteral("localhost:1234/v1"));
    EXPECT_EQ(redaction.address(QStringLiteral("host/path@x")), QStringLiteral("host/path@x"));
}

TEST(DebugLogShared, IsThereOnlyWhileOn)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(DebugLog::shared(), nullptr);
    DebugLog::instance().set(true, data.path());
    EXPECT_EQ(DebugLog::shared(), &DebugLog::instance());
    DebugLog::instance().set(false, data.path());
    EXPECT_EQ(DebugLog::shared(), nullptr);
}

} // namespace
} // namespace tovanel
