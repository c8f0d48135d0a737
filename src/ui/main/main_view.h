#pragma once

#include <QWidget>

class QLabel;

namespace tovanel {

class AppController;

// The root view of the main window: shows the page of the model's route. The pages are not built
// yet; it names the page it stands for.
class MainView : public QWidget {
    Q_OBJECT

public:
    explicit MainView(AppController* controller, QWidget* parent = nullptr);

private:
    void showRoute();

    AppController* controller_ = nullptr;
    QLabel* page_ = nullptr;
};

} // namespace tovanel
