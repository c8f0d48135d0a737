/*
 * Opens, places, shows and hides the floating panels of translation behaviors. FloatingWindows
 * keeps one panel per behavior id and writes its place into the behavior through the model; a
 * panel reports its own moves and resizes back through moved(). Opening the first panel starts a
 * timer and, where the desktop has one, a listener for window changes; both lead to follow(), and
 * both end when no panel is left. A panel is taken out of windows_ before it is released, since
 * its deletion waits for the event loop.
 */
#include "app/floating_windows.h"

#include "app/app_controller.h"
#include "app/main_window_controller.h"
#include "model/app_model.h"
#include "platform/activations.h"
#include "platform/front_window.h"
#include "platform/windows.h"
#include "text/l10n.h"
#include "ui/frame_edges.h"
#include "ui/translation/floating_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tovanel {

namespace {

// The panel's background, as dark as the view it holds.
const QColor panelBackground(40, 40, 40);
// How close to the panel's edge a press starts a resize.
constexpr int edgeGrip = 5;
// A resize ends when no size change came for this long; only then is the frame kept.
constexpr int resizeSettleMs = 200;

Qt::WindowFlags panelFlags(bool onTop)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (onTop)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

// ---- FloatingPanel -----------------------------------------------------------------------------

FloatingPanel::FloatingPanel(AppController* controller, const QUuid& behavior, const FloatingPlace& place)
    : QWidget(nullptr, panelFlags(place.onTop))
    , controller_(controller)
    , behavior_(behavior)
    , onTop_(place.onTop)
{
    // Shown without taking the focus from the chat the user is in; a click gives it the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // FloatingWindows holds a plain pointer to the panel, so a close from the window manager must
    // not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(minimumWidth, minimumHeight);
    // Rounded outwards to whole pixels: a frame at x 10.5 and 340 wide becomes x 10 and 341 wide.
    setGeometry(place.frame.toAlignedRect());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new FloatingView(controller, behavior, this);
    layout->addWidget(view_);

    resized_ = new QTimer(this);
    resized_->setSingleShot(true);
    resized_->setInterval(resizeSettleMs);
    connect(resized_, &QTimer::timeout, this, &FloatingPanel::frameChanged);

    const std::optional<Behavior> found = controller->model().behavior(behavior);
    retitle(found ? found->name : QString());
    // Mouse events go to the child widget under the pointer, so the panel filters the whole
    // application's events to catch presses near its edge even over the view.
    qApp->installEventFilter(this);
    // From here on moves and resizes of the visible panel are reported; those of the set-up above
    // are not.
    placing_ = false;
}

FloatingPanel::~FloatingPanel()
{
    qApp->removeEventFilter(this);
}

void FloatingPanel::setOnTop(bool on)
{
    if (onTop_ == on)
        return;
    onTop_ = on;
    // Setting the widget's flags would hide the window and show it again, taking the focus; the
    // window manager is asked to change the state of the window as it stands instead.
    overrideWindowFlags(panelFlags(on));
    // There is no native window before the first show; the flags set above are then used when it
    // is made.
    if (QWindow* handle = windowHandle())
        handle->setFlags(panelFlags(on));
}

void FloatingPanel::retitle(const QString& name)
{
    const QString title
        = L10n::text(QStringLiteral("Translating: {name}"), { { QStringLiteral("name"), name } });
    if (windowTitle() != title)
        setWindowTitle(title);
}

void FloatingPanel::showQuietly()
{
    if (!isVisible())
        show();
}

void FloatingPanel::bringForward()
{
    show();
    raise();
    activateWindow();
}

// Returning true keeps the event from the widget it was meant for. A left press near the edge
// starts a resize through resize_, and later moves and left releases are offered to it; other
// presses go on to their widget.
bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole program, so those of other windows, and those sent
    // to a QWindow rather than a widget, are let through.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseMove)
        return resize_.moved(global, mouse->buttons());
    if (type == QEvent::MouseButtonRelease)
        return mouse->button() == Qt::LeftButton && resize_.released();
    if (mouse->button() != Qt::LeftButton || !windowHandle())
        return false;
    const Qt::Edges edges = edgesAt(mapFromGlobal(global), size(), edgeGrip);
    if (!edges)
        return false;
    resize_.press(this, global, edges);
    return true;
}

void FloatingPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!placing_ && isVisible())
        frameChanged();
}

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each size change restarts the timer: changes 50 ms apart lead to one report, 200 ms after
    // the last.
    if (!placing_ && isVisible())
        resized_->start();
}

void FloatingPanel::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager: the panel only hides and stays open; following shows it
    // again when it should be shown. The header's close button closes it for good.
    event->accept();
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), panelBackground);
}

void FloatingPanel::frameChanged()
{
    if (controller_)
        controller_->floating().moved(behavior_, QRectF(geometry()));
}

