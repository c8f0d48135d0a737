#pragma once

#include "base/clock.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tovanel {

class Waits;

// The model work a person waits for, one line each at the foot of a conversation: what it does
// and the seconds so far ("Reading the snapshot… 12 s"), with its Cancel. The seconds are read
// from the clock the view is given, once a second while anything is shown. Hidden while nothing
// is under way.
class WaitLines : public QWidget {
    Q_OBJECT

public:
    WaitLines(Clock& clock, Waits& waits, QWidget* parent = nullptr);
    ~WaitLines() override;

    // A line's text at `nowMs`.
    static QString text(const QString& what, qint64 sinceMs, qint64 nowMs);

    // For the tests and the screenshots: the lines as shown and their Cancel buttons, oldest first.
    QStringList texts() const;
    QList<QPushButton*> cancelButtons() const { return buttons_; }

private:
    void rebuild();
    void tick();

    Clock& clock_;
    QPointer<Waits> waits_;
    QList<QLabel*> labels_;
    QList<QPushButton*> buttons_;
    Clock::TimerId timer_ = 0;
};

} // namespace tovanel
