#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace tovanel {

class AppController;
class BehaviorPane;
class BehaviorSettingsView;
class ScheduleView;
class ProjectsList;
class StatusBar;
class TrainingView;

// The whole content of the main window under its title bar: a hairline rule, the page of the
// model's route and the status bar. It is made anew whole when the interface language changes, so
// every text below it is made again in the new language. Pages that are not built yet show what
// they stand for.
class MainView : public QWidget {
    Q_OBJECT

public:
    explicit MainView(AppController* controller, QWidget* parent = nullptr);

    // The page shown now.
    QWidget* page() const;
    // The parts of the current build; a language change replaces them.
    ProjectsList* projectsList() const { return projects_; }
    BehaviorPane* behaviorPane() const { return pane_; }
    StatusBar* statusBar() const { return status_; }
    // These two pages are made when first shown: nothing before that.
    BehaviorSettingsView* behaviorSettings() const { return behaviorSettings_; }
    ScheduleView* schedule() const { return schedule_; }
    // The training page while it is shown.
    TrainingView* training() const { return training_; }
    // The text standing for a page that is not built yet; empty on the built pages.
    QString placeholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void showRoute();
    QWidget* settingsPage();
    BehaviorSettingsView* behaviorSettingsPage();
    ScheduleView* schedulePage();
    void showTraining();
    void dropTraining();

    AppController* controller_ = nullptr;
    // The language the content was made in.
    QString language_;
    bool rebuildQueued_ = false;
    QWidget* content_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* behaviors_ = nullptr;
    ProjectsList* projects_ = nullptr;
    BehaviorPane* pane_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* empty_ = nullptr;
    BehaviorSettingsView* behaviorSettings_ = nullptr;
    ScheduleView* schedule_ = nullptr;
    TrainingView* training_ = nullptr;
    // Made when first shown, so a start that never opens them builds none of them.
    QWidget* settings_ = nullptr;
    StatusBar* status_ = nullptr;
};

} // namespace tovanel
