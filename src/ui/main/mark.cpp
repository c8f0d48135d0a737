#include "ui/main/mark.h"

#include "ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace tovanel::Mark {

QList<double> full()
{
    return QList<double>(9, 1.0);
}

QImage image(const QSize& size, const QList<double>& levels, qreal devicePixelRatio)
{
    QImage picture(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    const int count = 9;
    const qreal gap = w / (count * 3.0);
    const qreal bar = (w - gap * (count + 1)) / count;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::text());
    for (int i = 0; i < count; ++i) {
        const double level = std::clamp(i < levels.size() ? levels.at(i) : 1.0, 0.0, 1.0);
        // The middle bars stand tallest, so the full mark reads as one rounded shape.
        const double shape = 1.0 - std::abs(i - (count - 1) / 2.0) / (count * 0.9);
        const qreal height = std::max(bar, h * 0.9 * shape * level);
        const qreal x = gap + i * (bar + gap);
        painter.drawRoundedRect(QRectF(x, (h - height) / 2, bar, height), bar / 2, bar / 2);
    }
    return picture;
}

QIcon icon()
{
    QIcon result;
    for (const int side : { 16, 32, 64, 128 })
        result.addPixmap(QPixmap::fromImage(image(QSize(side, side), full())));
    return result;
}

} // namespace tovanel::Mark
