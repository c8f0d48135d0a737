/*
 * Keeps a coloured frame on screen around the area of each behavior that asks for one and whose
 * place can be found. sync() starts or stops the timer and follow() does the work on each tick,
 * calling place() to create, move or show a frame. outlines_ maps behavior ids to frames and owns
 * them; a frame is only hidden while its behavior still wants it and deleted once it does not.
 */
#include "ui/area_picker/area_outlines.h"

#include "base/id_hash.h"
#include "model/app_model.h"
#include "platform/front_window.h"
#include "platform/windows.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace tovanel {

namespace {

// Windows are polled, so a frame can trail a moving window by about a quarter of a second.
constexpr int followMs = 250;

// Position and size are rounded separately, so the size stays steady while a window moves.
// Rounding edges would turn x 10.3 with width 100.4 into 10 to 111, a width of 101 instead of 100.
QRect whole(const QRectF& rect)
{
    return QRect(int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
        int(std::lround(rect.height())));
}

} // namespace

// The frame takes neither clicks nor focus. Becoming active would also disturb follow(), which
// depends on the application's state and the front window.
AreaOutline::AreaOutline()
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
            | Qt::Tool | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
}

void AreaOutline::place(const QRect& frame)
{
    setGeometry(frame);
    const QRect inside(0, 0, frame.width(), frame.height());
    // Only a ring stays visible; without the mask, paintEvent() would cover the whole area with
    // solid colour.
    setMask(
        QRegion(inside).subtracted(QRegion(inside.adjusted(thickness, thickness, -thickness, -thickness))));
    update();
}

void AreaOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::watching());
}

AreaOutlines::AreaOutlines(AppModel* model, ScreenServices services)
    : model_(model)
    , services_(std::move(services))
{
}

AreaOutlines::~AreaOutlines()
{
    // The frames have no parent widget, so nothing else here would delete them.
    qDeleteAll(outlines_);
}

void AreaOutlines::sync()
{
    bool anyShown = false;
    for (const Behavior& behavior : model_->allBehaviors())
        anyShown = anyShown || behavior.showArea;
    if (anyShown && timer_ == nullptr) {
        // Parented to this object, so it dies with it and never calls a dead one.
        timer_ = new QTimer(this);
        timer_->setInterval(followMs);
        connect(timer_, &QTimer::timeout, this, &AreaOutlines::follow);
        timer_->start();
    } else if (!anyShown && timer_ != nullptr) {
        delete timer_;
        timer_ = nullptr;
    }
    // Needed even when the timer has just been deleted, since this last pass removes the remaining
    // frames.
    follow();
}

void AreaOutlines::follow()
{
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    std::optional<WindowInfo> inUse;
    // While another application is active, a window's area is framed only if that window is the
    // one in front; screen areas are not limited this way.
    if (!active && services_.front != nullptr)
        inUse = services_.front->window();

    IdSet shown;
    const std::optional<BehaviorDraft>& draft = model_->behaviorDraft();
    for (const Behavior& behavior : model_->allBehaviors()) {
        if (!behavior.showArea)
            continue;
        // A draft open for this behavior wins over the saved area, so the frame follows unsaved
        // changes.
        const Area& area = draft && draft->id == behavior.id ? draft->area : behavior.area;
        QRectF global;
        if (area.basis == Area::Basis::screen) {
            global = area.bounds();
        } else {
            if (!area.window || services_.windows == nullptr)
                continue;
            const std::optional<WindowInfo> window = services_.windows->resolve(*area.window);
            if (!window || !window->isOnScreen)
                continue;
            if (!active && (!inUse || inUse->id != window->id))
                continue;
            // Not clipped: the outline may stand outside a window now smaller than the area.
            global = area.anchoredRect(window->frame.size()).translated(window->frame.topLeft());
        }
        shown.insert(behavior.id);
        const int t = AreaOutline::thickness;
        // Grown by the thickness on each side, which place() cuts out again, so the frame lies
        // around the area and covers none of it.
        place(behavior.id, whole(global).adjusted(-t, -t, t, t));
    }

    for (auto it = outlines_.begin(); it != outlines_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        const std::optional<Behavior> behavior = model_->behavior(it.key());
        if (!behavior || !behavior->showArea) {
            delete it.value();
            // erase returns the next entry, so this branch must not advance the iterator again.
            it = outlines_.erase(it);
        } else {
            ++it;
        }
    }
}

void AreaOutlines::place(const QUuid& id, const QRect& frame)
{
    // A new id gets a null pointer in the map, and the reference lets the new frame be stored
    // straight into it.
    AreaOutline*& outline = outlines_[id];
    if (outline == nullptr)
        outline = new AreaOutline;
    // Skipping an unchanged frame avoids a new mask and a repaint on every tick.
    if (outline->geometry() != frame)
        outline->place(frame);
    if (!outline->isVisible()) {
        outline->show();
        outline->raise();
    }
}

} // namespace tovanel
