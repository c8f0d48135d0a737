#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QWindow;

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
    // square itself, and a frame puts the mark's own pixels on screen and nothing of the window
    // beneath. On the X11 desktop a frame then goes to the window system straight from here,
    // without a repaint of the window.
    void setBackground(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The window's own events that may bring the mark into sight or take it out: minimised or
    // given back, exposed or not; and the moves of the widgets it lies in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Surface;

    // Remakes the picture for the mood's newest levels, and puts it on screen when it differs.
    void follow();
    // Makes the picture for the newest levels at the given pixel ratio unless the one there has
    // their colours already; true when its pixels changed.
    bool remake(qreal ratio);
    // Whether the mark can be seen now; asked whenever the mood looks at its views.
    bool seen() const;
    const QList<double>& levels() const;
    // The surface the frames go to, made when it can be; none where the view repaints itself.
    Surface* surface();
    // Lays the surface over the view's square in its window.
    void place();
    // Hears the widgets between the view and its window, whose moves carry the view along.
    void hearAncestors();

    qreal size_;
    QColor background_;
    // What the view shows, and the colours of the dots it was made with.
    QImage picture_;
    std::array<quint64, 9> colours_ {};
    QPointer<Mood> mood_;
    // A window of the view's own over its square, on the X11 desktop where the view paints all of
    // its square: a frame goes to the window system from it without a repaint of the window.
    QPointer<QWindow> surface_;
    // The window whose events are heard, its native window, and the widgets between.
    QPointer<QWidget> heard_;
    QPointer<QObject> heardHandle_;
    QList<QPointer<QWidget>> ancestors_;
    int view_ = 0;
    // The answer to the mood's last question; seen until first asked.
    bool seen_ = true;
    // Frames were passed over while the mark could not be seen.
    bool behind_ = false;
};

} // namespace tovanel
