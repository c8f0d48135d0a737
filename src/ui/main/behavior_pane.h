#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace tovanel {

class AppController;
class PlainLabel;
class StateLine;

// The right of the behaviors page: the selected behavior on a card, or a hint when none is
// selected. Until the behavior's face is built, the card shows its name and its state line.
class BehaviorPane : public QWidget {
    Q_OBJECT

public:
    explicit BehaviorPane(AppController* controller, QWidget* parent = nullptr);

    // The hint shown, empty while a behavior is shown.
    QString hint() const;
    // The name of the behavior shown, empty while the hint is shown.
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppController* controller_ = nullptr;
    QStackedLayout* card_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* face_ = nullptr;
    PlainLabel* name_ = nullptr;
    StateLine* state_ = nullptr;
};

} // namespace tovanel
