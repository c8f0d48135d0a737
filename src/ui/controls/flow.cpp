/*
 * Breaks a row of items into lines and places them. lines() does the breaking for a given width,
 * and both measuring and placing go through it, so the height promised by heightForWidth() matches
 * what setGeometry() lays out at that width. Margins are taken off before breaking and added back
 * to the measured size. The layout owns its items until takeAt() hands one out.
 */
#include "ui/controls/flow.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

#include <limits>

namespace tovanel {

Flow::Flow(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent)
    , lineSpacing_(lineSpacing)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

Flow::~Flow()
{
    // QLayout does not delete the items of a subclass; takeAt(0) returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void Flow::setLineSpacing(int lineSpacing)
{
    lineSpacing_ = lineSpacing;
    invalidate();
}

void Flow::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

int Flow::count() const
{
    return int(items_.size());
}

QLayoutItem* Flow::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* Flow::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations Flow::expandingDirections() const
{
    return {};
}

bool Flow::hasHeightForWidth() const
{
    return true;
}

QList<Flow::Line> Flow::lines(int width) const
{
    const int gap = qMax(0, spacing());
    QList<Line> done;
    Line current;
    for (int i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_.at(i);
        // A hidden widget takes no place, as if it were not in the row.
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        if (current.items.isEmpty()) {
            current.width = ideal.width();
        } else if (qint64(current.width) + gap + ideal.width() > width) {
            done.append(current);
            // Height starts at 0 because the qMax below takes in this item's height.
            current = Line { {}, ideal.width(), 0 };
        } else {
            current.width += gap + ideal.width();
        }
        current.items.append(i);
        current.height = qMax(current.height, ideal.height());
    }
    if (!current.items.isEmpty())
        done.append(current);
    return done;
}

QSize Flow::measureContents(int width) const
{
    const QList<Line> broken = lines(width);
    int widest = 0;
    int height = 0;
    for (const Line& line : broken) {
        widest = qMax(widest, line.width);
        height += line.height;
    }
    if (broken.size() > 1)
        height += lineSpacing_ * int(broken.size() - 1);
    return { widest, height };
}

QSize Flow::measure(int width) const
{
    const QMargins margins = contentsMargins();
    return measureContents(width - margins.left() - margins.right()).grownBy(margins);
}

int Flow::heightForWidth(int width) const
{
    return measure(width).height();
}

QSize Flow::sizeHint() const
{
    // A width no real row reaches gives the one-line size; half the maximum leaves room for the
    // margin arithmetic.
    return measure(std::numeric_limits<int>::max() / 2);
}

QSize Flow::minimumSize() const
{
    // Narrow enough for the widest single item, so the row can break down to one item per line.
    QSize least;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            least = least.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return least.grownBy(margins);
}

void Flow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int gap = qMax(0, spacing());
    // Lines run from the right in a right-to-left interface, as the box layouts' rows do.
    const Qt::LayoutDirection direction
        = parentWidget() ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
    int y = inner.top();
    for (const Line& line : lines(inner.width())) {
        int x = inner.left();
        for (const int index : line.items) {
            QLayoutItem* item = items_.at(index);
            const QSize ideal = item->sizeHint();
            // x counts from the left and visualRect mirrors it. In an inner rectangle 100 wide
            // that starts at 0, an item 30 wide at x 0 lands at 70 when the direction is right to
            // left.
            item->setGeometry(QStyle::visualRect(
                direction, inner, QRect(QPoint(x, y + (line.height - ideal.height()) / 2), ideal)));
            x += ideal.width() + gap;
        }
        y += line.height + lineSpacing_;
    }
}

} // namespace tovanel
