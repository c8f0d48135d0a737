/*
 * Paints the mark with the name "Tovanel" after it and repaints whenever the mood's levels change.
 * The size hint and the painting rest on the same mark side, gap and heading font, so they have to
 * change together. Without a mood the mark is drawn full.
 */
#include "ui/main/title_view.h"

#include "ui/main/mark.h"
#include "ui/main/mood.h"
#include "ui/theme.h"

#include <QPainter>

namespace tovanel {

namespace {
constexpr int markSide = 18;
constexpr int spacing = 8;
} // namespace

TitleView::TitleView(Mood* mood, QWidget* parent)
    : QWidget(parent)
    , mood_(mood)
{
    // Clicks pass to the title row, which moves the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (mood)
        connect(mood, &Mood::levelsChanged, this, qOverload<>(&QWidget::update));
}

QSize TitleView::sizeHint() const
{
    QFont font = Theme::heading();
    const int text = QFontMetrics(font).horizontalAdvance(QStringLiteral("Tovanel"));
    // The taller of mark and text decides the height.
    return { markSide + spacing + text, std::max(markSide, QFontMetrics(font).height()) };
}

void TitleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QList<double> levels = mood_ ? mood_->levels() : Mark::full();
    // Centres the mark: in a row 28 tall it starts 5 pixels down.
    const int top = (height() - markSide) / 2;
    painter.drawImage(QPoint(0, top), Mark::image(QSize(markSide, markSide), levels, devicePixelRatioF()));
    painter.setFont(Theme::heading());
    painter.setPen(Theme::text());
    painter.drawText(QRect(markSide + spacing, 0, width() - markSide - spacing, height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tovanel"));
}

} // namespace tovanel
