#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace tovanel {

class AppController;

// The root view of the main window: shows the page of the model's route. Of the settings page only
// the model servers' part is built; the other pages are not built yet, and it names the page it
// stands for.
class MainView : public QWidget {
    Q_OBJECT

public:
    explicit MainView(AppController* controller, QWidget* parent = nullptr);

private:
    void showRoute();
    QWidget* settingsPage();

    AppController* controller_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QLabel* page_ = nullptr;
    // Made when first shown, so a start that never opens settings builds none of it.
    QWidget* settings_ = nullptr;
};

} // namespace tovanel
