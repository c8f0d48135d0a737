/*
 * Turns a behavior's state into a dot with a short text, measures how tall that stands at a given
 * width and paints it. A behavior goes through `of` and `look` into a Look, a plain value that
 * `height` and `paint` work on without a widget. Both wrap the text with layOut at the same width
 * less dot and gap, so a row measured by one fits what the other draws; change the two together.
 * The widget keeps one Look and adds only the change detection around these static functions.
 */
#include "ui/main/state_line.h"

#include "engine/engine.h"
#include "model/behavior.h"
#include "text/l10n.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace tovanel {

namespace {

constexpr int dotSide = 6;
constexpr int spacing = 6;

// The text laid out in lines `width` wide, cut after maxLines with an ellipsis on the last.
struct LaidOut {
    QStringList lines;
    int lineHeight = 0;
};

LaidOut layOut(const QString& text, int width, int maxLines)
{
    const QFontMetrics metrics(Theme::small());
    LaidOut out;
    out.lineHeight = metrics.lineSpacing();
    // An area narrower than the dot and its gap arrives here as zero or less: 10 wide gives 10 - 6
    // - 6 = -2. The text is then laid out one pixel wide.
    if (width <= 0)
        width = 1;
    QTextLayout layout(text, Theme::small());
    QTextOption option;
    // A word longer than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines 2 the first pass appends a wrapped line, and the second finds size 1 and
        // takes all that is left. With 0 this branch is never taken and the text runs on.
        if (maxLines > 0 && out.lines.size() == maxLines - 1) {
            // The last allowed line takes the rest, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            out.lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Callers can count on at least one line, so even an empty text keeps the height of a row.
    if (out.lines.isEmpty())
        out.lines.append(QString());
    return out;
}

} // namespace

StateLine::Look StateLine::look(
    const BehaviorState& state, const Behavior& behavior, const std::optional<QString>& problem)
{
    switch (state.kind) {
    case BehaviorState::Kind::cannot:
        return { false, state.failure.reason(), Theme::trouble(), 2 };
    case BehaviorState::Kind::paused:
        return { true, L10n::text(QStringLiteral("Paused")), Theme::quiet(), 0 };
    case BehaviorState::Kind::watching:
        break;
    }
    // Only a watching behavior gets this far: a paused one with a problem still reads "Paused".
    if (problem)
        return { false, *problem, Theme::trouble(), 2 };
    if (behavior.kind == BehaviorKind::identification && behavior.act)
        return { false, L10n::text(QStringLiteral("Acting")), Theme::acting(), 0 };
    return { false, L10n::text(QStringLiteral("Watching")) + QStringLiteral(" · ") + behavior.schedule(),
        Theme::watchingDot(), 0 };
}

StateLine::Look StateLine::of(const Engine& engine, const Behavior& behavior)
{
    // The iterator tells a behavior without a problem from one whose problem has an empty text.
    const auto problem = engine.problems().constFind(behavior.id);
    return look(engine.states().value(behavior.id, BehaviorState::paused()), behavior,
        problem == engine.problems().cend() ? std::nullopt : std::optional<QString>(problem.value()));
}

int StateLine::height(const Look& look, int width)
{
    // Lists measure every row whenever anything changes; the texts of the rows hardly ever do.
    static QHash<QString, int> measured;
    // Only what affects the height is in the key, so looks that differ in colour or outline share
    // an entry. The text comes last because it may contain the separator itself; the numbers
    // before it cannot.
    const QString key = QString::number(width) + u'|' + QString::number(look.maxLines) + u'|' + look.text;
    if (const auto found = measured.constFind(key); found != measured.cend())
        return found.value();
    const LaidOut lines = layOut(look.text, width - dotSide - spacing, look.maxLines);
    const int height = std::max<int>(dotSide, lines.lineHeight * lines.lines.size());
    // Keeps the table bounded, as texts with changing content would add entries without end.
    // Dropping it whole costs one new measurement for each text still in use.
    if (measured.size() > 4096)
        measured.clear();
    measured.insert(key, height);
    return height;
}

void StateLine::paint(QPainter& painter, const QRect& area, const Look& look)
{
    const LaidOut lines = layOut(look.text, area.width() - dotSide - spacing, look.maxLines);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The dot sits beside the middle of the first line, before the text in the interface's
    // direction: on the right of a right-to-left line, where its words begin.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    const qreal dotTop = area.top() + (lines.lineHeight - dotSide) / 2.0;
    // In an area 200 wide starting at 0, the dot's left edge is 0 from left to right and 194 from
    // right to left.
    const int dotLeft
        = QStyle::visualRect(direction, area, QRect(area.left(), area.top(), dotSide, area.height())).left();
    const QRectF dot(dotLeft, dotTop, dotSide, dotSide);
    if (look.outlined) {
        painter.setPen(QPen(look.colour, 1));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half a pixel inwards keeps the whole stroke within
        // the dot's square.
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.colour);
        painter.drawEllipse(dot);
    }
    painter.setFont(Theme::small());
    painter.setPen(look.colour);
    const int textWidth = area.width() - dotSide - spacing;
    const int left = QStyle::visualRect(
        direction, area, QRect(area.left() + dotSide + spacing, area.top(), textWidth, area.height()))
                         .left();
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        const QRect row(left, area.top() + int(i) * lines.lineHeight, textWidth, lines.lineHeight);
        // Qt mirrors AlignLeft under a right-to-left painter, so the words still start next to the
        // dot.
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.lines.at(i));
    }
    painter.restore();
}

StateLine::StateLine(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StateLine::setLook(const Look& look)
{
    if (look == look_)
        return;
    // A new text of the same size, such as the schedule's, is only drawn: asking the layouts again
    // would lay out the whole window at every change.
    const QSize hint = sizeHint();
    // Both sizes must be taken before look_ is replaced, since they are computed from it. The hint
    // catches a new natural width, the height at the present width a different number of wrapped
    // lines.
    const int tall = height(look_, width());
    look_ = look;
    if (sizeHint() != hint || height(look_, width()) != tall)
        updateGeometry();
    update();
}

QSize StateLine::sizeHint() const
{
    const QFontMetrics metrics(Theme::small());
    // The advance is rounded to whole pixels; the extra one keeps the text from wrapping at its
    // own hinted width.
    const int width = dotSide + spacing + metrics.horizontalAdvance(look_.text) + 1;
    return { width, height(look_, width) };
}

void StateLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), look_);
}

} // namespace tovanel
