#pragma once

#include "compute/provider.h"
#include "compute/thinking.h"
#include "exploring/explore_turn.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace tovanel {

class AppModel;
class Clock;
class WaitLines;
class ChatInput;
class Exploration;
struct Settings;

// The exploring window's conversation: the transcript of turns, then the input row and the row
// that chooses the model and its thinking. Everything it shows comes from the exploration.
class ExploreConversation : public QWidget {
    Q_OBJECT

public:
    // `clock` counts the seconds of the work being waited for.
    ExploreConversation(Exploration* exploration, AppModel* model, Clock& clock, QWidget* parent = nullptr);

    // The entry that shows one turn. A model's text is shown as plain text, selectable, never as
    // rich text or links. A note that offers the servers' settings calls `openSettings` from its link.
    static QWidget* turn(
        const ExploreTurn& turn, Exploration* exploration, const std::function<void()>& openSettings = {});
    // The models offered: the defaults' candidates, with the model in use first when it is not
    // among them.
    static QList<ModelRef> choices(const Exploration& exploration, const Settings& settings);
    // The thinking levels the model in use offers; none without a known provider for it.
    static QList<Thinking> thinkingChoices(const Exploration& exploration, const Settings& settings);
    // The model picker's title of a model: the provider's name (or "?") and the model's id.
    static QString title(const ModelRef& ref, const Settings& settings);
    // The foot's counts: asked, answered and records, joined by " · ".
    static QString foot(const Exploration& exploration);

    // The parts, for the tests.
    QList<QWidget*> entries() const { return entries_; }
    QScrollArea* transcript() const { return scroll_; }
    WaitLines* waitLines() const { return waitLines_; }
    ChatInput* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    QComboBox* modelPicker() const { return models_; }
    QComboBox* thinkingPicker() const { return levels_; }

signals:
    // The link of a failed turn's note was followed.
    void settingsAsked();

private:
    // Keeps the entries of turns that did not change and makes the rest again.
    void showTurns();
    void showBusy();
    void showChoices();
    void scrollToNewest();

    // The window may outlive the exploration for a moment while it closes.
    QPointer<Exploration> exploration_;
    AppModel* model_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    WaitLines* waitLines_ = nullptr;
    QVBoxLayout* transcriptLayout_ = nullptr;
    QList<ExploreTurn> shown_;
    bool drawn_ = false;
    // A new turn came a moment ago: the transcript keeps to its bottom while it grows.
    bool following_ = false;
    QTimer* followEnd_ = nullptr;
    QList<QWidget*> entries_;
    ChatInput* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QComboBox* models_ = nullptr;
    QComboBox* levels_ = nullptr;
    QList<ModelRef> offered_;
    QList<Thinking> levelsOffered_;
};

} // namespace tovanel
