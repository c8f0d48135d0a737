/*
 * Drives UpdateController through whole update cycles with no network and no real waiting. The
 * fixture hands the controller a fake clock, a model and a set of callbacks; the tests then play
 * the backend's part by calling its driver and ending the cycle, and move time forward by hand.
 * What the controller did is read from its state, the recorded alerts, the answers given to held
 * replies and the model's settings. A cycle usually runs in the order found, downloading, ready,
 * finished, and the clock must then pass the minimum display time before the state settles. The
 * last tests check separately how a state becomes a menu row.
 */
#include "base/app_info.h"
#include "fake_clock.h"
#include "fake_update_backend.h"
#include "model/app_model.h"
#include "update/update_controller.h"
#include "update/update_user_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovanel {
namespace {

using FakeBackend = testing::FakeUpdateBackend;

// Alerts compare by both texts, so a test can check the whole list at once, including that nothing
// extra was reported.
struct Alert {
    QString title;
    QString body;
    bool operator==(const Alert&) const = default;
};

void PrintTo(const Alert& alert, std::ostream* out)
{
    *out << '"' << alert.title.toStdString() << "\" / \"" << alert.body.toStdString() << '"';
}

// A channel that passes every check of the controller. The values are, in order, backendPresent,
// publicKey, feed, programPath and installWritable; the absence cases below spoil them one at a
// time.
UpdateChannel goodChannel()
{
    return { true, QStringLiteral("MCowBQYDK2VwAyEA"), QStringLiteral("https://updates.example/feed.json"),
        QStringLiteral("/opt/tovanel/bin/tovanel"), true };
}

// A reply that remembers how it was answered.
struct HeldReply {
    std::vector<UpdateChoice> answers;
    // What the reply returns to the controller: true stands for an install that was carried out,
    // false for one that was not.
    bool carriedOut = true;
    // The returned function points back to this object, so a HeldReply must outlive the
    // controller's use of it.
    UpdateReply reply()
    {
        return [this](UpdateChoice choice) {
            answers.push_back(choice);
            return carriedOut;
        };
    }
};

class UpdateControllerTest : public ::testing::Test {
protected:
    // Builds the controller without starting it. With refuse set, the fake backend is given that
    // text as its reason for not starting.
    void make(UpdateChannel channel = goodChannel(), std::optional<QString> refuse = std::nullopt)
    {
        UpdateController::Surroundings surroundings;
        surroundings.channel = std::move(channel);
        surroundings.makeBackend = [this, refuse] {
            auto made = std::make_unique<FakeBackend>();
            made->refuse = refuse;
            // Ownership goes to the caller with the return; this plain pointer is only a way in
            // for the tests and is valid while the controller keeps the backend. It stays null if
            // the controller never asks for one.
            backend = made.get();
            return made;
        };
        surroundings.report = [this](const QString& title, const QString& body) {
            alerts.push_back({ title, body });
        };
        surroundings.leaveRegardless = [this] { leaving = true; };
        controller = std::make_unique<UpdateController>(&model, clock, std::move(surroundings));
    }
    void start(UpdateChannel channel = goodChannel())
    {
        make(std::move(channel));
        controller->start();
    }
    // Plays a cycle that finds the release and leaves it ready to install.
    void stageRelease(const QString& version, HeldReply& held)
    {
        // This reply is local, so the controller must answer it during showUpdateFound. The one
        // passed in stays unanswered after the call and must live on in the test.
        HeldReply found;
        backend->driver->showUpdateFound(version, found.reply());
        ASSERT_EQ(found.answers, std::vector { UpdateChoice::install });
        backend->driver->showDownloadInitiated();
        backend->driver->showReadyToInstall(held.reply());
    }
    // Without an argument the cycle ends with no error. Ending it does not at once end the display
    // of the check, for which settle() is needed.
    void endCycle(std::optional<UpdateError> error = std::nullopt) { backend->finished(error); }
    // Lets the at-least-1.5 s display of a check pass.
    void settle() { clock.advanceMs(UpdateController::checkShownAtLeastMs); }

