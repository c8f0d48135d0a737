#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

namespace tovanel {

class AreaPicker;

// The eight handles of a rectangle, clockwise from the top-left corner: top-left, top middle,
// top-right, right middle, bottom-right, bottom middle, bottom-left, left middle.
std::array<QPointF, 8> handles(const QRectF& rect);

// One screen's cover while the picker is open: dims everything but the drawn area, outlines it,
// shows its handles and its label, and turns presses and drags into the picker's rectangle.
class AreaOverlay : public QWidget {
    Q_OBJECT

public:
    // `screen` is the screen's frame in global coordinates. `still`, when not null, is a picture
    // of that screen taken as the picker opened: without a compositor a translucent window shows
    // black, so the overlay dims the picture instead of the live screen.
    AreaOverlay(AreaPicker* picker, const QRect& screen, QImage still);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Drag {
        enum class Kind { drawing, moving, handle };
        Kind kind = Kind::drawing;
        QPointF from;
        QRectF start;
        int handle = 0;
    };

    QRectF local(const QRectF& global) const;

    AreaPicker* picker_ = nullptr;
    QImage still_;
    std::optional<Drag> drag_;
};

} // namespace tovanel
