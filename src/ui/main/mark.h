#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>

namespace tovanel {

// The program's mark: nine bars whose heights follow nine levels between 0 and 1.
namespace Mark {

// The nine levels all 1.0.
QList<double> full();
// The mark drawn with the given levels on a transparent square of the given size.
QImage image(const QSize& size, const QList<double>& levels, qreal devicePixelRatio = 1.0);
// The window and application icon: the full mark in a few sizes.
QIcon icon();

} // namespace Mark

} // namespace tovanel
