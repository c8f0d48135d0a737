#pragma once

#include "ui/main/mark_view.h"

namespace tovanel {

// The leading side of the main window's title row: the animated mark at title size and nothing
// else. The window names itself through its icon and the window list, not through title text.
class TitleView : public MarkView {
public:
    static constexpr qreal markSize = 16;

    explicit TitleView(Mood* mood, QWidget* parent = nullptr)
        : MarkView(markSize, mood, parent)
    {
    }
};

} // namespace tovanel
