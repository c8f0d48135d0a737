#include "ui/traffic/traffic_window_controller.h"

#include "text/l10n.h"

namespace tovanel {

TrafficWindowController::TrafficWindowController(TrafficLog* traffic)
    : traffic_(traffic)
    , window_(new QWidget(nullptr, Qt::Window))
{
    window_->setWindowTitle(L10n::text(QStringLiteral("Traffic")));
    window_->resize(720, 480);
}

TrafficWindowController::~TrafficWindowController()
{
    delete window_;
}

void TrafficWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace tovanel
