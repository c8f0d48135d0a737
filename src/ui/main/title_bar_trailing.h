#pragma once

#include <QWidget>

namespace tovanel {

class AppController;

// The controls at the right of the main window's title bar. Empty until the main window's views
// are built.
class TitleBarTrailing : public QWidget {
    Q_OBJECT

public:
    explicit TitleBarTrailing(AppController* controller, QWidget* parent = nullptr);

private:
    AppController* controller_ = nullptr;
};

} // namespace tovanel
