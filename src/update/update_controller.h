#pragma once

#include "update/update_backend.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel {

class AppModel;
class Clock;
class UpdateUserDriver;

// Where the updater stands.
struct UpdateState {
    enum class Kind { idle, checking, downloading, staged };
    Kind kind = Kind::idle;
    // The version, for downloading and staged.
    QString version;

    static UpdateState idle() { return { Kind::idle, {} }; }
    static UpdateState checking() { return { Kind::checking, {} }; }
    static UpdateState downloading(const QString& v) { return { Kind::downloading, v }; }
    static UpdateState staged(const QString& v) { return { Kind::staged, v }; }
    bool operator==(const UpdateState&) const = default;
};

// Why this build cannot update itself.
enum class UpdateChannelAbsence {
    frameworkMissing,
    noPublicKey,
    noFeed,
    developmentBuild,
    installNotWritable
};

// The user-visible reason of an absence.
QString reasonOf(UpdateChannelAbsence absence);

// What the build and the place it runs from say about an update channel.
struct UpdateChannel {
    // Whether this build carries an update backend at all.
    bool backendPresent = false;
    QString publicKey;
    QString feed;
    // The running program's own path.
    QString programPath;
    // Whether the user can write where the program is installed.
    bool installWritable = false;

    // The first test that holds decides; none when the build has an update channel.
    static std::optional<UpdateChannelAbsence> absenceOf(const UpdateChannel& channel);
};

// One update row of the menus: its title, whether it can be chosen and what choosing it does.
struct UpdateMenuRow {
    enum class Action { install, explainFailed, check, none };
    QString title;
    bool enabled = false;
    Action action = Action::none;
    // The version, for install and explainFailed.
    QString version;

    static UpdateMenuRow reading(const UpdateState& state, const std::optional<QString>& failed);
    bool operator==(const UpdateMenuRow&) const = default;
};

// Keeps the program up to date: decides once whether there is an update channel, checks in the
// background at launch and every 6 hours, and at once when asked. A release found is downloaded
// silently and held until the user asks to install it; a version that was applied and did not
// install is never offered again.
class UpdateController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 checkEveryMs = 6LL * 60 * 60 * 1000;
    static constexpr qint64 checkShownAtLeastMs = 1500;
    static constexpr qint64 cleanTickMs = 3000;

    // What the controller needs of the program around it.
    struct Surroundings {
        // The build's update channel (see UpdateChannel).
        UpdateChannel channel;
        // Makes the backend; never called without a channel.
        std::function<std::unique_ptr<UpdateBackend>()> makeBackend;
        // Shows an alert with one OK button; by default the text goes to the log.
        std::function<void(const QString& title, const QString& body)> report;
        // Marks the coming quit as one that asks nothing.
        std::function<void()> leaveRegardless;
    };

    explicit UpdateController(AppModel* model, QObject* parent = nullptr);
    UpdateController(AppModel* model, Clock& clock, Surroundings surroundings, QObject* parent = nullptr);
    ~UpdateController() override;

    const UpdateState& state() const { return state_; }
    bool showCleanTick() const { return showCleanTick_; }
    const std::optional<UpdateChannelAbsence>& absence() const { return absence_; }
    const std::optional<QString>& failedOffered() const { return failedOffered_; }
    // Whether a check was begun and its end has not been processed yet.
    bool checkInFlight() const { return checkInFlight_; }
    // Whether this version was applied before and did not install.
    bool isFailedVersion(const QString& version) const;

    // Given before start(); the application delegate fills in what only it knows.
    void setSurroundings(Surroundings surroundings);
    // Once at launch: judges an earlier install attempt, then starts checking when there is a channel.
    void start();
    void beginCheck(bool manual);
    void choose(const UpdateMenuRow& row);
    // Installs the staged release; nothing when none is held.
    void applyStagedUpdate();

    // Reports of the user driver.
    void noteRefused(const QString& version);
    void noteNoUpdate();
    void noteError(const UpdateError& error);
    void noteDownloadBegan(const QString& version);
    void stage(const QString& version, UpdateReply apply);

signals:
    void stateChanged();
    void cleanTickChanged();

private:
    void evaluatePreviousApplyAttempt();
    void finishCheck(bool clean);
    void flashCleanTick();
    void reportRefusal(const QString& version);
    void report(const QString& title, const QString& body);
    void setState(const UpdateState& state);
    void setCleanTick(bool shown);
    void armTimer();
    void later(qint64 delayMs, std::function<void()> fn);

    AppModel* model_ = nullptr;
    Clock* clock_ = nullptr;
    Surroundings surroundings_;
    UpdateState state_;
    bool showCleanTick_ = false;
    std::optional<UpdateChannelAbsence> absence_;
    std::optional<QString> failedOffered_;
    std::unique_ptr<UpdateBackend> updater_;
    std::unique_ptr<UpdateUserDriver> driver_;
    bool timerArmed_ = false;
    UpdateReply applyStaged_;
    std::optional<QString> stagedVersion_;
    std::optional<qint64> checkStartedAt_;
    bool checkInFlight_ = false;
    // A background check came due while another ran.
    bool checkDue_ = false;
    bool isManualCheck_ = false;
    std::optional<std::pair<QString, QString>> pendingOutcome_;
    std::optional<QString> refusedVersion_;
    // Set when the controller goes, so delayed steps that outlive it do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel
