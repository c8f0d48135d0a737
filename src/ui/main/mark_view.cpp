#include "ui/main/mark_view.h"

#include "ui/main/mark.h"
#include "ui/main/mood.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QWindow>

#include <cmath>

namespace tovanel {

// A window of the view's own, laid over its square, with its own store of pixels. A frame is the
// new picture copied into the store and sent to the window system: no repaint of the window it
// lies in, no painter, and nothing of the window's widgets asked. It takes no clicks: they go to
// the window beneath, as the view's do.
class MarkView::Surface final : public QWindow {
public:
    explicit Surface(QWindow* parent)
        : QWindow(parent)
        , store_(this)
    {
        setSurfaceType(QSurface::RasterSurface);
        setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

    // Shows the picture on the colour: at once where the window system shows this window, else
    // when it does.
    void present(const QImage& picture, const QColor& background)
    {
        picture_ = picture;
        background_ = background;
        put();
    }

protected:
    void exposeEvent(QExposeEvent*) override { put(); }

private:
    void put()
    {
        if (!isExposed() || picture_.isNull())
            return;
        const QRect all(QPoint(0, 0), size());
        if (store_.size() != all.size())
            store_.resize(all.size());
        store_.beginPaint(all);
        QPaintDevice* device = store_.paintDevice();
        auto* pixels
            = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        if (pixels
            && (pixels->format() == QImage::Format_ARGB32_Premultiplied
                || pixels->format() == QImage::Format_RGB32)) {
            // The frame as the view paints it, straight into the store.
            Mark::lay(*pixels, picture_, background_);
        } else {
            QPainter painter(device);
            painter.fillRect(all, background_);
            painter.drawImage(QPointF(0, 0), picture_);
        }
        store_.endPaint();
        store_.flush(all);
    }

    QBackingStore store_;
    QImage picture_;
    QColor background_;
};

MarkView::MarkView(qreal size, Mood* mood, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , mood_(mood)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (mood) {
        connect(mood, &Mood::levelsChanged, this, &MarkView::follow);
        view_ = mood->addView([this] {
            seen_ = seen();
            // Back in sight after frames were passed over: the newest levels at once.
            if (seen_ && behind_)
                follow();
            return seen_;
        });
    }
}

// Seen while its window is on screen: shown, not minimised, and exposed by the window system (a
// window hidden to the tray, or on another desktop, is not), and the mark not wholly under other
// programs' windows. The window's native number only once it has one: asking must never make one.
bool MarkView::seen() const
{
    const QWindow* handle = window()->windowHandle();
    if (!isVisible() || window()->isMinimized() || !handle || !handle->isExposed())
        return false;
    const WId native = window()->internalWinId();
    if (native == 0 || !mood_)
        return true;
    // In the window's device pixels, rounded outwards: a part of a pixel still shows.
    const qreal ratio = devicePixelRatioF();
    const QRect inWindow
        = QRectF(QPointF(mapTo(window(), QPoint(0, 0))) * ratio, QSizeF(size()) * ratio).toAlignedRect();
    return !mood_->hidden(quint32(native), inWindow);
}

void MarkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!mood_)
        return;
    // The window and its native window are there once the view is shown; a view moved into another
    // window hears that one.
    QWidget* top = window();
    if (heard_ != top) {
        if (heard_)
            heard_->removeEventFilter(this);
        heard_ = top;
        top->installEventFilter(this);
    }
    if (QObject* handle = top->windowHandle(); heardHandle_ != handle) {
        if (heardHandle_)
            heardHandle_->removeEventFilter(this);
        heardHandle_ = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    hearAncestors();
    if (Surface* over = surface(); over && !over->isVisible()) {
        remake(devicePixelRatioF());
        place();
        over->present(picture_, background_);
        over->setVisible(true);
    }
    mood_->lookAtViewsSoon();
}

void MarkView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (surface_)
        surface_->setVisible(false);
    if (mood_)
        mood_->lookAtViewsSoon();
}

void MarkView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    place();
}

