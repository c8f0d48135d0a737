/*
 * Puts one ExploreView into a top-level window and controls how that window is shown and closed.
 * The constructor ties the view's callbacks to the application controller and places the window by
 * its saved frame; showWindow or bringForward then makes it visible. A close by the user ends in
 * onClose, while close() marks the window quiet first so that the same close event passes in
 * silence.
 */
#include "ui/exploring/explore_window_controller.h"

#include "app/app_controller.h"
#include "exploring/exploration.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/exploring/explore_view.h"
#include "ui/theme.h"
#include "ui/window_frames.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

// The top-level window: closing it runs onClose unless the program closes it.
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
    : window_(new Window(std::move(onClose)))
{
    // The title keeps the name the window was made with, in the language of the moment.
    const QString name = Exploration::name(exploration->level(), controller->model());
    // The lambda carries its own copy of the name, and the connection below has the window as its
    // context, so a settings change after the window is gone calls nothing.
    const auto title = [window = window_, name] {
        window->setWindowTitle(
            L10n::text(QStringLiteral("Exploring {name}"), { { QStringLiteral("name"), name } }));
    };
    title();
    QObject::connect(&controller->model(), &AppModel::settingsChanged, window_, title);
    // A closed window is only hidden: the destructor deletes it, so window() stays usable after a
    // close.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setAutoFillBackground(true);
    tint(window_, QPalette::Window, Theme::surface());
    window_->setMinimumSize(760, 480);

    QPointer<AppController> held(controller);
    ExploreView::Around around;
    around.model = &controller->model();
    around.engine = &controller->engine();
    around.mood = &controller->mood();
    around.showMainWindow = [held] {
        if (held)
            held->showMainWindow();
    };
    around.openSettings = [held] {
        if (held)
            held->openSettings();
    };
    // Stopping closes and deletes this window: not while its button is still being pressed.
    around.stopExploring = [held] {
        QTimer::singleShot(0, held, [held] {
            if (held)
                held->stopExploring();
        });
    };
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ExploreView(exploration, std::move(around), window_);
    layout->addWidget(view_);

    // A frame saved by an earlier exploring window replaces the first, centred one.
    WindowFrames::place(window_, QSize(1000, 680), frameKey);
    WindowFrames::keep(window_, frameKey);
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
    // Raising and activating have no use on a hidden window, so it is shown first.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ExploreWindowController::close()
{
    if (!window_)
        return;
    // Set before close(), which delivers the close event before it returns; closeEvent reads the
    // flag there. It is not reset, so later closes stay quiet too.
    window_->quiet = true;
    window_->close();
}

} // namespace tovanel
