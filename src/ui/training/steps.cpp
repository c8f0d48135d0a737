/*
 * Draws the row of numbered markers for the steps of making a behavior, and the two-segment switch
 * for its watching flag. Steps lays out its whole row once, in the constructor, so showing another
 * step takes a new widget. PausedWatching is steered from outside: a click only runs the callback,
 * and the look changes when setWatching hands the value on to both segments. The segments share
 * one rounded shape, of which each paints the part that lies over itself.
 */
#include "ui/training/steps.h"

#include "model/behavior.h"
#include "text/l10n.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

// The 20 by 20 circle of one step.
class StepMarker : public QWidget {
public:
    StepMarker(int number, int current, QWidget* parent)
        : QWidget(parent)
        , number_(number)
        , current_(current)
    {
        setFixedSize(20, 20);
    }

protected:
    // A marker's look follows from comparing its number with the current one. With 2 as the
    // current step, marker 1 is ticked, 2 is filled and 3 shows its number in an outline; a
    // current step of 4 would tick all three.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel pen on whole pixels, here from 0.5 to 19.5, so
        // the outline stays sharp and is not cut at the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (number_ == current_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::watching());
            painter.drawEllipse(circle);
            painter.setPen(Qt::white);
            painter.setFont(Theme::font(10, QFont::Bold));
            painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
            return;
        }
        painter.setPen(QPen(Theme::quiet(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        if (number_ < current_) {
            Symbol::draw(painter, Symbol::Shape::checkmark, QRectF(5, 5, 10, 10), Theme::quiet(), 1.6);
            return;
        }
        painter.setFont(Theme::font(10, QFont::Normal));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
    int current_;
};

// The line is nothing but the widget's own background, so auto fill has to be on for the Window
// colour to show.
QWidget* connector(QWidget* parent)
{
    auto* made = new QWidget(parent);
    made->setFixedSize(28, 1);
    made->setAutoFillBackground(true);
    tint(made, QPalette::Window, Theme::line());
    return made;
}

} // namespace

// Static, so the name can be had without a widget; the constructor takes the third name from here
// too.
QString Steps::lastStep(BehaviorKind kind)
{
    return kind == BehaviorKind::identification ? L10n::text(QStringLiteral("Schedule"))
                                                : L10n::text(QStringLiteral("Schedule and languages"));
}

Steps::Steps(int current, BehaviorKind kind, QWidget* parent)
    : QWidget(parent)
    , current_(current)
    , names_ { L10n::text(QStringLiteral("Area")), L10n::text(QStringLiteral("Train")), lastStep(kind) }
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QStringList& names = names_;
    // Steps count from 1 as the markers show them, while names_ counts from 0.
    for (int n = 1; n <= 3; ++n) {
        // A line goes before steps 2 and 3 only, so the row neither starts nor ends with one.
        if (n > 1)
            row->addWidget(connector(this), 0, Qt::AlignVCenter);
        auto* step = new QWidget(this);
        auto* pair = new QHBoxLayout(step);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(8);
        pair->addWidget(new StepMarker(n, current, step), 0, Qt::AlignVCenter);
        auto* label = new QLabel(names[n - 1], step);
        // Plain text keeps the label from reading a translated name as markup.
        label->setTextFormat(Qt::PlainText);
        label->setFont(Theme::body());
        tint(label, QPalette::WindowText, n == current ? Theme::watching() : Theme::quiet());
        pair->addWidget(label, 0, Qt::AlignVCenter);
        row->addWidget(step, 0, Qt::AlignVCenter);
    }
}

SwitchSegment::SwitchSegment(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Theme::body());
    setCursor(Qt::PointingHandCursor);
}

// The word is rounded up so that a fraction of a pixel is not cut off. A word 50.2 wide needs 51 +
// 20 = 71 and gets the usual 84; one 90.3 wide gets 91 + 20 = 111.
QSize SwitchSegment::sizeHint() const
{
    const int words = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return { std::max(84, words + 20), 28 };
}

void SwitchSegment::setChosen(bool chosen)
{
    if (chosen_ == chosen)
        return;
    chosen_ = chosen;
    update();
}

void SwitchSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded shape leaves the corners of the pair unpainted, so the surface goes down first.
    painter.fillRect(rect(), Theme::surface());
    // The pair is one rounded control: each segment draws its share of the shape and its outline.
    const QRectF pair = parentWidget()
        ? QRectF(parentWidget()->rect()).translated(-QPointF(pos())).adjusted(0.5, 0.5, -0.5, -0.5)
        : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shape is the parent's whole rectangle in this segment's coordinates. With segments 84
    // wide, the right one sits at 84, so the shape starts near -84 and its left half is clipped
    // away; only the outer corners look rounded.
    QPainterPath shape;
    shape.addRoundedRect(pair, 4, 4);
    painter.fillPath(shape, chosen_ ? Theme::watching() : Theme::surface());
    painter.setPen(QPen(Theme::line(), 1));
    painter.drawPath(shape);
    painter.setPen(chosen_ ? QColor(Qt::white) : Theme::text());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

PausedWatching::PausedWatching(bool watching, std::function<void(bool)> set, QWidget* parent)
    : QWidget(parent)
    , set_(std::move(set))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    paused_ = new SwitchSegment(L10n::text(QStringLiteral("Paused")), this);
    watchingSegment_ = new SwitchSegment(L10n::text(QStringLiteral("Watching")), this);
    // Both segments as wide as the wider word, so the pair stays one even control.
    const int segment = std::max(paused_->sizeHint().width(), watchingSegment_->sizeHint().width());
    paused_->setFixedWidth(segment);
    watchingSegment_->setFixedWidth(segment);
    row->addWidget(paused_);
    row->addWidget(watchingSegment_);
    // Exactly two segments and no gap: the segments take this widget's rectangle as the outline of
    // the pair, so extra room here would show as a wrong edge.
    setFixedSize(2 * segment, 28);
    connect(paused_, &QAbstractButton::clicked, this, [this] {
        if (set_)
            set_(false);
    });
    connect(watchingSegment_, &QAbstractButton::clicked, this, [this] {
        if (set_)
            set_(true);
    });
    // Gives both segments their first look without running the callback.
    setWatching(watching);
}

// Exactly one segment is chosen afterwards. The callback is not run, so an owner may call this
// from its own refresh without starting a loop.
void PausedWatching::setWatching(bool watching)
{
    watching_ = watching;
    paused_->setChosen(!watching);
    watchingSegment_->setChosen(watching);
}

} // namespace tovanel
