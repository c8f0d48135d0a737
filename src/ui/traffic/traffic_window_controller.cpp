/*
 * Owns the top-level window around a TrafficView and gives it its title, least size and kept
 * frame. The constructor builds it without calling show(); showWindow() does that, and can be
 * called again and again for the same window.
 */
#include "ui/traffic/traffic_window_controller.h"

#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"
#include "ui/traffic/traffic_view.h"
#include "ui/window_frames.h"

#include <QVBoxLayout>

namespace tovanel {

// The top-level window; closing only hides it.
class TrafficWindowController::Window : public QWidget {
public:
    Window()
        : QWidget(nullptr, Qt::Window)
    {
    }
};

TrafficWindowController::TrafficWindowController(TrafficLog* traffic)
    : window_(new Window)
{
    window_->setWindowTitle(L10n::text(QStringLiteral("Traffic - Tovanel")));
    // Were the window deleted on closing, view_ would be left dangling.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setAutoFillBackground(true);
    tint(window_, QPalette::Window, Theme::chrome());
    window_->setMinimumSize(700, 480);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TrafficView(traffic, window_);
    layout->addWidget(view_);

    // A frame saved in an earlier run replaces the first, centred one.
    WindowFrames::place(window_, QSize(1016, 739), frameKey);
    WindowFrames::keep(window_, frameKey);
}

TrafficWindowController::~TrafficWindowController()
{
    // The window has no parent to delete it; the view, as its child, goes with it.
    delete window_;
}

QWidget* TrafficWindowController::window() const
{
    return window_;
}

void TrafficWindowController::showWindow()
{
    // A window already open may be behind others, where show() changes nothing.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace tovanel
