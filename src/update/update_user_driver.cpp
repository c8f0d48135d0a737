/*
 * Answers the update backend's calls without asking the user, passes what happened on to the
 * controller, and keeps the name accepted in showUpdateFound for the download and ready calls,
 * which carry no version of their own.
 */
#include "update/update_user_driver.h"

#include "model/app_model.h"
#include "update/update_controller.h"

namespace tovanel {

UpdateUserDriver::UpdateUserDriver(UpdateController* controller)
    : controller_(controller)
{
}

void UpdateUserDriver::showUpdateFound(const QString& version, const UpdateReply& reply)
{
    // The refusal returns before the name is stored, so stagedVersionName_ stays at the last
    // accepted version.
    if (controller_->isFailedVersion(version)) {
        controller_->noteRefused(version);
        reply(UpdateChoice::dismiss);
        return;
    }
    stagedVersionName_ = version;
    reply(UpdateChoice::install);
}

void UpdateUserDriver::showUpdateNotFound(const std::function<void()>& acknowledge)
{
    controller_->noteNoUpdate();
    acknowledge();
}

void UpdateUserDriver::showUpdaterError(const UpdateError& error, const std::function<void()>& acknowledge)
{
    // An error that only means there is no update is acknowledged but not noted.
    if (!error.meansNoUpdate())
        controller_->noteError(error);
    acknowledge();
}

void UpdateUserDriver::showDownloadInitiated()
{
    controller_->noteDownloadBegan(stagedVersionName_);
}

void UpdateUserDriver::showReadyToInstall(UpdateReply reply)
{
    controller_->stage(stagedVersionName_, std::move(reply));
}

} // namespace tovanel
