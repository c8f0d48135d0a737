#pragma once

#include <QEvent>
#include <QObject>

namespace tovanel::testing {

// Counts the paints the widgets it is installed on receive: a figure or a check that no repaint
// happened is worth only as much as the proof that painting was seen at all.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace tovanel::testing
