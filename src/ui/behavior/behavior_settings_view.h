#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tovanel {

class AppController;
class AreaFields;
class Checkbox;
class InstructionsEditor;
class NameField;
class NotInUseChoice;
class ReferenceNotes;
class ScheduleFields;
class WhatItWillDo;
struct BehaviorDraft;

// The settings page of one stored behavior. Every change goes into the model's settings draft;
// Save writes the draft into the behavior, Cancel, the back button and Escape drop it.
class BehaviorSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit BehaviorSettingsView(AppController* controller, QWidget* parent = nullptr);

    // The completions offered while a reference is typed in the draft's instructions.
    QStringList offered(const QStringList& before, const BehaviorDraft& draft) const;

    bool showing() const { return content_ != nullptr; }
    QString title() const;
    NameField* name() const { return name_; }
    AreaFields* area() const { return area_; }
    ScheduleFields* schedule() const { return schedule_; }
    Checkbox* onDemand() const { return onDemand_; }
    NotInUseChoice* notInUse() const { return notInUse_; }
    InstructionsEditor* instructions() const { return editor_; }
    ReferenceNotes* notes() const { return notes_; }
    WhatItWillDo* rules() const { return rules_; }
    QWidget* languages() const { return languages_; }
    QPushButton* save() const { return save_; }
    QPushButton* cancel() const { return cancel_; }
    QPushButton* back() const { return back_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refresh();
    void cancelDraft();

    AppController* controller_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    NameField* name_ = nullptr;
    AreaFields* area_ = nullptr;
    ScheduleFields* schedule_ = nullptr;
    Checkbox* onDemand_ = nullptr;
    NotInUseChoice* notInUse_ = nullptr;
    InstructionsEditor* editor_ = nullptr;
    ReferenceNotes* notes_ = nullptr;
    WhatItWillDo* rules_ = nullptr;
    QWidget* languages_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* back_ = nullptr;
};

} // namespace tovanel
