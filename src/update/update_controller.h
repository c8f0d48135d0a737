#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tovanel {

class AppModel;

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

// Checks for, downloads and installs updates. The update channel is not built yet: this one
// judges the attempt that an earlier run left behind and otherwise stays idle.
class UpdateController : public QObject {
    Q_OBJECT

public:
    explicit UpdateController(AppModel* model, QObject* parent = nullptr);

    const UpdateState& state() const { return state_; }
    const std::optional<QString>& failedOffered() const { return failedOffered_; }

    // At launch: clears the recorded install attempt, saving "settings", and keeps the version as
    // failed when it is still newer than the running one (or cannot be compared).
    void start();
    void choose(const UpdateMenuRow& row);

signals:
    void stateChanged();

private:
    AppModel* model_ = nullptr;
    UpdateState state_;
    std::optional<QString> failedOffered_;
};

} // namespace tovanel
