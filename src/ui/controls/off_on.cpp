#include "ui/controls/off_on.h"

#include "text/l10n.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

constexpr int leastHalfWidth = 52;
constexpr int halfHeight = 30;
constexpr int halfPadding = 10;

// Both halves take the width of the longer word, so the switch stays symmetric while "Off" and
// "On" in a long language still show whole.
int halfWidth()
{
    const QFontMetricsF metrics(Theme::body());
    const qreal words = std::max(metrics.horizontalAdvance(L10n::text(QStringLiteral("Off"))),
        metrics.horizontalAdvance(L10n::text(QStringLiteral("On"))));
    return std::max(leastHalfWidth, int(std::ceil(words)) + 2 * halfPadding);
}

// One half: its whole rectangle takes clicks. The label is looked up when drawn, so a change of
// language shows at the next paint.
class Half : public QAbstractButton {
public:
    Half(L10n::Key key, QWidget* parent)
        : QAbstractButton(parent)
        , key_(std::move(key))
    {
        setFixedHeight(halfHeight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setChosen(bool chosen)
    {
        if (chosen == chosen_)
            return;
        chosen_ = chosen;
        update();
    }

    QSize sizeHint() const override { return { halfWidth(), halfHeight }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF box = rect();
        painter.fillRect(box, chosen_ ? Theme::watching() : Theme::surface());
        if (!chosen_) {
            painter.setPen(QPen(Theme::line(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.setFont(Theme::body());
        painter.setPen(chosen_ ? QColor(Qt::white) : Theme::text());
        painter.drawText(box, Qt::AlignCenter, L10n::text(key_));
    }

private:
    L10n::Key key_;
    bool chosen_ = false;
};

} // namespace

OffOn::OffOn(bool on, Set set, QWidget* parent)
    : QWidget(parent)
    , set_(std::move(set))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* off = new Half(QStringLiteral("Off"), this);
    auto* onHalf = new Half(QStringLiteral("On"), this);
    off_ = off;
    onHalf_ = onHalf;
    row->addWidget(off);
    row->addWidget(onHalf);
    // A column wider than the switch (its label above may be the longer) leaves the room after
    // the halves, at the line's end in either direction, never between them: the two are one
    // control and must not read as two buttons.
    row->addStretch(1);
    connect(off, &QAbstractButton::clicked, this, [this] {
        if (set_)
            set_(false);
    });
    connect(onHalf, &QAbstractButton::clicked, this, [this] {
        if (set_)
            set_(true);
    });
    on_ = !on;
    setOn(on);
}

void OffOn::setOn(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    static_cast<Half*>(off_)->setChosen(!on);
    static_cast<Half*>(onHalf_)->setChosen(on);
}

} // namespace tovanel
