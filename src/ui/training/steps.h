#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tovanel {

enum class BehaviorKind;

// The three steps of making a behavior ("Area", "Train", "Schedule and languages"): the current one
// filled in the watching colour, those before it ticked off, those after it numbered and outlined.
// A number outside 1 to 3 highlights none. An identification behavior has no languages, so its
// last step is "Schedule".
class Steps : public QWidget {
    Q_OBJECT

public:
    Steps(int current, BehaviorKind kind, QWidget* parent = nullptr);

    int current() const { return current_; }
    // The names shown, in order.
    QStringList names() const { return names_; }
    // The name of the last step for a behavior of this kind.
    static QString lastStep(BehaviorKind kind);

private:
    int current_ = 0;
    QStringList names_;
};

// One segment of the Paused/Watching switch: its whole 84 by 28 rectangle takes the click.
class SwitchSegment : public QAbstractButton {
    Q_OBJECT

public:
    SwitchSegment(const QString& label, QWidget* parent = nullptr);

    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    // At least the segment's usual width, wider where its word needs it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool chosen_ = false;
};

// The two-segment switch of a behavior's watching flag. Clicking a segment calls `set` with its
// value, also when it is already chosen; the switch itself shows a change only once its owner
// gives it the new value.
class PausedWatching : public QWidget {
    Q_OBJECT

public:
    PausedWatching(bool watching, std::function<void(bool)> set, QWidget* parent = nullptr);

    void setWatching(bool watching);
    bool watching() const { return watching_; }
    SwitchSegment* paused() const { return paused_; }
    SwitchSegment* watchingSegment() const { return watchingSegment_; }

private:
    bool watching_ = false;
    std::function<void(bool)> set_;
    SwitchSegment* paused_ = nullptr;
    SwitchSegment* watchingSegment_ = nullptr;
};

} // namespace tovanel
