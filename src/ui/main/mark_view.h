#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace tovanel {

class Mood;

// The mark in a window, size by size points, following the mood's levels on every frame; without a
// mood, or once it is gone, all nine dots at full brightness. It is decoration: clicks pass through
// to what lies beneath (in the title bar, the row that moves the window). A frame whose levels give
// the same pixels as the picture on screen (a slow stretch of a breath in a small mark) asks for no
// repaint, so the window system hears nothing from it.
class MarkView : public QWidget {
    Q_OBJECT

public:
    MarkView(qreal size, Mood* mood, QWidget* parent = nullptr);

    ~MarkView() override;

    QSize sizeHint() const override;

    // The plain colour the mark lies on, where its owner knows it: the view then paints all of its
    // square itself, and a frame repaints the mark's own pixels and nothing of the window beneath.
    void setBackground(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The window's own events that may bring the mark into sight or take it out: minimised or
    // given back, exposed or not.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Remakes the picture for the mood's newest levels, and asks for a repaint when it differs.
    void follow();
    // Whether the mark can be seen now; asked whenever the mood looks at its views.
    bool seen() const;
    const QList<double>& levels() const;

    qreal size_;
    QColor background_;
    // What the view shows, and the levels it was made for.
    QImage picture_;
    QList<double> pictured_;
    QPointer<Mood> mood_;
    // The window whose events are heard, and its native window.
    QPointer<QWidget> heard_;
    QPointer<QObject> heardHandle_;
    int view_ = 0;
    // The answer to the mood's last question; seen until first asked.
    bool seen_ = true;
    // Frames were passed over while the mark could not be seen.
    bool behind_ = false;
};

} // namespace tovanel
