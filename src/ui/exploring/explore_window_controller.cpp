#include "ui/exploring/explore_window_controller.h"

#include <QCloseEvent>

namespace tovanel {

class ExploreWindowController::Window : public QWidget {
public:
    explicit Window(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window)
        , onClose_(std::move(onClose))
    {
    }
    bool quiet = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (!quiet && onClose_)
            onClose_();
    }

private:
    std::function<void()> onClose_;
};

ExploreWindowController::ExploreWindowController(
    AppController* controller, Exploration* exploration, std::function<void()> onClose)
    : controller_(controller)
    , exploration_(exploration)
    , window_(new Window(std::move(onClose)))
{
    window_->resize(640, 720);
}

ExploreWindowController::~ExploreWindowController()
{
    delete window_;
}

QWidget* ExploreWindowController::window() const
{
    return window_.data();
}

void ExploreWindowController::showWindow()
{
    window_->show();
}

void ExploreWindowController::bringForward()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ExploreWindowController::close()
{
    if (!window_)
        return;
    window_->quiet = true;
    window_->close();
}

} // namespace tovanel
