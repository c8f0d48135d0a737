#include "ui/area_picker/area_picker.h"

#include "capture/capture.h"
#include "compute/picture.h"
#include "text/l10n.h"
#include "ui/area_picker/area_bar.h"
#include "ui/area_picker/area_overlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace tovanel {

namespace {

// Sides under this many points make no area worth watching.
constexpr double smallestSide = 8;

// The smallest rectangle of whole points that holds `rect`, after turning a negative size over.
QRectF integral(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const double left = std::floor(r.left());
    const double top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

WindowRef referenceOf(const WindowInfo& window)
{
    WindowRef ref { window.bundleID, window.appName, window.title, std::nullopt };
    keepWindow(ref, window);
    return ref;
}

QString whole(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

} // namespace

AreaPicker::AreaPicker(
    QString heading, std::optional<QString> step, QString nextLabel, ScreenServices services)
    : services_(std::move(services))
    , heading_(std::move(heading))
    , step_(std::move(step))
    , nextLabel_(std::move(nextLabel))
{
}

AreaPicker::~AreaPicker()
{
    qDeleteAll(overlays_);
    delete bar_.data();
}

QList<WindowInfo> AreaPicker::onScreenWindows() const
{
    QList<WindowInfo> shown;
    if (services_.windows == nullptr)
        return shown;
    for (const WindowInfo& window : services_.windows->list(WindowListing::onScreen)) {
        if (window.isOnScreen)
            shown.append(window);
    }
    return shown;
}

std::optional<WindowInfo> AreaPicker::topAt(const QPointF& point) const
{
    if (services_.windows == nullptr)
        return std::nullopt;
    return services_.windows->top(point);
}

void AreaPicker::begin(const std::optional<Area>& initial, Completion completion)
{
    completion_ = std::move(completion);
    setWindows(onScreenWindows());

    if (initial) {
        std::optional<WindowInfo> resolved;
        if (initial->window && services_.windows != nullptr)
            resolved = services_.windows->resolve(*initial->window);
        bool taken = false;
        if (initial->basis == Area::Basis::window) {
            if (resolved && resolved->isOnScreen) {
                // Placed on the window as it is now, by its anchor corner, without clipping.
                const QRectF placed = initial->anchoredRect(resolved->frame.size());
                rect_ = placed.translated(resolved->frame.topLeft());
                setBasisValue(Area::Basis::window);
                setWindowID(resolved->id);
                taken = true;
            }
        } else {
            rect_ = initial->rect;
            taken = true;
        }
        if (taken && resolved && !windows_.contains(*resolved)) {
            QList<WindowInfo> more = windows_;
            more.append(*resolved);
            setWindows(std::move(more));
        }
        if (taken)
            Q_EMIT rectChanged();
    }

    const bool live = services_.composited && services_.composited();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        QImage still;
        if (!live && services_.capturer != nullptr) {
            // The screen as it is without this program's windows, whatever was left on it.
            Result<QImage, CaptureFailure> shot = services_.capturer->shootScreen(frame);
            if (shot)
                still = shot.value();
        }
        if (!live && still.isNull())
            still = screen->grabWindow(0).toImage();
        auto* overlay = new AreaOverlay(this, frame, std::move(still));
        overlay->show();
        overlay->raise();
        overlays_.append(overlay);
    }

    bar_ = new AreaBar(this);
    placeBar(false);
    bar_->show();
    bar_->raise();

    QScreen* main = QGuiApplication::primaryScreen();
    for (AreaOverlay* overlay : std::as_const(overlays_)) {
        if (overlay->screen() == main) {
            overlay->activateWindow();
            overlay->setFocus(Qt::ActiveWindowFocusReason);
            break;
        }
    }
}

void AreaPicker::update(const QRectF& rect)
{
    rect_ = integral(rect);
    setProblem(std::nullopt);
    Q_EMIT rectChanged();
    redraw();
}

void AreaPicker::landed()
{
    if (!rect_)
        return;
    setProblem(std::nullopt);
    if (std::optional<WindowInfo> top = topAt(rect_->center())) {
        setBasisValue(Area::Basis::window);
        setWindowID(top->id);
        if (!windows_.contains(*top))
            setWindows(onScreenWindows());
    } else {
        setBasisValue(Area::Basis::screen);
        setWindowID(std::nullopt);
    }
    if (!barMoved_ && bar_ && QRectF(bar_->frameGeometry()).intersects(*rect_))
        placeBar(true);
    redraw();
}

void AreaPicker::next()
{
    if (busy_)
        return;
    if (!rect_ || rect_->width() < smallestSide || rect_->height() < smallestSide) {
        setProblem(L10n::text(QStringLiteral("Draw the area first.")));
        return;
    }
    Area area;
    const std::optional<WindowInfo> chosen = chosenWindow();
    if (basis_ == Area::Basis::window && chosen) {
        area = Area::inWindow(referenceOf(*chosen), chosen->frame, *rect_);
    } else {
        area.basis = Area::Basis::screen;
        area.rect = integral(*rect_);
        area.anchor = Corner::topLeft;
        if (std::optional<WindowInfo> under = topAt(rect_->center()))
            area.window = referenceOf(*under);
    }
    setBusy(true);
    // Taken from the main loop, so the bar shows it is busy and a cancel meanwhile wins.
    QPointer<AreaPicker> self(this);
    QTimer::singleShot(0, this, [self, area] {
        if (self)
            self->confirm(area);
    });
}

void AreaPicker::confirm(Area area)
{
    if (services_.windows == nullptr || services_.capturer == nullptr) {
        setBusy(false);
        setProblem(CaptureFailure::permission().reason());
        return;
    }
    const Capture capture(*services_.windows, *services_.capturer);
    const Result<Capture::Snapshot, CaptureFailure> shot = capture.snapshot(area);
    setBusy(false);
    if (!shot) {
        if (shot.failure().kind == CaptureFailure::Kind::refuses) {
            setProblem(L10n::text(
                QStringLiteral("This area cannot be read: its window refuses, or it is all one colour.")));
        } else {
            setProblem(shot.failure().reason());
        }
        return;
    }
    const std::optional<QByteArray> png = Picture::png(shot.value().image);
    if (!png) {
        setProblem(L10n::text(
            QStringLiteral("This area cannot be read: its window refuses, or it is all one colour.")));
        return;
    }
    finish(Chosen { area, *png });
}

AreaBar* AreaPicker::bar() const
{
    return bar_.data();
}

void AreaPicker::cancel()
{
    finish(std::nullopt);
}

void AreaPicker::finish(std::optional<Chosen> chosen)
{
    for (AreaOverlay* overlay : std::as_const(overlays_)) {
        overlay->hide();
        overlay->deleteLater();
    }
    overlays_.clear();
    if (bar_) {
        bar_->hide();
        bar_->deleteLater();
        bar_ = nullptr;
    }
    Completion answer = std::exchange(completion_, [](std::optional<Chosen>) {});
    answer(std::move(chosen));
}

void AreaPicker::setBasis(Area::Basis basis)
{
    if (basis == basis_)
        return;
    if (basis == Area::Basis::window && !windowID_) {
        std::optional<WindowInfo> pick;
        if (rect_)
            pick = topAt(rect_->center());
        if (!pick && !windows_.isEmpty())
            pick = windows_.first();
        if (!pick)
            return;
        setWindowID(pick->id);
    }
    setBasisValue(basis);
    redraw();
}

void AreaPicker::chooseWindow(quint32 id)
{
    setWindowID(id);
    setBasisValue(Area::Basis::window);
    redraw();
}

std::optional<WindowInfo> AreaPicker::chosenWindow() const
{
    if (!windowID_)
        return std::nullopt;
    for (const WindowInfo& window : windows_) {
        if (window.id == *windowID_)
            return window;
    }
    return std::nullopt;
}

QRectF AreaPicker::numbers() const
{
    if (!rect_)
        return {};
    if (basis_ == Area::Basis::window) {
        if (std::optional<WindowInfo> window = chosenWindow())
            return rect_->translated(-window->frame.topLeft());
    }
    return *rect_;
}

void AreaPicker::setNumbers(const QRectF& numbers)
{
    QRectF global = numbers;
    if (basis_ == Area::Basis::window) {
        if (std::optional<WindowInfo> window = chosenWindow())
            global.translate(window->frame.topLeft());
    }
    if (std::abs(global.width()) < 1 || std::abs(global.height()) < 1)
        return;
    update(global);
}

QString AreaPicker::label() const
{
    const QRectF n = numbers();
    const QString text
        = L10n::isolated(QStringLiteral("%1 × %2 at %3, %4")
                             .arg(whole(n.width()), whole(n.height()), whole(n.x()), whole(n.y())));
    if (basis_ == Area::Basis::window) {
        if (std::optional<WindowInfo> window = chosenWindow()) {
            return L10n::text(QStringLiteral("{area} in {window}"),
                { { QStringLiteral("area"), text },
                    { QStringLiteral("window"),
                        window->title.isEmpty() ? window->appName : window->title } });
        }
    }
    return text;
}

void AreaPicker::placeBar(bool atFoot)
{
    if (!bar_)
        return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect visible = screen->availableGeometry();
    const int x = visible.center().x() + 1 - bar_->width() / 2;
    const int y = atFoot ? visible.bottom() + 1 - 24 - bar_->height() : visible.top() + 24;
    bar_->move(x, y);
}

void AreaPicker::setProblem(std::optional<QString> problem)
{
    if (problem == problem_)
        return;
    problem_ = std::move(problem);
    Q_EMIT problemChanged();
}

void AreaPicker::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void AreaPicker::setWindowID(std::optional<quint32> id)
{
    if (id == windowID_)
        return;
    windowID_ = id;
    Q_EMIT windowIDChanged();
}

void AreaPicker::setBasisValue(Area::Basis basis)
{
    if (basis == basis_)
        return;
    basis_ = basis;
    Q_EMIT basisChanged();
}

void AreaPicker::setWindows(QList<WindowInfo> windows)
{
    windows_ = std::move(windows);
    Q_EMIT windowsChanged();
}

void AreaPicker::redraw()
{
    for (AreaOverlay* overlay : std::as_const(overlays_))
        overlay->update();
}

} // namespace tovanel
