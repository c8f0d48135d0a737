#include "fake_clock.h"
#include "model/app_model.h"
#include "release_fixtures.h"
#include "run_on_loop.h"
#include "update/linux_update_backend.h"
#include "update/release_archive.h"
#include "update/release_check.h"
#include "update/update_controller.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace tovanel {
namespace {

using testing::FakeReleaseServer;
using testing::SigningKey;
using testing::TarEntry;
using testing::tarOf;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray releaseArchive(const QByteArray& program = "#!/bin/sh\necho new\n")
{
    return tarOf({ { "bin/", {}, '5', 0755 }, { "bin/tovanel", program, '0', 0755 },
        { "share/tovanel/lang/strings.json", "{}" } });
}

// Passes the backend's cycles through and notes when one has ended.
struct Observed final : UpdateBackend {
    std::unique_ptr<LinuxUpdateBackend> inner;
    bool* ended = nullptr;
    std::optional<QString> start(UpdateUserDriver* driver, CycleFinished finished) override
    {
        return inner->start(driver, [finished, ended = ended](const std::optional<UpdateError>& error) {
            *ended = true;
            finished(error);
        });
    }
    void checkForUpdates(bool userInitiated) override { inner->checkForUpdates(userInitiated); }
};

struct Alert {
    QString title;
    QString body;
};

class ReleaseChannelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        writeFile(program(), "#!/bin/sh\necho old\n", true);
        writeFile(QDir(installRoot()).filePath(QStringLiteral("share/tovanel/lang/strings.json")), "old");
    }
    QString installRoot() const { return folder.filePath(QStringLiteral("install")); }
    QString program() const { return LinuxUpdateBackend::programIn(installRoot()); }
    QString staging() const { return folder.filePath(QStringLiteral(".install.update")); }

    // The feed names a release; signature is over what the publisher signed.
    void publish(const QString& version, const QByteArray& served, const QByteArray& signature,
        std::optional<qint64> size = std::nullopt, std::optional<QString> archive = std::nullopt)
    {
        QJsonObject feed;
        feed.insert(QStringLiteral("version"), version);
        feed.insert(
            QStringLiteral("archive"), archive.value_or(server.address(QStringLiteral("/tovanel.tar"))));
        feed.insert(QStringLiteral("size"), size.value_or(served.size()));
        feed.insert(QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()));
        server.serve(QStringLiteral("/feed.json"), QJsonDocument(feed).toJson());
        server.serve(QStringLiteral("/tovanel.tar"), served);
    }
    QByteArray signature(const QString& version, const QByteArray& archive, const SigningKey& by)
    {
        return by.sign(ReleaseCheck::signedMessage(version, archive));
    }
    LinuxUpdateBackend::Settings settings(QString feed)
    {
        LinuxUpdateBackend::Settings s;
        s.feed = QUrl(feed);
        s.publicKey = key.publicKey();
        s.installRoot = installRoot();
        s.runningVersion = QStringLiteral("1.0");
        s.trusted = { server.certificate() };
        s.relaunch = [this](const QString& program) {
            relaunched << program;
            return true;
        };
        s.quit = [this] { ++quits; };
        if (feedDeadlineMs)
            s.feedDeadlineMs = *feedDeadlineMs;
        if (archiveBaseMs)
            s.archiveBaseMs = *archiveBaseMs;
        return s;
    }
    void start(bool wait = true)
    {
        UpdateController::Surroundings surroundings;
        surroundings.channel
            = { true, key.publicKey(), server.address(QStringLiteral("/feed.json")), program(), true };
        surroundings.makeBackend = [this] {
            auto observed = std::make_unique<Observed>();
            observed->inner = std::make_unique<LinuxUpdateBackend>(
                settings(server.address(QStringLiteral("/feed.json"))));
            observed->ended = &cycleEnded;
            return observed;
        };
        surroundings.report = [this](const QString& title, const QString& body) {
            alerts.push_back({ title, body });
        };
        controller = std::make_unique<UpdateController>(&model, clock, std::move(surroundings));
        controller->start();
        if (wait)
            waitForCycle();
    }
    void waitForCycle()
    {
        ASSERT_TRUE(testing::spinUntil([this] { return cycleEnded; })) << "the update cycle did not end";
        cycleEnded = false;
        clock.advanceMs(UpdateController::checkShownAtLeastMs);
    }
    void manualCheck()
    {
        controller->beginCheck(true);
        waitForCycle();
    }
    // Nothing of a refused release was unpacked, installed or run.
    void expectUntouched()
    {
        EXPECT_EQ(controller->state(), UpdateState::idle());
        // Neither an unpacked folder nor the refused download stays.
        EXPECT_EQ(QDir(staging()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {});
        EXPECT_EQ(readAll(program()), QByteArray("#!/bin/sh\necho old\n"));
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_EQ(quits, 0);
    }

    QTemporaryDir folder;
    SigningKey key;
    FakeReleaseServer server;
    FakeClock clock;
    AppModel model { nullptr };
    std::unique_ptr<UpdateController> controller;
    bool cycleEnded = false;
    std::vector<Alert> alerts;
    // Shorter than the program's, so a trickling server is given up within the test.
    std::optional<int> feedDeadlineMs;
    std::optional<int> archiveBaseMs;
    QStringList relaunched;
    int quits = 0;
};

