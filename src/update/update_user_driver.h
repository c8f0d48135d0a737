#pragma once

#include "update/update_backend.h"

#include <QString>

#include <functional>

namespace tovanel {

class UpdateController;

// The update backend's questions and reports, answered without any window: every release that
// did not fail before is accepted and prepared silently, and the question whether to install is
// handed to the controller, which holds it until the user presses the update badge.
class UpdateUserDriver {
public:
    explicit UpdateUserDriver(UpdateController* controller);

    // A newer release was found; the reply says whether to download and prepare it.
    void showUpdateFound(const QString& version, const UpdateReply& reply);
    // The cycle found nothing newer.
    void showUpdateNotFound(const std::function<void()>& acknowledge);
    // The cycle failed.
    void showUpdaterError(const UpdateError& error, const std::function<void()>& acknowledge);
    // Downloading the accepted release began.
    void showDownloadInitiated();
    // The accepted release is downloaded, checked and unpacked; the reply installs it.
    void showReadyToInstall(UpdateReply reply);

    const QString& stagedVersionName() const { return stagedVersionName_; }

private:
    UpdateController* controller_ = nullptr;
    QString stagedVersionName_;
};

} // namespace tovanel