    // Members are destroyed in reverse order, so the controller goes before the model and clock it
    // was given.
    FakeClock clock;
    AppModel model { nullptr };
    std::unique_ptr<UpdateController> controller;
    FakeBackend* backend = nullptr;
    std::vector<Alert> alerts;
    bool leaving = false;
};

// An empty absence means the channel is complete and a check is expected.
struct AbsenceCase {
    const char* name;
    UpdateChannel channel;
    std::optional<UpdateChannelAbsence> absence;
};

void PrintTo(const AbsenceCase& c, std::ostream* out)
{
    *out << c.name;
}

// Works on a fresh copy of the good channel, so a case differs from it only by its own edit and
// the absence found can have no other cause.
UpdateChannel changed(std::function<void(UpdateChannel&)> edit)
{
    UpdateChannel channel = goodChannel();
    edit(channel);
    return channel;
}

class UpdateAbsenceTest : public UpdateControllerTest, public ::testing::WithParamInterface<AbsenceCase> { };

TEST_P(UpdateAbsenceTest, decidesOnceAndNeverChecksWithoutAChannel)
{
    start(GetParam().channel);
    EXPECT_EQ(controller->absence(), GetParam().absence);
    // Only the complete channel gets a backend, and its first check begins within start() itself,
    // without any time passing.
    if (!GetParam().absence) {
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->checks, 1);
        return;
    }
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no 6-hour timer without a channel";
    EXPECT_EQ(UpdateMenuRow::reading(controller->state(), controller->failedOffered()).action,
        UpdateMenuRow::Action::check);
    // The menu still offers a check when there is no channel; choosing it gives the reason and
    // leaves the state idle.
    controller->choose(UpdateMenuRow::reading(controller->state(), controller->failedOffered()));
    EXPECT_EQ(
        alerts, (std::vector { Alert { QStringLiteral("No updates"), reasonOf(*GetParam().absence) } }));
    EXPECT_EQ(controller->state(), UpdateState::idle());
}

