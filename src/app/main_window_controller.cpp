#include "app/main_window_controller.h"

#include "app/app_controller.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/frame_edges.h"
#include "ui/main/main_view.h"
#include "ui/main/mark.h"
#include "ui/main/projects_list.h"
#include "ui/main/title_bar_trailing.h"
#include "ui/main/title_view.h"
#include "ui/window_drag.h"
#include "ui/window_frames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

// The background of the whole window: grey 32 of 255.
const QColor background(32, 32, 32);
// How close to the window's edge a press starts a resize.
constexpr int edgeGrip = 6;

} // namespace

// The top-level window. Without the window manager's frame, presses at its edges ask the window
// manager to resize it, so resizing feels as it does with a frame.
class MainWindowController::Window : public QWidget {
public:
    explicit Window(MainWindowController* owner)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , owner_(owner)
    {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(300);
        QObject::connect(&saveTimer_, &QTimer::timeout, [this] { owner_->saveFrame(); });
        qApp->installEventFilter(this);
    }
    ~Window() override { qApp->removeEventFilter(this); }

    bool restoring = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove
                && type != QEvent::MouseButtonRelease)
            || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (type == QEvent::MouseMove)
            return resize_.moved(global, mouse->buttons());
        if (type == QEvent::MouseButtonRelease)
            return mouse->button() == Qt::LeftButton && resize_.released();
        if (mouse->button() != Qt::LeftButton || isMaximized())
            return false;
        const Qt::Edges edges = edgesAt(mapFromGlobal(global), size(), edgeGrip);
        if (!edges)
            return false;
        resize_.press(this, global, edges);
        return true;
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        owner_->keepContentFitted();
        frameChanged();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        frameChanged();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The window manager's close (its menu, its key) without a tray would leave the program
        // watching and acting with no window and no icon: it goes to the task list instead. A
        // close the program asks for itself, as when it quits, is never refused.
        if (event->spontaneous() && !owner_->trayPresent()) {
            event->ignore();
            QTimer::singleShot(0, this, [owner = owner_] { owner->putAway(); });
            return;
        }
        // Closing only hides: the window and what it shows stay for the next show.
        owner_->saveFrame();
        event->accept();
    }

private:
    void frameChanged()
    {
        if (!restoring)
            saveTimer_.start();
    }

    MainWindowController* owner_;
    QTimer saveTimer_;
    WindowDrag resize_;
};

// The row at the top of the window in place of the window manager's title bar: dragging it
// moves the window, a click alone moves nothing, a double click maximises or restores it.
class MainWindowController::TitleRow : public QWidget {
public:
    TitleRow(AppController* controller, QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(titleRowHeight);
        layout_ = new QHBoxLayout(this);
        layout_->setContentsMargins(16, 0, 8, 0);
        layout_->setSpacing(12);
        auto* mark = new TitleView(&controller->mood(), this);
        // The row is the window's own background: the mark's frames paint only its square.
        mark->setBackground(background);
        layout_->addWidget(mark, 0, Qt::AlignVCenter);
        layout_->addStretch(1);
        layout_->addWidget(new TitleBarTrailing(controller, this), 0, Qt::AlignVCenter);
    }

    void setMenuBar(QMenuBar* bar)
    {
        // After the title view, before the stretch.
        layout_->insertWidget(1, bar, 0, Qt::AlignVCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle()
            && !edgesAt(
                window()->mapFromGlobal(event->globalPosition().toPoint()), window()->size(), edgeGrip)) {
            move_.press(window(), event->globalPosition().toPoint());
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (move_.moved(event->globalPosition().toPoint(), event->buttons()))
            event->accept();
        else
            QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && move_.released())
            event->accept();
        else
            QWidget::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (window()->isMaximized())
            window()->showNormal();
        else
            window()->showMaximized();
    }

private:
    QHBoxLayout* layout_ = nullptr;
    WindowDrag move_;
};

MainWindowController::MainWindowController(AppController* controller, QObject* parent)
    : QObject(parent)
    , controller_(controller)
{
    trayPresent = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    tell = Alerts::tellModally;
    window_ = new Window(this);
    // The small and floating windows find the main window by this name to place themselves.
    window_->setObjectName(frameKey);
    // The title is for the window manager's lists and the task bar; the window draws its own.
    window_->setWindowTitle(QStringLiteral("Tovanel"));
    // The still mark, set once. A window's icon is a property the window manager and every task
    // list read again in full at each change, and a breathing mark changed it three times a
    // second: half a percent of a core among the three processes while nothing else happened.
    // The tray item and the marks in the windows show the animation.
    window_->setWindowIcon(Mark::icon(Mark::full()));
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    tint(window_, QPalette::Window, background);
    window_->setAutoFillBackground(true);
    window_->setMinimumSize(820, minimumHeight);

    content_ = new QWidget(window_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleRow_ = new TitleRow(controller, content_);
    column->addWidget(titleRow_);
    mainView_ = new MainView(controller, content_);
    column->addWidget(mainView_, 1);

    window_->resize(firstWidth, firstHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), QSize(firstWidth, firstHeight));
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // A frame saved by an earlier run replaces the centred one.
    WindowFrames::restore(window_, frameKey);
    window_->restoring = false;
    keepContentFitted();
}

