#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace tovanel::testing {

// Counts the paints the widgets it is installed on receive: a figure or a check that no repaint
// happened is worth only as much as the proof that painting was seen at all.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Everything the paints covered, in the coordinates of the widgets they went to: meant for a
    // counter installed on one widget.
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace tovanel::testing