// ---- FloatingWindows ---------------------------------------------------------------------------

QRectF FloatingWindows::firstFrame(
    const std::optional<QRectF>& main, const std::optional<QRectF>& screen, int open)
{
    const QRectF base = main ? *main : screen ? *screen : QRectF(100, 100, 1200, 800);
    // The count is of panels already open, so the first is not shifted and the third is shifted by
    // 56.
    const qreal step = qreal(cascade) * open;
    // Inside the main window the panel would cover the face's buttons: beside it on the right,
    // else on the left, where the screen has room for the whole panel.
    if (main && screen) {
        // With the main window at y 100 and a screen from 0 to 1080, the first top is 180, and
        // later ones stop at 680. The inner max keeps the upper bound from falling under the lower
        // on a screen less than 400 high, where std::clamp would be undefined.
        const qreal top = std::clamp(
            main->y() + 80 + step, screen->top(), std::max(screen->top(), screen->bottom() - 400));
        const QRectF right(main->right() + besideGap + step, top, 340, 400);
        if (screen->contains(right))
            return right;
        const QRectF left(main->left() - besideGap - 340 - step, top, 340, 400);
        if (screen->contains(left))
            return left;
    }
    // The panel's right edge 40 inside the base's, its top 80 below the base's top.
    return { base.x() + base.width() - 380 + step, base.y() + 80 + step, 340, 400 };
}

bool FloatingWindows::fits(const QRectF& frame, const QList<QRectF>& visible)
{
    // Some of the middle must show, not just a rim: on a single screen from 0 to 1920 a frame at x
    // 1900 fails, because its shrunk form starts at 1920. A frame 40 or less in width or height
    // shrinks to nothing and fails too.
    const QRectF inner = frame.adjusted(20, 20, -20, -20);
    if (inner.isEmpty())
        return false;
    for (const QRectF& area : visible)
        if (inner.intersects(area))
            return true;
    return false;
}

FloatingWindows::FloatingWindows(AppController* controller)
    : controller_(controller)
{
}

FloatingWindows::~FloatingWindows()
{
    // Stopped first, so that no window change calls in while the panels are being deleted.
    if (listening_ && desktop_.activations)
        desktop_.activations->stop();
    for (FloatingPanel* panel : std::as_const(windows_))
        delete panel;
    for (const QPointer<FloatingPanel>& panel : std::as_const(closing_))
        delete panel.data();
}

void FloatingWindows::release(FloatingPanel* panel)
{
    panel->hide();
    // Drops entries whose panel is already deleted, so the list does not grow with every close.
    closing_.removeIf([](const QPointer<FloatingPanel>& gone) { return gone.isNull(); });
    closing_.append(panel);
    panel->deleteLater();
}

QRectF FloatingWindows::firstFrame() const
{
    std::optional<QRectF> main;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == MainWindowController::frameKey) {
            main = QRectF(window->frameGeometry());
            break;
        }
    }
    std::optional<QRectF> screen;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = QRectF(primary->availableGeometry());
    return firstFrame(main, screen, int(windows_.size()));
}

bool FloatingWindows::fits(const QRectF& frame) const
{
    QList<QRectF> visible;
    for (QScreen* screen : QGuiApplication::screens())
        visible.append(QRectF(screen->availableGeometry()));
    return fits(frame, visible);
}

FloatingPanel* FloatingWindows::panel(const QUuid& id) const
{
    return windows_.value(id, nullptr);
}

bool FloatingWindows::watching() const
{
    return watch_ != nullptr;
}

// The id must have no panel yet: insert() would replace the pointer and the old panel would lose
// its owner. The new panel is not shown here; the callers do that, quietly or with the focus.
void FloatingWindows::add(const QUuid& id, const FloatingPlace& place)
{
    auto* made = new FloatingPanel(controller_, id, place);
    windows_.insert(id, made);
    startWatching();
}

void FloatingWindows::restore()
{
    AppModel& model = controller_->model();
    for (const Behavior& behavior : model.allBehaviors()) {
        if (behavior.kind != BehaviorKind::translation || !behavior.floating || !behavior.floating->open)
            continue;
        if (windows_.contains(behavior.id))
            continue;
        FloatingPlace place = *behavior.floating;
        // A place that no longer lies on a screen, say after a monitor was unplugged, is replaced
        // and the new frame written back, so the model and the panel agree.
        if (!fits(place.frame)) {
            place.frame = firstFrame();
            const QRectF frame = place.frame;
            model.updateBehavior(behavior.id, [frame](Behavior& b) {
                if (b.floating)
                    b.floating->frame = frame;
            });
        }
        place.open = true;
        add(behavior.id, place);
        windows_.value(behavior.id)->showQuietly();
    }
}