MainWindowController::~MainWindowController()
{
    delete window_;
}

QWidget* MainWindowController::window() const
{
    return window_;
}

void MainWindowController::showWindow()
{
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
    keepContentFitted();
}

void MainWindowController::hideWindow()
{
    window_->hide();
}

void MainWindowController::closeWindow()
{
    if (trayPresent())
        window_->close();
    else
        putAway();
}

void MainWindowController::putAway()
{
    saveFrame();
    if (WindowFrames::firstTime(QStringLiteral("closeWithoutTray")) && tell)
        tell({ L10n::text(QStringLiteral("Tovanel keeps running")),
            // A plain desktop may have no task list either: the way back is the one every desktop
            // has, starting the program again, which hands over to this one.
            L10n::text(QStringLiteral("This desktop has no tray, so closing the window only puts it out of "
                                      "sight: Tovanel goes on watching and acting. Start Tovanel again to "
                                      "bring the window back; to stop Tovanel, bring it back and choose "
                                      "Quit Tovanel (Ctrl+Q).")),
            {}, Notice::Level::information });
    window_->showMinimized();
}

int MainWindowController::minimumWidth(bool columnOpen, double buttons)
{
    const int base = columnOpen ? 1100 : 820;
    const int needed = static_cast<int>(std::ceil(buttons + 347 + (columnOpen ? 241 : 0)));
    return std::max(base, needed);
}

QRect MainWindowController::widened(const QRect& frame, int width, const std::optional<QRect>& visible)
{
    QRect result(frame.topLeft(), QSize(width, frame.height()));
    if (visible && result.x() + width > visible->x() + visible->width())
        result.moveLeft(std::max(visible->x() + visible->width() - width, visible->x()));
    return result;
}

MainWindowController::Fitted MainWindowController::refit(
    const QRect& frame, int width, const std::optional<QRect>& visible, const std::optional<Widening>& given)
{
    if (frame.width() < width) {
        const QRect after = widened(frame, width, visible);
        // A second widening on top of the first still gives back to the width before both.
        const QRect before = given && given->after == frame ? given->before : frame;
        return { after, Widening { before, after } };
    }
    if (!given || frame.size() != given->after.size())
        return { frame, std::nullopt };
    if (width >= frame.width())
        return { frame, frame == given->after ? given : std::nullopt };
    // Back where it was when it has not been moved since, else where it stands now.
    const QRect from = frame == given->after ? given->before : QRect(frame.topLeft(), given->before.size());
    const QRect back = widened(
        QRect(from.topLeft(), QSize(from.width(), frame.height())), std::max(from.width(), width), visible);
    return { back, std::nullopt };
}

void MainWindowController::fit(bool columnOpen, double buttons)
{
    if (!window_)
        return;
    // The projects list widens where a language's words run longer than English, and the face
    // beside it has that much less room for its buttons.
    const ProjectsList* list = mainView_ ? mainView_->projectsList() : nullptr;
    const int wider = list ? std::max(0, list->minimumWidth() - ProjectsList::width) : 0;
    const int width = minimumWidth(columnOpen, buttons + wider);
    const QRect frame = window_->geometry();
    std::optional<QRect> visible;
    if (QScreen* screen = window_->screen())
        visible = screen->availableGeometry();
    const Fitted fitted = window_->isMaximized() || window_->isFullScreen()
        ? Fitted { frame, std::nullopt }
        : refit(frame, width, visible, widening_);
    widening_ = fitted.widening;
    // A minimum above the window's width would resize it in place, past the screen's edge: the
    // frame changes first when it grows, the minimum first when it shrinks.
    if (fitted.frame.width() >= frame.width()) {
        if (fitted.frame != frame)
            window_->setGeometry(fitted.frame);
        window_->setMinimumSize(width, minimumHeight);
    } else {
        window_->setMinimumSize(width, minimumHeight);
        window_->setGeometry(fitted.frame);
    }
}

void MainWindowController::keepContentFitted()
{
    if (content_ && content_->geometry() != window_->rect())
        content_->setGeometry(window_->rect());
}

void MainWindowController::setMenuBar(QMenuBar* menuBar)
{
    if (menuBar_ == menuBar)
        return;
    if (menuBar_)
        menuBar_->deleteLater();
    menuBar_ = menuBar;
    if (menuBar_) {
        menuBar_->setParent(titleRow_);
        // The menus sit in the title row; the desktop's global menu, where there is one, would
        // leave the row without them.
        menuBar_->setNativeMenuBar(false);
        titleRow_->setMenuBar(menuBar_);
    }
}

void MainWindowController::saveFrame() const
{
    WindowFrames::save(window_, frameKey);
}

} // namespace tovanel
