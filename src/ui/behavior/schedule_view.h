#pragma once

#include <QWidget>

class QLabel;

namespace tovanel {

class AppController;
class NameField;
class ScheduleFields;

// The last step of making a behavior: its name, its schedule, what it watches, then back to the
// training or start watching. It edits the behavior being made in place; nothing is stored here.
class ScheduleView : public QWidget {
    Q_OBJECT

public:
    explicit ScheduleView(AppController* controller, QWidget* parent = nullptr);

    // Whether anything is shown: a behavior being made and its training.
    bool showing() const { return content_ != nullptr; }
    NameField* name() const { return name_; }
    ScheduleFields* schedule() const { return schedule_; }
    QLabel* watches() const { return watches_; }
    // "{count} instructions, from training".
    QLabel* instructionCount() const { return count_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refresh();

    AppController* controller_ = nullptr;
    QWidget* content_ = nullptr;
    NameField* name_ = nullptr;
    ScheduleFields* schedule_ = nullptr;
    QLabel* watches_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace tovanel
