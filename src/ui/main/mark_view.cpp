#include "ui/main/mark_view.h"

#include "ui/main/mark.h"
#include "ui/main/mood.h"

#include <QPainter>
#include <QWindow>

#include <cmath>

namespace tovanel {

MarkView::MarkView(qreal size, Mood* mood, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , mood_(mood)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (mood) {
        connect(mood, &Mood::levelsChanged, this, qOverload<>(&QWidget::update));
        // Seen while its window is on screen: shown, not minimised, and exposed by the window system
        // (a window hidden to the tray, or on another desktop, is not).
        view_ = mood->addView([this] {
            const QWindow* handle = window()->windowHandle();
            return isVisible() && !window()->isMinimized() && handle && handle->isExposed();
        });
    }
}

MarkView::~MarkView()
{
    if (mood_)
        mood_->removeView(view_);
}

QSize MarkView::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return { side, side };
}

void MarkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Mark::draw(painter, QRectF(0, 0, size_, size_), mood_ ? mood_->levels() : Mark::full());
}

} // namespace tovanel