TEST_F(ReleaseChannelTest, aGoodSignedReleaseIsStagedAndInstalledInPlace)
{
    const QByteArray archive = releaseArchive();
    publish(QStringLiteral("1.1"), archive, signature(QStringLiteral("1.1"), archive, key));
    start();
    ASSERT_EQ(controller->state(), UpdateState::staged(QStringLiteral("1.1")));
    EXPECT_EQ(readAll(program()), QByteArray("#!/bin/sh\necho old\n"))
        << "nothing is installed before the badge";
    EXPECT_TRUE(relaunched.isEmpty());

    controller->applyStagedUpdate();
    EXPECT_EQ(readAll(program()), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    EXPECT_EQ(readAll(QDir(installRoot()).filePath(QStringLiteral("share/tovanel/lang/strings.json"))), "{}");
    EXPECT_EQ(relaunched, QStringList { program() });
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(model.settings().updateApplyAttempted, QStringLiteral("1.1"));
    // The replaced copy waits beside the install, to be cleared by the next download.
    EXPECT_EQ(readAll(QDir(staging()).filePath(QStringLiteral("release-1.1/bin/tovanel"))),
        QByteArray("#!/bin/sh\necho old\n"));
}

TEST_F(ReleaseChannelTest, aNewerReleaseReplacesTheHeldOneAndTheHeldOneIsNotFetchedAgain)
{
    const QByteArray first = releaseArchive("#!/bin/sh\necho first\n");
    publish(QStringLiteral("1.1"), first, signature(QStringLiteral("1.1"), first, key));
    start();
    ASSERT_EQ(controller->state(), UpdateState::staged(QStringLiteral("1.1")));
    controller->beginCheck(false);
    waitForCycle();
    EXPECT_EQ(server.requests(QStringLiteral("/tovanel.tar")), 1) << "the held release is not fetched again";
    EXPECT_EQ(controller->state(), UpdateState::staged(QStringLiteral("1.1")));

    const QByteArray second = releaseArchive("#!/bin/sh\necho second\n");
    publish(QStringLiteral("1.2"), second, signature(QStringLiteral("1.2"), second, key));
    controller->beginCheck(false);
    waitForCycle();
    ASSERT_EQ(controller->state(), UpdateState::staged(QStringLiteral("1.2")));
    EXPECT_FALSE(QFileInfo::exists(QDir(staging()).filePath(QStringLiteral("release-1.1"))));
    controller->applyStagedUpdate();
    EXPECT_EQ(readAll(program()), QByteArray("#!/bin/sh\necho second\n"));
    EXPECT_EQ(relaunched.size(), 1);
}

TEST_F(ReleaseChannelTest, aRefusedDownloadLeavesTheHeldReleaseReady)
{
    const QByteArray first = releaseArchive();
    publish(QStringLiteral("1.1"), first, signature(QStringLiteral("1.1"), first, key));
    start();
    const QByteArray second = releaseArchive("#!/bin/sh\necho second\n");
    publish(QStringLiteral("1.2"), second, signature(QStringLiteral("1.2"), first, key));
    controller->beginCheck(false);
    waitForCycle();
    ASSERT_EQ(controller->state(), UpdateState::staged(QStringLiteral("1.1")));
    EXPECT_FALSE(QFileInfo::exists(QDir(staging()).filePath(QStringLiteral("release-1.2"))));
    controller->applyStagedUpdate();
    EXPECT_EQ(readAll(program()), QByteArray("#!/bin/sh\necho new\n"));
}

TEST_F(ReleaseChannelTest, anOlderOrEqualReleaseIsNeverOfferedNorDownloaded)
{
    for (const QString& version : { QStringLiteral("0.9"), QStringLiteral("1.0") }) {
        const QByteArray archive = releaseArchive();
        publish(version, archive, signature(version, archive, key));
        if (!controller)
            start();
        manualCheck();
        EXPECT_EQ(alerts.back().title, QStringLiteral("No updates")) << version.toStdString();
    }
    EXPECT_EQ(server.requests(QStringLiteral("/tovanel.tar")), 0);
    expectUntouched();
}

TEST_F(ReleaseChannelTest, goingAwayDuringADownloadLeavesNothingBehindToRun)
{
    const QByteArray archive = releaseArchive();
    publish(QStringLiteral("1.1"), archive, signature(QStringLiteral("1.1"), archive, key));
    start(false);
    ASSERT_TRUE(testing::spinUntil([this] { return server.requests(QStringLiteral("/tovanel.tar")) == 1; }));
    controller.reset();
    // Whatever was still on its way arrives to nobody; a release that was ready already is
    // dismissed with the controller and its unpacked copy removed.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(QFileInfo::exists(QDir(staging()).filePath(QStringLiteral("release-1.1"))));
    EXPECT_EQ(readAll(program()), QByteArray("#!/bin/sh\necho old\n"));
    EXPECT_TRUE(relaunched.isEmpty());
}

// A feed that arrives a byte now and then never trips the no-data timeout; the whole-transfer
// deadline ends the check, says so in the catalogue's words, and the next check runs.
TEST_F(ReleaseChannelTest, aTricklingFeedIsGivenUpAndTheNextCheckRuns)
{
    const QByteArray archive = releaseArchive();
    publish(QStringLiteral("1.1"), archive, signature(QStringLiteral("1.1"), archive, key));
    QByteArray feed = QByteArray(4096, ' ');
    server.trickle(QStringLiteral("/feed.json"), feed, 100);
    feedDeadlineMs = 1500;
    // The check at start ends; the user's own check after it runs and is told why it failed.
    start();
    manualCheck();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().body, QStringLiteral("The update server sent too slowly; the check gave up."));
    EXPECT_EQ(controller->state(), UpdateState::idle());

    const QByteArray older = releaseArchive();
    publish(QStringLiteral("0.9"), older, signature(QStringLiteral("0.9"), older, key));
    manualCheck();
    EXPECT_EQ(alerts.back().title, QStringLiteral("No updates"));
    EXPECT_EQ(server.requests(QStringLiteral("/feed.json")), 3);
}

