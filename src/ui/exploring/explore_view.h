#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QStackedLayout;

namespace tovanel {

class AppModel;
class Engine;
class ExploreChip;
class ExploreConversation;
class ExploreLeft;
class Exploration;
class Mood;
class OffOn;
class RecordEditor;

// The whole content of the exploring window, in bands: the head, the row of chips and switches,
// the body (the left column beside the conversation or the record editor) and the foot. It only
// shows the exploration and calls its operations. It is made anew whole when the interface language
// changes, so every text is made again in the new language.
class ExploreView : public QWidget {
    Q_OBJECT

public:
    // What the view reaches beyond the exploration.
    struct Around {
        AppModel* model = nullptr;
        // Its state changes redraw the views; none in tests that need none.
        Engine* engine = nullptr;
        Mood* mood = nullptr;
        std::function<void()> showMainWindow;
        // Shows the servers' settings, for a turn the server did not answer.
        std::function<void()> openSettings;
        // Stops the exploration and closes the window; the view may be gone once it has run.
        std::function<void()> stopExploring;
    };

    ExploreView(Exploration* exploration, Around around, QWidget* parent = nullptr);

    // "Project · {name}", "Behavior · {name}" or "System".
    QString levelTitle() const;

    // The parts of the current build, for the tests; a language change replaces them.
    QLabel* levelName() const { return levelName_; }
    QPushButton* mainWindowButton() const { return mainWindow_; }
    QList<ExploreChip*> chips() const;
    OffOn* actSwitch() const { return act_; }
    OffOn* selfImproveSwitch() const { return selfImprove_; }
    ExploreLeft* left() const { return left_; }
    ExploreConversation* conversation() const { return conversation_; }
    // The editor while a record is open, else none.
    RecordEditor* editor() const { return editor_; }
    // Whether the conversation column is the one shown in the body.
    bool showsConversation() const;
    QLabel* footText() const { return footText_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* stopButton() const { return stop_; }

private:
    void build();
    void showName();
    void showChips();
    void showEditing();
    void showFoot();

    QPointer<Exploration> exploration_;
    Around around_;
    QString language_;
    bool rebuildQueued_ = false;
    QWidget* content_ = nullptr;
    QLabel* levelName_ = nullptr;
    QPushButton* mainWindow_ = nullptr;
    QHBoxLayout* chipsRow_ = nullptr;
    OffOn* act_ = nullptr;
    OffOn* selfImprove_ = nullptr;
    ExploreLeft* left_ = nullptr;
    QStackedLayout* body_ = nullptr;
    ExploreConversation* conversation_ = nullptr;
    RecordEditor* editor_ = nullptr;
    QLabel* footText_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
};

} // namespace tovanel
