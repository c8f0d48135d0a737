#pragma once

#include <QPointer>
#include <QWidget>

namespace tovanel {

class Mood;

// The mark in a window, size by size points, following the mood's levels on every frame; without a
// mood, or once it is gone, all nine dots at full brightness. It is decoration: clicks pass through
// to what lies beneath (in the title bar, the row that moves the window).
class MarkView : public QWidget {
    Q_OBJECT

public:
    MarkView(qreal size, Mood* mood, QWidget* parent = nullptr);

    ~MarkView() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    QPointer<Mood> mood_;
    int view_ = 0;
};

} // namespace tovanel