INSTANTIATE_TEST_SUITE_P(Channels, UpdateAbsenceTest,
    ::testing::Values(AbsenceCase { "complete", goodChannel(), std::nullopt },
        AbsenceCase { "noBackend", changed([](UpdateChannel& c) { c.backendPresent = false; }),
            UpdateChannelAbsence::frameworkMissing },
        AbsenceCase { "blankKey", changed([](UpdateChannel& c) { c.publicKey = QStringLiteral(" \t"); }),
            UpdateChannelAbsence::noPublicKey },
        AbsenceCase {
            "noFeed", changed([](UpdateChannel& c) { c.feed.clear(); }), UpdateChannelAbsence::noFeed },
        AbsenceCase { "plainHttpFeed",
            changed([](UpdateChannel& c) { c.feed = QStringLiteral("http://u.example/f"); }),
            UpdateChannelAbsence::noFeed },
        AbsenceCase { "capitalScheme",
            changed([](UpdateChannel& c) { c.feed = QStringLiteral("HTTPS://u.example/f"); }),
            UpdateChannelAbsence::noFeed },
        AbsenceCase { "notAnAddress", changed([](UpdateChannel& c) { c.feed = QStringLiteral("https://"); }),
            UpdateChannelAbsence::noFeed },
        AbsenceCase { "buildFolder", changed([](UpdateChannel& c) {
                         // The build folder in the path is what marks this as a development build;
                         // the rest of the channel is good.
                         c.programPath = QStringLiteral("/home/me/tovanel/build/src/tovanel");
                     }),
            UpdateChannelAbsence::developmentBuild },
        AbsenceCase { "readOnlyInstall", changed([](UpdateChannel& c) { c.installWritable = false; }),
            UpdateChannelAbsence::installNotWritable }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateControllerTest, backgroundCheckShowsCheckingAtLeastASecondAndAHalfThenTheTick)
{
    start();
    EXPECT_EQ(controller->state(), UpdateState::checking());
    EXPECT_FALSE(backend->lastUserInitiated);
    clock.advanceMs(200);
    backend->driver->showUpdateNotFound([] {});
    // Finding nothing arrives as an error with its own code, yet it counts as a clean check and
    // earns the tick.
    endCycle(UpdateError { QString::fromLatin1(UpdateError::backendDomain), UpdateError::noUpdateFound, {} });
    // 200 + 1299 = 1499 ms, one short of the 1500 the check must be shown. The next millisecond
    // ends it and starts the tick, which lasts 3000 ms.
    clock.advanceMs(1299);
    EXPECT_EQ(controller->state(), UpdateState::checking());
    EXPECT_FALSE(controller->showCleanTick());
    clock.advanceMs(1);
    EXPECT_EQ(controller->state(), UpdateState::idle());
    EXPECT_TRUE(controller->showCleanTick());
    clock.advanceMs(2999);
    EXPECT_TRUE(controller->showCleanTick());
    clock.advanceMs(1);
    EXPECT_FALSE(controller->showCleanTick());
    EXPECT_TRUE(alerts.empty()) << "background checks are silent";
}

TEST_F(UpdateControllerTest, aSlowCheckEndsAtOnceAndAManualOneTellsItsOutcome)
{
    start();
    endCycle();
    settle();
    controller->choose(UpdateMenuRow::reading(controller->state(), controller->failedOffered()));
    EXPECT_EQ(backend->checks, 2);
    EXPECT_TRUE(backend->lastUserInitiated);
    // 4000 ms is past the 1500 ms minimum, so no display time is left to wait for when the cycle
    // ends.
    clock.advanceMs(4000);
    backend->driver->showUpdateNotFound([] {});
    endCycle();
    EXPECT_TRUE(alerts.empty()) << "the outcome waits for the end of the check";
    // Moving by zero runs the timers that are already due, which is how the outcome arrives after
    // the cycle has returned.
    clock.advanceMs(0);
    EXPECT_EQ(controller->state(), UpdateState::idle());
    EXPECT_EQ(alerts,
        (std::vector { Alert { QStringLiteral("No updates"),
            QStringLiteral("Tovanel %1 is the latest version.").arg(AppInfo::version()) } }));
    EXPECT_TRUE(controller->showCleanTick());
}

TEST_F(UpdateControllerTest, checkErrorsReachOnlyAManualCheckAndNoUpdateFoundIsNoError)
{
    start();
    // This check was started by the controller, not the user, so even a real failure stays silent.
    endCycle(UpdateError { QStringLiteral("elsewhere"), 5, QStringLiteral("bad gateway") });
    settle();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(controller->showCleanTick()) << "a failed check shows no tick";

    controller->beginCheck(true);
    const UpdateError noUpdate { QString::fromLatin1(UpdateError::backendDomain), UpdateError::noUpdateFound,
        {} };
    // The same error comes twice, from the driver and again with the end of the cycle. Here
    // neither may raise an alert, as the code says no update was found.
    backend->driver->showUpdaterError(noUpdate, [] {});
    endCycle(noUpdate);
    settle();
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(controller->showCleanTick());

    controller->beginCheck(true);
    const UpdateError refused { QString::fromLatin1(UpdateError::backendDomain), 1,
        QStringLiteral("signature") };
    backend->driver->showUpdaterError(refused, [] {});
    endCycle(refused);
    settle();
    // A real error in a manual check is also delivered twice, but the list holds exactly one
    // alert.
    EXPECT_EQ(alerts,
        (std::vector {
            Alert { QStringLiteral("Could not check for updates"), QStringLiteral("signature") } }));
}

TEST_F(UpdateControllerTest, theTimerChecksEverySixHoursButNeverTwiceAtOnce)
{
    start();
    EXPECT_EQ(backend->checks, 1);
    endCycle();
    // Six hours is far beyond the display time, so the first check is long over when the timer
    // fires and no settle() is needed.
    clock.advanceMs(UpdateController::checkEveryMs);
    EXPECT_EQ(backend->checks, 2);
    EXPECT_FALSE(backend->lastUserInitiated);
}

// A slow download holds the check that came due meanwhile only until it ends, not until the next
// one six hours later; two that came due make one.
TEST_F(UpdateControllerTest, aCheckThatCameDueDuringADownloadRunsWhenItEnds)
{
    start();
    EXPECT_EQ(backend->checks, 1);
    HeldReply found;
    backend->driver->showUpdateFound(QStringLiteral("9.1"), found.reply());
    backend->driver->showDownloadInitiated();
    ASSERT_EQ(controller->state(), UpdateState::downloading(QStringLiteral("9.1")));
    // Two periods pass with the cycle still open, so two checks come due while neither can run.
    clock.advanceMs(UpdateController::checkEveryMs);
    clock.advanceMs(UpdateController::checkEveryMs);
    EXPECT_EQ(backend->checks, 1) << "the first check is still in flight";
    endCycle();
    settle();
    // The waiting check starts as soon as the display of the first has ended, and it is still a
    // background one.
    EXPECT_EQ(backend->checks, 2);
    EXPECT_FALSE(backend->lastUserInitiated);
    endCycle();
    settle();
    // The second due check was merged into the first, so ending this cycle starts nothing more.
    EXPECT_EQ(backend->checks, 2);
}

TEST_F(UpdateControllerTest, aManualCheckInEveryBusyStateExplainsAndChecksNothing)
{
    start();
    // start() has already begun a check, so this manual request meets one in flight.
    controller->beginCheck(true);
    EXPECT_EQ(alerts.back(),
        (Alert { QStringLiteral("Checking for updates"),
            QStringLiteral("A check for updates is already running.") }));

    HeldReply found;
    backend->driver->showUpdateFound(QStringLiteral("9.1"), found.reply());
    backend->driver->showDownloadInitiated();
    EXPECT_EQ(controller->state(), UpdateState::downloading(QStringLiteral("9.1")));
    controller->beginCheck(true);
    EXPECT_EQ(alerts.back().title, QStringLiteral("Downloading update"));
    EXPECT_TRUE(alerts.back().body.contains(QStringLiteral("9.1")));

    HeldReply held;
    backend->driver->showReadyToInstall(held.reply());
    endCycle();
    settle();
    EXPECT_EQ(controller->state(), UpdateState::staged(QStringLiteral("9.1")));
    controller->beginCheck(true);
    EXPECT_EQ(alerts.back().title, QStringLiteral("Update ready"));
    // One alert for each of the three busy states, while the check count below stays at the first
    // one.
    EXPECT_EQ(alerts.size(), 3u);
    EXPECT_EQ(backend->checks, 1);
    EXPECT_FALSE(controller->showCleanTick()) << "no tick while a release is staged";
    backend->driver->showDownloadInitiated();
    EXPECT_EQ(controller->state(), UpdateState::staged(QStringLiteral("9.1")))
        << "a download report outside a check changes nothing";
    // The controller answers the question still held as it goes: while the reply it answers is here.
    controller.reset();
    // A question still open when the controller goes is answered with dismiss, so closing it never
    // installs a release by accident.
    EXPECT_EQ(held.answers, std::vector<UpdateChoice> { UpdateChoice::dismiss });
}

TEST_F(UpdateControllerTest, aFailedVersionIsDeclinedWhenFoundAndWhenReady)
{
    // The mark must be in the settings before the release is offered, since the controller
    // compares the found version with it.
    model.updateSettings([](Settings& s) { s.updateApplyFailed = QStringLiteral("9.1"); });
    start();
    controller->beginCheck(false);
    endCycle();
    settle();
    controller->beginCheck(true);
    HeldReply found;
    backend->driver->showUpdateFound(QStringLiteral("9.1"), found.reply());
    // The failed version is refused at once, before any download, but remembered so that the menu
    // can explain it.
    EXPECT_EQ(found.answers, std::vector { UpdateChoice::dismiss });
    EXPECT_EQ(controller->failedOffered(), QStringLiteral("9.1"));
    endCycle();
    settle();
    EXPECT_FALSE(controller->showCleanTick());
    // The background request made during the first check added no alert; the only one comes from
    // the manual check.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Tovanel 9.1 was not installed"));
    const UpdateMenuRow row = UpdateMenuRow::reading(controller->state(), controller->failedOffered());
    EXPECT_EQ(row.action, UpdateMenuRow::Action::explainFailed);
    controller->choose(row);
    EXPECT_EQ(alerts.size(), 2u);

    // Accepted as another version, then found failed by the time it is ready.
    controller->beginCheck(false);
    HeldReply other;
    backend->driver->showUpdateFound(QStringLiteral("9.2"), other.reply());
    // The mark changes between the two questions, so the controller has to compare again when the
    // download is ready. Checking only at the first would stage 9.2.
    model.updateSettings([](Settings& s) { s.updateApplyFailed = QStringLiteral("9.2"); });
    HeldReply ready;
    backend->driver->showReadyToInstall(ready.reply());
    EXPECT_EQ(ready.answers, std::vector { UpdateChoice::dismiss });
    endCycle();
    settle();
    EXPECT_EQ(controller->state(), UpdateState::idle());
}

TEST_F(UpdateControllerTest, aSecondStagingDismissesTheFirstAndTheBadgeInstallsTheNewest)
{
    start();
    HeldReply first;
    stageRelease(QStringLiteral("9.1"), first);
    endCycle();
    // The six hours also cover the display time of the first cycle, and the timer then starts a
    // check although 9.1 is staged.
    clock.advanceMs(UpdateController::checkEveryMs);
    EXPECT_EQ(controller->state(), UpdateState::checking()) << "a background check runs while staged";
    HeldReply second;
    stageRelease(QStringLiteral("9.2"), second);
    // Only one reply can be held, so the older one is answered before the newer takes its place.
    EXPECT_EQ(first.answers, std::vector { UpdateChoice::dismiss });
    endCycle();
    settle();
    EXPECT_EQ(controller->state(), UpdateState::staged(QStringLiteral("9.2")));

    // A stale row for the older release does nothing.
    controller->choose({ {}, true, UpdateMenuRow::Action::install, QStringLiteral("9.1") });
    // The row names 9.1 while 9.2 is staged; the version must match, or a menu left open could
    // install a release it did not show.
    EXPECT_TRUE(second.answers.empty());
    controller->choose(UpdateMenuRow::reading(controller->state(), controller->failedOffered()));
    EXPECT_EQ(second.answers, std::vector { UpdateChoice::install });
    // The attempt is written to the settings so that the next launch can judge whether it worked.
    EXPECT_EQ(model.settings().updateApplyAttempted, QStringLiteral("9.2"));
    EXPECT_TRUE(leaving);
    EXPECT_EQ(controller->state(), UpdateState::staged(QStringLiteral("9.2")));
    controller->applyStagedUpdate();
    EXPECT_EQ(second.answers.size(), 1u) << "the held reply is answered once";
}

TEST_F(UpdateControllerTest, anInstallThatDidNotEndTheProgramLeavesStaged)
{
    start();
    HeldReply held;
    // The reply will return false, so the controller learns that the install did not happen while
    // the program is still running.
    held.carriedOut = false;
    stageRelease(QStringLiteral("9.1"), held);
    endCycle();
    settle();
    controller->applyStagedUpdate();
    EXPECT_EQ(held.answers, std::vector { UpdateChoice::install });
    EXPECT_EQ(controller->state(), UpdateState::idle());
    EXPECT_EQ(controller->failedOffered(), QStringLiteral("9.1"));
    EXPECT_EQ(model.settings().updateApplyFailed, QStringLiteral("9.1"));
    // The outcome is already known, so the attempt is cleared and the version marked as failed
    // instead. Left in place, it would be judged again at the next launch.
    EXPECT_FALSE(model.settings().updateApplyAttempted.has_value());
    EXPECT_EQ(UpdateMenuRow::reading(controller->state(), controller->failedOffered()).action,
        UpdateMenuRow::Action::explainFailed);
}

TEST_F(UpdateControllerTest, aStaleInstallRowDuringACheckSaysTheCheckRuns)
{
    start();
    // Nothing is staged, so the row is out of date. During a check the user is told that it runs;
    // the same row chosen when idle, below, adds no alert.
    controller->choose({ {}, true, UpdateMenuRow::Action::install, QStringLiteral("9.1") });
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Checking for updates"));
    endCycle();
    settle();
    controller->choose({ {}, true, UpdateMenuRow::Action::install, QStringLiteral("9.1") });
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(UpdateControllerTest, aBackendThatRefusesToStartMakesChecksDoNothing)
{
    make(goodChannel(), QStringLiteral("no network"));
    controller->start();
    // The backend that refused went with the start: a check that reached it would use it after it
    // was freed, which the sanitizer build stops at.
    backend = nullptr;
    // The channel itself is complete, so a refused start is not reported as an absence; checks
    // simply have no effect and no timer is left running.
    EXPECT_EQ(controller->absence(), std::nullopt);
    controller->beginCheck(true);
    EXPECT_FALSE(controller->checkInFlight());
    EXPECT_EQ(controller->state(), UpdateState::idle());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// An attempt counts as failed if the running version does not show that it succeeded.
struct AttemptCase {
    const char* name;
    QString attempted;
    bool failed;
};

void PrintTo(const AttemptCase& c, std::ostream* out)
{
    *out << c.name;
}

class PreviousAttemptTest : public UpdateControllerTest,
                            public ::testing::WithParamInterface<AttemptCase> { };

TEST_P(PreviousAttemptTest, judgesTheAttemptOnceAtLaunch)
{
    // Both settings name the same version, so a successful attempt must also clear the old failure
    // mark, not just leave it unset.
    model.updateSettings([](Settings& s) {
        s.updateApplyAttempted = GetParam().attempted;
        s.updateApplyFailed = GetParam().attempted;
    });
    // Without a backend no check can run and add alerts of its own. It also shows that the attempt
    // is judged even when updates are unavailable.
    start(changed([](UpdateChannel& c) { c.backendPresent = false; }));
    EXPECT_FALSE(model.settings().updateApplyAttempted.has_value());
    EXPECT_TRUE(alerts.empty()) << "the alert waits until launching has finished";
    clock.advanceMs(0);
    if (GetParam().failed) {
        EXPECT_EQ(model.settings().updateApplyFailed, GetParam().attempted);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, QStringLiteral("Update did not install"));
        EXPECT_TRUE(alerts[0].body.contains(GetParam().attempted));
        EXPECT_TRUE(alerts[0].body.contains(AppInfo::version()));
    } else {
        EXPECT_FALSE(model.settings().updateApplyFailed.has_value());
        EXPECT_TRUE(alerts.empty());
    }
}

// Running a version equal to or above the attempted one means success. With 999.0 attempted the
// running program is older, so the update failed; "nightly" cannot be compared and is taken as
// failed too.
INSTANTIATE_TEST_SUITE_P(Attempts, PreviousAttemptTest,
    ::testing::Values(AttemptCase { "newerThanRunning", QStringLiteral("999.0"), true },
        AttemptCase { "equalToRunning", AppInfo::version(), false },
        AttemptCase { "olderThanRunning", QStringLiteral("0.0.1"), false },
        AttemptCase { "undecidable", QStringLiteral("nightly"), true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateVersion, theRunningProgramCarriesADottedVersion)
{
    // Without one every earlier attempt would be undecidable and every release marked failed.
    EXPECT_TRUE(AppInfo::parts(AppInfo::version()).has_value()) << AppInfo::version().toStdString();
}

// failed is the version that could not be installed, if there is one; row is the exact text,
// enabled flag, action and version expected.
struct RowCase {
    const char* name;
    UpdateState state;
    std::optional<QString> failed;
    UpdateMenuRow row;
};

void PrintTo(const RowCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdateMenuRowTest : public ::testing::TestWithParam<RowCase> { };

TEST_P(UpdateMenuRowTest, readsTheState)
{
    EXPECT_EQ(UpdateMenuRow::reading(GetParam().state, GetParam().failed), GetParam().row);
}

// The two versions differ so that a row which took its version from the wrong source would not
// match.
const QString v = QStringLiteral("2.1");
const QString f = QStringLiteral("2.0");

// A failed version shows only when idle. The staged and checking cases carry 2.0 as failed as
// well, yet the first still offers 2.1 and the second names no version.
INSTANTIATE_TEST_SUITE_P(Rows, UpdateMenuRowTest,
    ::testing::Values(RowCase { "staged", UpdateState::staged(v), f,
                          { QStringLiteral("Update to v2.1"), true, UpdateMenuRow::Action::install, v } },
        RowCase { "checking", UpdateState::checking(), f,
            { QStringLiteral("Checking for updates…"), false, UpdateMenuRow::Action::none, {} } },
        RowCase { "downloading", UpdateState::downloading(v), std::nullopt,
            { QStringLiteral("Downloading v2.1…"), false, UpdateMenuRow::Action::none, v } },
        RowCase { "idleFailed", UpdateState::idle(), f,
            { QStringLiteral("Update could not be installed"), true, UpdateMenuRow::Action::explainFailed,
                f } },
        RowCase { "idle", UpdateState::idle(), std::nullopt,
            { QStringLiteral("Check for Updates…"), true, UpdateMenuRow::Action::check, {} } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