// A small archive that trickles is given up within a time made for its size, not the hours the
// largest one may take; the check after it runs.
TEST_F(ReleaseChannelTest, aTricklingArchiveIsGivenUpWithinATimeForItsSize)
{
    const QByteArray archive = releaseArchive();
    publish(QStringLiteral("1.1"), archive, signature(QStringLiteral("1.1"), archive, key));
    server.trickle(QStringLiteral("/tovanel.tar"), archive, 100);
    archiveBaseMs = 1500;
    start();
    manualCheck();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().body, QStringLiteral("The update server sent too slowly; the check gave up."));
    EXPECT_EQ(controller->state(), UpdateState::idle());
    EXPECT_EQ(server.requests(QStringLiteral("/feed.json")), 2);
}

TEST(ArchiveDeadlineTest, GrowsWithTheSizeAtTheSlowestRateTaken)
{
    LinuxUpdateBackend::Settings settings;
    settings.archiveBaseMs = 120'000;
    settings.slowestBytesPerSecond = 32 * 1024;
    EXPECT_EQ(LinuxUpdateBackend::archiveDeadlineMs(settings, 0), 120'000);
    EXPECT_EQ(LinuxUpdateBackend::archiveDeadlineMs(settings, 32 * 1024 * 60), 180'000);
    // The largest archive taken still has a deadline an int of milliseconds holds.
    const qint64 largest = LinuxUpdateBackend::archiveDeadlineMs(settings, LinuxUpdateBackend::archiveLimit);
    EXPECT_EQ(largest, 120'000 + 32'768'000);
    EXPECT_LT(largest, std::numeric_limits<int>::max());
}

// The network library's own English never reaches an alert.
TEST(TransferFailureTest, SaysWhatWentWrongInTheCataloguesWords)
{
    EXPECT_EQ(LinuxUpdateBackend::transferFailure(QNetworkReply::OperationCanceledError, 0, false),
        QStringLiteral("The update server stopped answering."));
    EXPECT_EQ(LinuxUpdateBackend::transferFailure(QNetworkReply::OperationCanceledError, 0, true),
        QStringLiteral("The update server sent too slowly; the check gave up."));
    EXPECT_EQ(LinuxUpdateBackend::transferFailure(QNetworkReply::InsecureRedirectError, 0, false),
        QStringLiteral("The update server sent Tovanel to an address it does not trust."));
    EXPECT_EQ(LinuxUpdateBackend::transferFailure(QNetworkReply::ConnectionRefusedError, 0, false),
        QStringLiteral("The update server could not be reached."));
    EXPECT_EQ(LinuxUpdateBackend::transferFailure(QNetworkReply::ContentNotFoundError, 404, false),
        QStringLiteral("The update server answered with an error (HTTP 404)."));
    EXPECT_EQ(LinuxUpdateBackend::transferFailure(QNetworkReply::ProtocolFailure, 0, false),
        QStringLiteral("The update could not be fetched."));
}

TEST_F(ReleaseChannelTest, aPlainHttpFeedIsRefusedAtStart)
{
    LinuxUpdateBackend backend(settings(QStringLiteral("http://127.0.0.1:1/feed.json")));
    EXPECT_TRUE(backend.start(nullptr, {}).has_value());
}

struct Refusal {
    const char* name;
    // Publishes the bad release through the fixture.
    std::function<void(ReleaseChannelTest&, FakeReleaseServer&, const SigningKey&)> publish;
    const char* reason;
};

void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.name;
}

class RefusedReleaseTest : public ReleaseChannelTest, public ::testing::WithParamInterface<Refusal> { };

TEST_P(RefusedReleaseTest, isNeitherUnpackedNorRun)
{
    GetParam().publish(*this, server, key);
    start();
    expectUntouched();
    manualCheck();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().title, QStringLiteral("Could not check for updates"));
    EXPECT_TRUE(alerts.back().body.contains(QLatin1String(GetParam().reason)))
        << alerts.back().body.toStdString();
    expectUntouched();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("escape"))));
}

