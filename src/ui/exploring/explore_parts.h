#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QLayout;

namespace tovanel {

// The small pieces the exploring window is made of.

// A box with a rounded outline, a fill, or both, around whatever its layout holds.
class Bubble : public QWidget {
    Q_OBJECT

public:
    // An invalid colour draws no stroke or no fill.
    Bubble(const QColor& stroke, const QColor& fill, QWidget* parent = nullptr, qreal radius = 6);

    QColor stroke() const { return stroke_; }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor stroke_;
    QColor fill_;
    qreal radius_;
};

// A chip of the row over the exploring window's body: a tick or a plus and a title, filled while
// on. A fixed chip is disabled and looks the same.
class ExploreChip : public QAbstractButton {
    Q_OBJECT

public:
    ExploreChip(const QString& title, bool on, bool fixed, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isOn() const { return on_; }
    bool fixed() const { return !isEnabled(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString title_;
    bool on_ = false;
};

// Takes every item out of the layout; its widgets go once the events at hand are done.
void emptyLayout(QLayout* layout);

} // namespace tovanel
