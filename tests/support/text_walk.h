#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QWidget;

namespace tovanel::testing {

// One run of text a widget draws, caught by painting the widget into a recorder rather than a
// screen, so custom-painted controls are read the same way as labels and buttons.
struct DrawnText {
    QString text;
    QFont font;
    // Where the run lies, in the widget's coordinates: its advance by its ascent and descent.
    QRectF box;
    // The part of the widget the run can show in: the widget (a push button within its side
    // frames and margins), cut by the painter's clip and by every parent it sits in (a scrolled page's
    // viewport only across, where nothing scrolls).
    QRectF room;
};

// The texts a widget draws itself, without its children's, in the order it draws them.
QList<DrawnText> drawnTexts(QWidget* widget);

// Visits a visible widget and every visible widget inside it, each with the texts it draws.
void walkTexts(QWidget* top, const std::function<void(QWidget*, const QList<DrawnText>&)>& visit);

// How a run of text is cut by the edges of its room (more than a pixel across, two down, for
// antialiasing), or nothing when it shows whole.
QString cutShort(const DrawnText& drawn);

// A readable path naming a widget by its class and object name from its window down, for a failure.
QString widgetPath(const QWidget* widget);

} // namespace tovanel::testing