INSTANTIATE_TEST_SUITE_P(Releases, RefusedReleaseTest,
    ::testing::Values(Refusal { "tamperedArchive",
                          [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                              const QByteArray archive = releaseArchive();
                              QByteArray tampered = releaseArchive("#!/bin/sh\necho bad\n");
                              t.publish(QStringLiteral("1.1"), tampered,
                                  t.signature(QStringLiteral("1.1"), archive, key));
                          },
                          "signature" },
        Refusal { "wrongKey",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey&) {
                const SigningKey other;
                const QByteArray archive = releaseArchive();
                t.publish(QStringLiteral("1.1"), archive, t.signature(QStringLiteral("1.1"), archive, other));
            },
            "signature" },
        Refusal { "signatureOverAnotherVersion",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                const QByteArray archive = releaseArchive();
                t.publish(QStringLiteral("1.2"), archive, t.signature(QStringLiteral("1.1"), archive, key));
            },
            "signature" },
        Refusal { "truncatedDownload",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                const QByteArray archive = releaseArchive();
                t.publish(QStringLiteral("1.1"), archive.first(archive.size() - 700),
                    t.signature(QStringLiteral("1.1"), archive, key), archive.size());
            },
            "whole" },
        Refusal { "largerThanDeclared",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                const QByteArray archive = releaseArchive();
                t.publish(QStringLiteral("1.1"), archive, t.signature(QStringLiteral("1.1"), archive, key),
                    archive.size() - 512);
            },
            "larger" },
        Refusal { "pathOutsideTheFolder",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                const QByteArray archive
                    = tarOf({ { "bin/tovanel", "#!/bin/sh\n", '0', 0755 }, { "bin/../../../escape", "x" } });
                t.publish(QStringLiteral("1.1"), archive, t.signature(QStringLiteral("1.1"), archive, key));
            },
            "outside" },
        Refusal { "symbolicLink",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                const QByteArray archive = tarOf(
                    { { "share", {}, '2', 0777, "../.." }, { "bin/tovanel", "#!/bin/sh\n", '0', 0755 } });
                t.publish(QStringLiteral("1.1"), archive, t.signature(QStringLiteral("1.1"), archive, key));
            },
            "not a file" },
        Refusal { "noProgram",
            [](ReleaseChannelTest& t, FakeReleaseServer&, const SigningKey& key) {
                const QByteArray archive = tarOf({ { "bin/other", "#!/bin/sh\n", '0', 0755 } });
                t.publish(QStringLiteral("1.1"), archive, t.signature(QStringLiteral("1.1"), archive, key));
            },
            "no program" },
        Refusal { "plainHttpArchive",
            [](ReleaseChannelTest& t, FakeReleaseServer& server, const SigningKey& key) {
                const QByteArray archive = releaseArchive();
                t.publish(QStringLiteral("1.1"), archive, t.signature(QStringLiteral("1.1"), archive, key),
                    std::nullopt,
                    server.address(QStringLiteral("/tovanel.tar"))
                        .replace(QStringLiteral("https:"), QStringLiteral("http:")));
            },
            "https" }),
    [](const auto& info) { return std::string(info.param.name); });

