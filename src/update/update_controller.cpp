/*
 * Runs update checks and holds a prepared release until the user installs it. start settles
 * whether there is a channel, then creates the driver and backend; beginCheck opens a cycle, the
 * note functions and stage record what happens in it, and finishCheck closes it and shows the
 * result. noteNoUpdate and noteError have to arrive before finishCheck, which clears the manual
 * mark they test. The attempted and failed versions live in the model's settings and carry an
 * install's result over to the next launch.
 */
#include "update/update_controller.h"

#include "base/app_info.h"
#include "base/clock.h"
#include "model/app_model.h"
#include "store/store.h"
#include "text/l10n.h"
#include "update/update_user_driver.h"

#include <QUrl>

namespace tovanel {

namespace {

QString withVersion(const L10n::Key& key, const QString& version)
{
    return L10n::text(key, { { QStringLiteral("version"), version } });
}

} // namespace

QString reasonOf(UpdateChannelAbsence absence)
{
    switch (absence) {
    case UpdateChannelAbsence::frameworkMissing:
        return L10n::text(QStringLiteral("This build has no updater."));
    case UpdateChannelAbsence::noPublicKey:
        return L10n::text(QStringLiteral("This build cannot verify updates."));
    case UpdateChannelAbsence::noFeed:
        return L10n::text(QStringLiteral("This build has no update channel."));
    case UpdateChannelAbsence::developmentBuild:
        return L10n::text(QStringLiteral("A development build does not update itself."));
    case UpdateChannelAbsence::installNotWritable:
        return L10n::text(QStringLiteral("Tovanel cannot write where it is installed."));
    }
    return {};
}

// The order decides which reason the user sees: a development build that also lacks a key reports
// noPublicKey, not developmentBuild.
std::optional<UpdateChannelAbsence> UpdateChannel::absenceOf(const UpdateChannel& channel)
{
    if (!channel.backendPresent)
        return UpdateChannelAbsence::frameworkMissing;
    if (channel.publicKey.trimmed().isEmpty())
        return UpdateChannelAbsence::noPublicKey;
    // The scheme is compared as written: anything but exactly "https" is no feed.
    const QUrl feed(channel.feed, QUrl::StrictMode);
    if (channel.feed.isEmpty() || !feed.isValid() || feed.host().isEmpty()
        || !channel.feed.startsWith(QLatin1String("https:")))
        return UpdateChannelAbsence::noFeed;
    for (const char* part : { "/DerivedData/", "/Build/Products/", "/build/" }) {
        if (channel.programPath.contains(QLatin1String(part)))
            return UpdateChannelAbsence::developmentBuild;
    }
    // Updating must never ask for a password: a place the user cannot write has no channel.
    if (!channel.installWritable)
        return UpdateChannelAbsence::installNotWritable;
    return std::nullopt;
}

// A failed version shows only while idle; staged, downloading and checking come first. The row
// keeps the version it was built from so that choose can tell whether it is still current.
UpdateMenuRow UpdateMenuRow::reading(const UpdateState& state, const std::optional<QString>& failed)
{
    switch (state.kind) {
    case UpdateState::Kind::staged:
        return { withVersion(u"Update to v{version}", state.version), true, Action::install, state.version };
    case UpdateState::Kind::downloading:
        return { withVersion(u"Downloading v{version}…", state.version), false, Action::none, state.version };
    case UpdateState::Kind::checking:
        return { L10n::text(QStringLiteral("Checking for updates…")), false, Action::none, {} };
    case UpdateState::Kind::idle:
        break;
    }
    if (failed)
        return { L10n::text(QStringLiteral("Update could not be installed")), true, Action::explainFailed,
            *failed };
    return { L10n::text(QStringLiteral("Check for Updates…")), true, Action::check, {} };
}

// Default surroundings have no backend, so start ends with frameworkMissing unless setSurroundings
// was called first.
UpdateController::UpdateController(AppModel* model, QObject* parent)
    : UpdateController(model, Clock::system(), {}, parent)
{
}

UpdateController::UpdateController(AppModel* model, Clock& clock, Surroundings surroundings, QObject* parent)
    : QObject(parent)
    , model_(model)
    , clock_(&clock)
    , surroundings_(std::move(surroundings))
{
}

// alive_ is cleared first so that a cycle end or delayed step set off by the dismissal or by the
// backend's destruction does nothing on a half-destroyed controller.
UpdateController::~UpdateController()
{
    *alive_ = false;
    // A held question is answered before the backend goes, so it never waits on a dead reply.
    if (applyStaged_)
        std::exchange(applyStaged_, {})(UpdateChoice::dismiss);
    // Members are destroyed in reverse order, which would take driver_ before updater_; the
    // backend was given a raw pointer to the driver, so it goes first.
    updater_.reset();
}

void UpdateController::setSurroundings(Surroundings surroundings)
{
    surroundings_ = std::move(surroundings);
}

// The flag is held weakly: during destruction it reads false, afterwards it can no longer be
// locked, and either way fn is skipped. A negative delay counts as 0.
void UpdateController::later(qint64 delayMs, std::function<void()> fn)
{
    std::weak_ptr<bool> alive = alive_;
    clock_->callAt(clock_->monotonicMs() + std::max<qint64>(0, delayMs), [alive, fn = std::move(fn)] {
        const auto still = alive.lock();
        if (still && *still)
            fn();
    });
}

void UpdateController::setState(const UpdateState& state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

void UpdateController::setCleanTick(bool shown)
{
    if (showCleanTick_ == shown)
        return;
    showCleanTick_ = shown;
    emit cleanTickChanged();
}

void UpdateController::report(const QString& title, const QString& body)
{
    if (surroundings_.report)
        surroundings_.report(title, body);
    else
        qInfo("Tovanel: %s — %s", qUtf8Printable(title), qUtf8Printable(body));
}

bool UpdateController::isFailedVersion(const QString& version) const
{
    return model_ && model_->settings().updateApplyFailed == version;
}

void UpdateController::start()
{
    // This comes before the channel test, so an earlier install is judged even in a build that now
    // has no channel.
    evaluatePreviousApplyAttempt();
    absence_ = UpdateChannel::absenceOf(surroundings_.channel);
    if (!absence_ && !surroundings_.makeBackend)
        absence_ = UpdateChannelAbsence::frameworkMissing;
    if (absence_) {
        qInfo("Tovanel: no update channel — %s", qUtf8Printable(reasonOf(*absence_)));
        return;
    }
    driver_ = std::make_unique<UpdateUserDriver>(this);
    // updater_ is assigned only once the backend's start succeeds; after a refusal it stays null
    // and beginCheck returns at its test for it.
    std::unique_ptr<UpdateBackend> updater = surroundings_.makeBackend();
    std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> refused
        = updater->start(driver_.get(), [this, alive](const std::optional<UpdateError>& error) {
              const auto still = alive.lock();
              // Ending without an error and ending with nothing found both count as clean.
              if (still && *still)
                  finishCheck(!error || error->meansNoUpdate());
          });
    if (refused) {
        qWarning("Tovanel: the update framework refused to start — %s", qUtf8Printable(*refused));
        driver_.reset();
        return;
    }
    updater_ = std::move(updater);
    beginCheck(false);
    armTimer();
}

// Each firing schedules the next, whatever the check did, so one call from start keeps it going
// and a second call would add a parallel series.
void UpdateController::armTimer()
{
    later(checkEveryMs, [this] {
        beginCheck(false);
        armTimer();
    });
}

// With an absence or a cycle under way, a manual call is answered with a report and a background
// one returns without a word to the user. A background check does run while a release is staged:
// the state turns to checking, and finishCheck brings the staged one back.
void UpdateController::beginCheck(bool manual)
{
    if (absence_) {
        if (manual)
            report(L10n::text(QStringLiteral("No updates")), reasonOf(*absence_));
        return;
    }
    if (!updater_)
        return;
    if (manual) {
        if (state_.kind == UpdateState::Kind::downloading) {
            report(L10n::text(QStringLiteral("Downloading update")),
                withVersion(
                    u"Tovanel {version} is downloading. The update badge appears in the title bar when it "
                    u"is ready to install.",
                    state_.version));
            return;
        }
        if (checkInFlight_) {
            report(L10n::text(QStringLiteral("Checking for updates")),
                L10n::text(QStringLiteral("A check for updates is already running.")));
            return;
        }
        if (state_.kind == UpdateState::Kind::staged) {
            report(L10n::text(QStringLiteral("Update ready")),
                withVersion(u"Tovanel {version} is downloaded. Press the update badge in the title bar to "
                            u"install it.",
                    state_.version));
            return;
        }
    } else if (checkInFlight_) {
        // A download holds the cycle for as long as it takes: the check that came due meanwhile
        // runs once it ends, not six hours later.
        if (state_.kind == UpdateState::Kind::downloading)
            checkDue_ = true;
        return;
    }
    // Everything is set before the backend is called, so a callback made from inside
    // checkForUpdates finds the new cycle's state; noteDownloadBegan, for one, acts only while
    // checking.
    checkInFlight_ = true;
    isManualCheck_ = manual;
    setCleanTick(false);
    refusedVersion_.reset();
    checkStartedAt_ = clock_->monotonicMs();
    setState(UpdateState::checking());
    updater_->checkForUpdates(manual);
}

// Works in two steps: what the cycle found is read and reset at once, while the visible result
// waits until checking has shown for checkShownAtLeastMs.
void UpdateController::finishCheck(bool clean)
{
    const bool tickDue = clean && !refusedVersion_ && !stagedVersion_;
    // A check that failed learned nothing about the version, so the failed note stays then.
    if (clean && !refusedVersion_)
        failedOffered_.reset();
    const std::optional<QString> toExplain = isManualCheck_ ? refusedVersion_ : std::nullopt;
    refusedVersion_.reset();
    isManualCheck_ = false;
    // After 400 ms the wait is 1100 ms; after 5000 ms it comes out as -3500, which later turns
    // into 0. Without a start time the wait is 0.
    const qint64 since = checkStartedAt_ ? clock_->monotonicMs() - *checkStartedAt_ : checkShownAtLeastMs;
    later(checkShownAtLeastMs - since, [this, tickDue, toExplain] {
        checkStartedAt_.reset();
        checkInFlight_ = false;
        // stagedVersion_ is read now and not captured, since an install may have used it up during
        // the wait.
        setState(stagedVersion_ ? UpdateState::staged(*stagedVersion_) : UpdateState::idle());
        if (tickDue)
            flashCleanTick();
        if (pendingOutcome_) {
            const auto [title, body] = *std::exchange(pendingOutcome_, std::nullopt);
            report(title, body);
        }
        if (toExplain)
            reportRefusal(*toExplain);
        // This comes last: with checkInFlight_ still set, beginCheck would turn the overdue check
        // away.
        if (std::exchange(checkDue_, false))
            beginCheck(false);
    });
}

void UpdateController::flashCleanTick()
{
    setCleanTick(true);
    later(cleanTickMs, [this] { setCleanTick(false); });
}

// The first outcome of a manual cycle wins; it is shown by finishCheck's delayed step, not here.
void UpdateController::noteNoUpdate()
{
    if (!isManualCheck_ || pendingOutcome_)
        return;
    pendingOutcome_ = std::pair { L10n::text(QStringLiteral("No updates")),
        withVersion(u"Tovanel {version} is the latest version.", AppInfo::version()) };
}

void UpdateController::noteError(const UpdateError& error)
{
    if (!isManualCheck_ || pendingOutcome_)
        return;
    pendingOutcome_
        = std::pair { L10n::text(QStringLiteral("Could not check for updates")), error.description };
}

void UpdateController::noteRefused(const QString& version)
{
    qInfo(
        "Tovanel: %s was applied before and did not install; not offering it again", qUtf8Printable(version));
    refusedVersion_ = version;
    failedOffered_ = version;
}

void UpdateController::noteDownloadBegan(const QString& version)
{
    // A late call is ignored, so it cannot turn a staged or idle state back into downloading.
    if (state_.kind == UpdateState::Kind::checking)
        setState(UpdateState::downloading(version));
}

// Keeps the reply uncalled until install or dismissal. A version that failed before is dismissed
// at once and leaves a release already held untouched.
void UpdateController::stage(const QString& version, UpdateReply apply)
{
    if (isFailedVersion(version)) {
        noteRefused(version);
        apply(UpdateChoice::dismiss);
        return;
    }
    if (applyStaged_)
        std::exchange(applyStaged_, {})(UpdateChoice::dismiss);
    applyStaged_ = std::move(apply);
    stagedVersion_ = version;
    failedOffered_.reset();
    // Cleared here so that a manual check is answered with "Update ready" and not with "already
    // running".
    checkInFlight_ = false;
    setState(UpdateState::staged(version));
}

void UpdateController::applyStagedUpdate()
{
    if (!applyStaged_ || !stagedVersion_)
        return;
    const QString version = *stagedVersion_;
    if (model_) {
        // Written and flushed before installing because a successful install ends the program; the
        // next launch compares this version with the one running.
        model_->updateSettings([&](Settings& settings) { settings.updateApplyAttempted = version; });
        if (model_->store())
            model_->store()->flush();
    }
    // The held reply is taken out first, so neither the destructor nor a second call can answer it
    // again while the program quits.
    UpdateReply apply = std::exchange(applyStaged_, {});
    stagedVersion_.reset();
    if (surroundings_.leaveRegardless)
        surroundings_.leaveRegardless();
    if (apply(UpdateChoice::install))
        return;
    // The install did not end the program: the badge must not keep offering a step that does
    // nothing, and the version counts as one that did not install.
    qWarning("Tovanel: %s could not be installed", qUtf8Printable(version));
    if (model_) {
        model_->updateSettings([&](Settings& settings) {
            // The failure is known now, so the attempt is cleared and the next launch does not
            // judge and report it a second time.
            settings.updateApplyAttempted.reset();
            settings.updateApplyFailed = version;
        });
    }
    failedOffered_ = version;
    setState(UpdateState::idle());
}

void UpdateController::choose(const UpdateMenuRow& row)
{
    switch (row.action) {
    case UpdateMenuRow::Action::install:
        // The row may be older than the state: if it says 1.4 and a background check has begun
        // since, nothing is installed and the user hears that a check is running.
        if (state_ == UpdateState::staged(row.version))
            applyStagedUpdate();
        else if (checkInFlight_)
            report(L10n::text(QStringLiteral("Checking for updates")),
                L10n::text(QStringLiteral("A check for updates is already running.")));
        return;
    case UpdateMenuRow::Action::explainFailed:
        reportRefusal(row.version);
        return;
    case UpdateMenuRow::Action::check:
        beginCheck(true);
        return;
    case UpdateMenuRow::Action::none:
        return;
    }
}

void UpdateController::reportRefusal(const QString& version)
{
    report(withVersion(u"Tovanel {version} was not installed", version),
        L10n::text(
            QStringLiteral("The last attempt to install it did not complete. You are running {running}. The "
                           "next release will be offered."),
            { { QStringLiteral("running"), AppInfo::version() } }));
}

void UpdateController::evaluatePreviousApplyAttempt()
{
    if (!model_)
        return;
    const std::optional<QString> attempted = model_->settings().updateApplyAttempted;
    if (!attempted)
        return;
    // With 1.5.0 attempted, running 1.4.0 is a failure and running 1.5.0 a success. A comparison
    // that gives no answer counts as a failure.
    const bool failed = AppInfo::isNewer(*attempted, AppInfo::version()).value_or(true);
    model_->updateSettings([&](Settings& settings) {
        // Cleared in both cases so that one attempt is judged once; success also lifts an older
        // failure mark, but only for the same version.
        settings.updateApplyAttempted.reset();
        if (failed)
            settings.updateApplyFailed = *attempted;
        else if (settings.updateApplyFailed == *attempted)
            settings.updateApplyFailed.reset();
    });
    if (!failed)
        return;
    later(0, [this, version = *attempted] {
        report(L10n::text(QStringLiteral("Update did not install")),
            L10n::text(QStringLiteral(
                           "Tovanel {version} was downloaded and applied, but this is still version "
                           "{running}. That version will not be offered again; the next release will be."),
                { { QStringLiteral("version"), version },
                    { QStringLiteral("running"), AppInfo::version() } }));
    });
}

} // namespace tovanel
