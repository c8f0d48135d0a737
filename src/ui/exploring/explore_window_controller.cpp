#include "ui/exploring/explore_window_controller.h"

#include "app/app_controller.h"
#include "exploring/exploration.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/exploring/explore_view.h"
#include "ui/theme.h"
#include "ui/window_frames.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

// The top-level window. Its frame is saved a moment after each move or resize, and when it closes.
class ExploreWindowController::Window : public QWidget {
public:
    explicit Window(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window)
        , onClose_(std::move(onClose))
    {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(300);
        QObject::connect(&saveTimer_, &QTimer::timeout, [this] { WindowFrames::save(this, frameKey); });
    }

    // Moves made while the window is being placed are not the user's.
    bool placing = true;
    // Closed by the program, not the user: onClose is not run.
    bool quiet = false;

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
        if (isVisible())
            WindowFrames::save(this, frameKey);
        saveTimer_.stop();
        QWidget::closeEvent(event);
        if (!quiet && onClose_)
            onClose_();
    }

private:
    void frameChanged()
    {
        if (!placing && isVisible())
            saveTimer_.start();
    }

    std::function<void()> onClose_;
    QTimer saveTimer_;
};

ExploreWindowController::ExploreWindowController(
    AppController* controller, Exploration* exploration, std::function<void()> onClose)
    : window_(new Window(std::move(onClose)))
{
    // The title keeps the name the window was made with.
    window_->setWindowTitle(L10n::text(QStringLiteral("Exploring {name}"),
        { { QStringLiteral("name"), Exploration::name(exploration->level(), controller->model()) } }));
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

    const QSize first(1000, 680);
    window_->resize(first);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), first);
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // A frame saved by an earlier exploring window replaces the centred one.
    WindowFrames::restore(window_, frameKey);
    window_->placing = false;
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
