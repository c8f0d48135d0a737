#include "ui/traffic/traffic_window_controller.h"

#include "ui/controls/tint.h"
#include "ui/theme.h"
#include "ui/traffic/traffic_view.h"
#include "ui/window_frames.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

// The top-level window. Its frame is saved a moment after each move or resize, and when it closes.
class TrafficWindowController::Window : public QWidget {
public:
    Window()
        : QWidget(nullptr, Qt::Window)
    {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(300);
        QObject::connect(&saveTimer_, &QTimer::timeout, [this] { WindowFrames::save(this, frameKey); });
    }

    // Moves made while the window is being placed are not the user's.
    bool placing = true;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        frameChanged();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        frameChanged();
    }
    void closeEvent(QCloseEvent* event) override
    {
        WindowFrames::save(this, frameKey);
        event->accept();
    }

private:
    void frameChanged()
    {
        if (!placing && isVisible())
            saveTimer_.start();
    }

    QTimer saveTimer_;
};

TrafficWindowController::TrafficWindowController(TrafficLog* traffic)
    : window_(new Window)
{
    window_->setWindowTitle(QStringLiteral("Traffic - Tovanel"));
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setAutoFillBackground(true);
    tint(window_, QPalette::Window, Theme::chrome());
    window_->setMinimumSize(700, 480);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TrafficView(traffic, window_);
    layout->addWidget(view_);

    const QSize first(1016, 739);
    window_->resize(first);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), first);
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // A frame saved in an earlier run replaces the centred one.
    WindowFrames::restore(window_, frameKey);
    window_->placing = false;
}

TrafficWindowController::~TrafficWindowController()
{
    delete window_;
}

QWidget* TrafficWindowController::window() const
{
    return window_;
}

void TrafficWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace tovanel
