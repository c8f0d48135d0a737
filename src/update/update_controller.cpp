#include "update/update_controller.h"

#include "base/app_info.h"
#include "model/app_model.h"
#include "text/l10n.h"

namespace tovanel {

UpdateMenuRow UpdateMenuRow::reading(const UpdateState& state, const std::optional<QString>& failed)
{
    switch (state.kind) {
    case UpdateState::Kind::staged:
        return { L10n::text(QStringLiteral("Update to v{version}"),
                     { { QStringLiteral("version"), state.version } }),
            true, Action::install, state.version };
    case UpdateState::Kind::downloading:
        return { L10n::text(QStringLiteral("Downloading v{version}…"),
                     { { QStringLiteral("version"), state.version } }),
            false, Action::none, state.version };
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

UpdateController::UpdateController(AppModel* model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
}

void UpdateController::start()
{
    if (!model_)
        return;
    const std::optional<QString> attempted = model_->settings().updateApplyAttempted;
    if (!attempted)
        return;
    const std::optional<bool> newer = AppInfo::isNewer(*attempted, AppInfo::version());
    const bool failed = newer.value_or(true);
    model_->updateSettings([&](Settings& settings) {
        settings.updateApplyAttempted.reset();
        if (failed)
            settings.updateApplyFailed = *attempted;
    });
    if (failed)
        failedOffered_ = *attempted;
}

void UpdateController::choose(const UpdateMenuRow&) { }

} // namespace tovanel