void FloatingWindows::floatWindow(const QUuid& id)
{
    if (FloatingPanel* open = panel(id)) {
        open->bringForward();
        return;
    }
    AppModel& model = controller_->model();
    const std::optional<Behavior> behavior = model.behavior(id);
    if (!behavior)
        return;
    FloatingPlace place;
    if (behavior->floating) {
        place = *behavior->floating;
        if (!fits(place.frame))
            place.frame = firstFrame();
    } else {
        place.frame = firstFrame();
        place.onTop = true;
    }
    place.open = true;
    // The place is in the model before the panel exists, because moved() drops reports for a
    // behavior without one.
    model.updateBehavior(id, [place](Behavior& b) { b.floating = place; });
    add(id, place);
    windows_.value(id)->bringForward();
}

void FloatingWindows::close(const QUuid& id)
{
    controller_->model().updateBehavior(id, [](Behavior& b) {
        if (b.floating)
            b.floating->open = false;
    });
    // The press that asked for this may still be running inside the panel.
    if (FloatingPanel* open = windows_.take(id))
        release(open);
    // Comes after the panel has left windows_, because it looks at whether any are left.
    stopWatchingIfIdle();
}

void FloatingWindows::setOnTop(const QUuid& id, bool on)
{
    controller_->model().updateBehavior(id, [on](Behavior& b) {
        if (b.floating)
            b.floating->onTop = on;
    });
    if (FloatingPanel* open = panel(id))
        open->setOnTop(on);
}

void FloatingWindows::openMain(const QUuid& id)
{
    AppModel& model = controller_->model();
    model.setSelectedBehavior(id);
    for (const Project& project : model.projects()) {
        const bool holds = std::any_of(project.behaviors.begin(), project.behaviors.end(),
            [&id](const Behavior& behavior) { return behavior.id == id; });
        if (!holds)
            continue;
        // Checked first because a toggle would close a project that is already open.
        if (!project.isOpen)
            model.toggleOpen(project.id);
        break;
    }
    controller_->showMainWindow();
}

void FloatingWindows::moved(const QUuid& id, const QRectF& frame)
{
    // Cheap for the many moves of a drag: the model is told only of a frame that differs.
    const std::optional<Behavior> behavior = controller_->model().behavior(id);
    if (!behavior || !behavior->floating || behavior->floating->frame == frame)
        return;
    controller_->model().updateBehavior(id, [frame](Behavior& b) {
        if (b.floating)
            b.floating->frame = frame;
    });
}

void FloatingWindows::startWatching()
{
    if (watch_)
        return;
    watch_ = new QTimer(this);
    watch_->setInterval(followMs);
    connect(watch_, &QTimer::timeout, this, &FloatingWindows::follow);
    watch_->start();
    if (desktop_.activations) {
        QPointer<FloatingWindows> self(this);
        desktop_.activations->listen([self] {
            if (self)
                self->follow();
        });
        listening_ = true;
    }
}

void FloatingWindows::stopWatchingIfIdle()
{
    if (!windows_.isEmpty())
        return;
    delete watch_;
    watch_ = nullptr;
    if (listening_ && desktop_.activations)
        desktop_.activations->stop();
    listening_ = false;
}

bool FloatingWindows::weAreInFront() const
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return true;
    // The window system may know before the toolkit does that one of ours came into use.
    if (!desktop_.front)
        return false;
    const std::optional<quint32> active = desktop_.front->save().window;
    if (!active)
        return false;
    // handle() is tested first because winId() would create a native window for one that has none.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == *active)
            return true;
    return false;
}

void FloatingWindows::follow()
{
    AppModel& model = controller_->model();
    // keys() is a copy, so panels may be taken out of windows_ during the loop.
    for (const QUuid& id : windows_.keys()) {
        if (model.behavior(id))
            continue;
        release(windows_.take(id));
    }
    stopWatchingIfIdle();
    if (windows_.isEmpty())
        return;

    const bool inFront = weAreInFront();
    std::optional<WindowInfo> front;
    if (!inFront && desktop_.front)
        front = desktop_.front->window();

    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) {
        const std::optional<Behavior> behavior = model.behavior(it.key());
        if (!behavior)
            continue;
        FloatingPanel* panel = it.value();
        panel->retitle(behavior->name);
        if (inFront) {
            panel->showQuietly();
            continue;
        }
        const Area& area = behavior->area;
        // A panel for a screen area, or with no window to watch, follows nothing here: it is left
        // shown or hidden as it is.
        if (area.basis == Area::Basis::screen || !area.window)
            continue;
        std::optional<WindowInfo> watched;
        // watched is filled only when front is, so front may be dereferenced below. When the
        // watched window cannot be resolved or the front one is unknown, the panel hides.
        if (front && desktop_.windows)
            watched = desktop_.windows->resolve(*area.window);
        if (watched && watched->id == front->id)
            panel->showQuietly();
        else
            panel->hide();
    }
}

} // namespace tovanel
