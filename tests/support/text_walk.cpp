#include "text_walk.h"

#include <QAbstractScrollArea>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <limits>

namespace tovanel::testing {

namespace {

// Draws nothing; keeps every run of text with where it would land and the clip around it.
class Recorder final : public QPaintEngine {
public:
    Recorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QList<DrawnText> texts;
    QRectF bounds;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { }
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        QPainter* p = painter();
        const QTransform toDevice = p->combinedTransform();
        const QRectF box = toDevice.mapRect(
            QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        QRectF room = bounds;
        if (p->hasClipping())
            room &= toDevice.mapRect(p->clipBoundingRect());
        texts.append({ item.text(), item.font(), box, room });
    }
};

class RecordingDevice final : public QPaintDevice {
public:
    RecordingDevice(const QWidget& widget)
        : size_(widget.size())
        , dpiX_(widget.logicalDpiX())
        , dpiY_(widget.logicalDpiY())
    {
        engine_.bounds = QRectF(QPointF(0, 0), QSizeF(size_));
    }

    QPaintEngine* paintEngine() const override { return &engine_; }
    QList<DrawnText> texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / (10 * dpiX_);
        case PdmHeightMM:
            return size_.height() * 254 / (10 * dpiY_);
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return dpiX_;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return dpiY_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    int dpiX_;
    int dpiY_;
    mutable Recorder engine_;
};

// The part of a widget its parents leave to be seen, in its own coordinates. A scroll area's
// viewport cuts nothing in the direction its page scrolls: what lies beyond is scrolled to.
QRectF roomAmongParents(QWidget* widget)
{
    constexpr qreal far = 1e6;
    QRectF room(-far, -far, 2 * far, 2 * far);
    bool freeAcross = false;
    bool freeDown = false;
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
            scroll && scroll->viewport() == parent) {
            freeDown = true;
            if (scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                freeAcross = true;
        }
        QRectF cut(QPointF(widget->mapFrom(parent, QPoint(0, 0))), QSizeF(parent->size()));
        if (freeAcross) {
            cut.setLeft(-far);
            cut.setRight(far);
        }
        if (freeDown) {
            cut.setTop(-far);
            cut.setBottom(far);
        }
        room &= cut;
        if (parent->isWindow())
            break;
    }
    return room;
}

// Paints a widget into the recorder as it paints on screen: a painter made for the recorder does
// not take the widget's direction by itself, and a right-to-left widget's texts would be aligned
// as in a left-to-right one.
QList<DrawnText> recorded(QWidget* widget)
{
    RecordingDevice device(*widget);
    {
        QPainter painter(&device);
        painter.setLayoutDirection(widget->layoutDirection());
        widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    return device.texts();
}

void walk(QWidget* widget, const std::function<void(QWidget*, const QList<DrawnText>&)>& visit)
{
    if (!widget->isVisible() || widget->size().isEmpty())
        return;
    QList<DrawnText> texts = recorded(widget);
    QRectF parents = roomAmongParents(widget);
    // A push button's word is cut where it runs into the button's side frame or the margin the
    // button keeps around it, though both are still part of the widget.
    if (qobject_cast<QPushButton*>(widget)) {
        const QStyle* style = widget->style();
        const int side = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget)
            + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) / 2;
        parents &= QRectF(widget->rect()).adjusted(side, -1e6, -side, 1e6);
    }
    for (DrawnText& text : texts)
        text.room &= parents;
    visit(widget, texts);
    for (QObject* child : widget->children()) {
        if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow())
            walk(inner, visit);
    }
}

} // namespace

QList<DrawnText> drawnTexts(QWidget* widget)
{
    return recorded(widget);
}

void walkTexts(QWidget* top, const std::function<void(QWidget*, const QList<DrawnText>&)>& visit)
{
    walk(top, visit);
}

QString cutShort(const DrawnText& drawn)
{
    if (drawn.room.isEmpty())
        return {};
    const bool across
        = drawn.box.left() < drawn.room.left() - 1 || drawn.box.right() > drawn.room.right() + 1;
    const bool down = drawn.box.top() < drawn.room.top() - 2 || drawn.box.bottom() > drawn.room.bottom() + 2;
    if (!across && !down)
        return {};
    return QStringLiteral("\"%1\" is cut: %2 wide in %3 (at %4, room %5 to %6)")
        .arg(drawn.text)
        .arg(drawn.box.width(), 0, 'f', 0)
        .arg(drawn.room.width(), 0, 'f', 0)
        .arg(drawn.box.left(), 0, 'f', 0)
        .arg(drawn.room.left(), 0, 'f', 0)
        .arg(drawn.room.right(), 0, 'f', 0);
}

QString widgetPath(const QWidget* widget)
{
    QStringList parts;
    for (const QWidget* at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
        QString part = QString::fromUtf8(at->metaObject()->className());
        if (!at->objectName().isEmpty())
            part += u'#' + at->objectName();
        parts.prepend(part);
    }
    return parts.join(QStringLiteral(" > "));
}

} // namespace tovanel::testing