struct ArchiveCase {
    const char* name;
    QList<TarEntry> entries;
    bool accepted;
};

void PrintTo(const ArchiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReleaseArchiveTest : public ::testing::TestWithParam<ArchiveCase> { };

TEST_P(ReleaseArchiveTest, writesOnlyInsideItsFolderAndOnlyWhenAllIsSound)
{
    QTemporaryDir root;
    const QString into = root.filePath(QStringLiteral("a/b"));
    const auto refused = unpackRelease(tarOf(GetParam().entries), into);
    EXPECT_EQ(!refused, GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_EQ(readAll(QDir(into).filePath(QStringLiteral("x/y.txt"))), "y");
    } else {
        // Judged whole before anything is written.
        EXPECT_FALSE(QFileInfo::exists(QDir(into).filePath(QStringLiteral("x/y.txt"))));
    }
    const QStringList written = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(written.isEmpty() || written == QStringList { QStringLiteral("a") });
}

INSTANTIATE_TEST_SUITE_P(Archives, ReleaseArchiveTest,
    ::testing::Values(ArchiveCase { "plain", { { "x/y.txt", "y" }, { "./x/./z", "z" } }, true },
        ArchiveCase { "absolute", { { "x/y.txt", "y" }, { "/tmp/evil", "e" } }, false },
        ArchiveCase { "climbing", { { "x/y.txt", "y" }, { "x/../../c", "e" } }, false },
        ArchiveCase { "hardLink", { { "x/y.txt", "y" }, { "x/h", {}, '1', 0644, "../../c" } }, false },
        ArchiveCase { "device", { { "x/y.txt", "y" }, { "x/d", {}, '3' } }, false },
        ArchiveCase { "sameNameTwice", { { "x/y.txt", "y" }, { "x/y.txt", "z" } }, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
