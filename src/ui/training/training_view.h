#pragma once

#include "compute/provider.h"
#include "compute/thinking.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tovanel {

class AppController;
class ChatInput;
class Conversation;
class InstructionsEditor;
class PausedWatching;
class ReferenceNotes;
struct Settings;
class ShotBox;
class WaitLines;
class Training;

// The main window's page of a running training: a header, a left column with the snapshot tools,
// the snapshot looked at, the browse row, the watching switch and the instructions box, the
// conversation column and a footer with the leaving and saving buttons. It keeps only the text
// being edited in the instructions box; everything else is read from the training as it changes.
class TrainingView : public QWidget {
    Q_OBJECT

public:
    TrainingView(AppController* controller, Training* training, QWidget* parent = nullptr);

    Training* training() const;

    // The label of the send button: "…" while busy, "Try again" while a new behavior's opening
    // answer is missing, else "Send".
    static QString sendLabel(const Training& training);
    // The models the "Refine with" menu offers, in order: the current one first when it is not a
    // candidate.
    static QList<ModelRef> refineChoices(const Settings& settings, const std::optional<ModelRef>& current);
    // A model as the menu names it: its id, " · " and its provider's name, "?" without one.
    static QString modelText(const Settings& settings, const ModelRef& ref);
    // The levels the "Thinking" menu offers; none without a model or its provider.
    static QList<Thinking> thinkingChoices(const Settings& settings, const std::optional<ModelRef>& ref);
    // "0/0" without a shot, else "2/3 · 14:05:09", and " · goes with your next message" while
    // the shot has not gone to the model.
    static QString position(const Training& training);

    // For the tests and the screenshots: the page's controls.
    QPushButton* takeSnapshotButton() const { return takeSnapshot_; }
    QPushButton* flagsButton() const { return flags_; }
    QPushButton* analyzeButton() const { return analyze_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextShotButton() const { return nextShot_; }
    QLabel* positionLabel() const { return position_; }
    QLabel* takeProblemLabel() const { return takeProblem_; }
    PausedWatching* watchingSwitch() const { return switch_; }
    QPushButton* regenerateButton() const { return regenerate_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* cancelEditButton() const { return cancelEdit_; }
    QPushButton* doneEditButton() const { return doneEdit_; }
    InstructionsEditor* editor() const { return editor_; }
    QLabel* instructionsNote() const { return instructionsNote_; }
    QPlainTextEdit* instructionsText() const { return instructionsText_; }
    ReferenceNotes* referenceNotes() const { return notes_; }
    Conversation* conversation() const { return conversation_; }
    WaitLines* waitLines() const { return waitLines_; }
    ChatInput* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    QComboBox* modelMenu() const { return modelMenu_; }
    QComboBox* thinkingMenu() const { return thinkingMenu_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* compileButton() const { return compile_; }
    QPushButton* saveButton() const { return save_; }
    const std::optional<QString>& editing() const { return editing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* header();
    QWidget* left();
    QWidget* instructionsBox();
    QWidget* right();
    QWidget* footer();
    void refresh();
    void refreshMenus();
    void refreshInstructions();
    void setWatching(bool on);
    void startEditing();
    void finishEditing(bool keep);
    // The training's own work that these buttons start.
    void regenerateInstructions();
    void analyzeShown();

    AppController* controller_ = nullptr;
    QPointer<Training> training_;
    std::optional<QString> editing_;
    // The menus are being filled: their selection signals are not the user's.
    bool fillingMenus_ = false;
    QList<ModelRef> modelChoices_;
    QList<Thinking> levelChoices_;

    QLabel* name_ = nullptr;
    QPushButton* takeSnapshot_ = nullptr;
    QPushButton* flags_ = nullptr;
    QPushButton* analyze_ = nullptr;
    QLabel* takeProblem_ = nullptr;
    ShotBox* shot_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* nextShot_ = nullptr;
    QLabel* position_ = nullptr;
    QWidget* switchRow_ = nullptr;
    PausedWatching* switch_ = nullptr;
    QPushButton* regenerate_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* cancelEdit_ = nullptr;
    QPushButton* doneEdit_ = nullptr;
    QStackedWidget* body_ = nullptr;
    InstructionsEditor* editor_ = nullptr;
    QLabel* instructionsNote_ = nullptr;
    QPlainTextEdit* instructionsText_ = nullptr;
    QWidget* notesBlock_ = nullptr;
    ReferenceNotes* notes_ = nullptr;
    Conversation* conversation_ = nullptr;
    WaitLines* waitLines_ = nullptr;
    ChatInput* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QComboBox* modelMenu_ = nullptr;
    QComboBox* thinkingMenu_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* compile_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace tovanel