void MarkView::hearAncestors()
{
    for (const QPointer<QWidget>& ancestor : std::as_const(ancestors_)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    ancestors_.clear();
    // Only a view with a surface needs to know where it lies in its window.
    if (!surface())
        return;
    for (QWidget* ancestor = parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        ancestors_.append(ancestor);
    }
}

bool MarkView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
        // A widget between the view and its window moved, and the view with it.
        if (watched != heard_ && watched != heardHandle_)
            place();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
        if (mood_)
            mood_->lookAtViewsSoon();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

MarkView::~MarkView()
{
    if (mood_)
        mood_->removeView(view_);
    delete surface_;
}

void MarkView::setBackground(const QColor& colour)
{
    background_ = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
    if (!testAttribute(Qt::WA_OpaquePaintEvent))
        delete surface_;
    else if (surface_)
        static_cast<Surface*>(surface_.data())->present(picture_, background_);
    update();
}

MarkView::Surface* MarkView::surface()
{
    // Where the window system is X11: elsewhere (the tests' offscreen windows) the view repaints.
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!x11 || !testAttribute(Qt::WA_OpaquePaintEvent) || !mood_)
        return nullptr;
    QWindow* handle = window()->windowHandle();
    if (surface_ && surface_->parent() != handle)
        delete surface_;
    if (!surface_ && handle && isVisible()) {
        auto* made = new Surface(handle);
        surface_ = made;
        place();
        remake(devicePixelRatioF());
        made->present(picture_, background_);
        made->setVisible(true);
    }
    return static_cast<Surface*>(surface_.data());
}

void MarkView::place()
{
    if (!surface_)
        return;
    const QRect over(mapTo(window(), QPoint(0, 0)), size());
    if (surface_->geometry() != over)
        surface_->setGeometry(over);
}

QSize MarkView::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return { side, side };
}

const QList<double>& MarkView::levels() const
{
    static const QList<double> full = Mark::full();
    return mood_ ? mood_->levels() : full;
}

bool MarkView::remake(qreal ratio)
{
    const QList<double>& now = levels();
    // The picture is made from the dots' colours alone: levels that give the same colours give
    // the same picture, and nothing is made for them.
    std::array<quint64, 9> colours {};
    for (int i = 0; i < 9; ++i)
        colours[std::size_t(i)] = Mark::colour(i, i < now.size() ? now.at(i) : 1.0).rgba64();
    if (!picture_.isNull() && picture_.devicePixelRatio() == ratio && colours == colours_)
        return false;
    colours_ = colours;
    QImage next = Mark::picture(QRectF(0, 0, size_, size_), ratio, now);
    if (next == picture_)
        return false;
    picture_ = std::move(next);
    return true;
}

void MarkView::follow()
{
    // A view out of sight makes its picture when it is next painted.
    if (!isVisible())
        return;
    // A window under other programs' windows is still exposed, so a repaint would reach the window
    // system: while the animation runs, frames are passed over until the mark is seen again. The
    // answer is the one the mood asked for when last told that the views may have changed; working
    // it out again at each of the 30 frames would tell nothing new.
    if (mood_ && mood_->running() && !seen_) {
        behind_ = true;
        return;
    }
    behind_ = false;
    // The ratio the picture on screen was made for: a window moved to a screen of another ratio is
    // painted anew, and that paint makes the picture for the new one.
    if (!remake(picture_.isNull() ? devicePixelRatioF() : picture_.devicePixelRatio()))
        return;
    if (Surface* over = surface()) {
        // The view beneath keeps an older picture meanwhile: the surface covers it, and a repaint
        // of the view makes the newest one. Where it lies is kept by the moves heard.
        over->present(picture_, background_);
        return;
    }
    // Painted at once rather than asked for on the next turn of the event loop: one frame is one
    // wake-up, and the small square goes to the window system straight away.
    repaint();
}

void MarkView::paintEvent(QPaintEvent*)
{
    const bool changed = remake(devicePixelRatioF());
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), background_);
    painter.drawImage(QPointF(0, 0), picture_);
    if (surface_) {
        place();
        if (changed)
            static_cast<Surface*>(surface_.data())->present(picture_, background_);
    }
}

} // namespace tovanel
