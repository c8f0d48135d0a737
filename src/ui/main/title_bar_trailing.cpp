#include "ui/main/title_bar_trailing.h"

namespace tovanel {

TitleBarTrailing::TitleBarTrailing(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
}

} // namespace tovanel
