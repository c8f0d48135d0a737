#pragma once

#include "base/observable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovanel {

class StopKeyListener;

// The one sure way for the user to stop all acting at once, whatever program is in front:
// Ctrl+Alt+Backspace. Inside this program an application-wide event filter hears it and keeps it
// from every window; in other programs the platform's listener hears it without taking it from
// them. It looks at key presses only to test for that one combination, and keeps none.
// Main thread only; lives as long as the application controller.
class StopKey : public QObject {
    Q_OBJECT

public:
    // `stop` runs on the main thread each time the key is heard.
    explicit StopKey(std::function<void()> stop, QObject* parent = nullptr);
    ~StopKey() override;

    // Where the key is heard in other programs; held, not owned. Without one it is heard only
    // inside this program.
    void setListener(StopKeyListener* listener) { listener_ = listener; }

    // Adds what is missing: the filter inside this program the first time, the listener for other
    // programs whenever one is set. May be called any number of times.
    void install();

    // Whether the key is heard in other programs as well.
    bool heardEverywhere() const { return heardEverywhere_.get(); }
    // Why it is not, for the warning the user sees while acting; nothing when it is.
    std::optional<QString> whyNotEverywhere() const;

    // Whether a key press is the stop key: Backspace with exactly Control and Alt among Shift,
    // Control, Alt and Meta. Caps Lock and keypad state do not matter.
    static bool isStopKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    void heardEverywhereChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> stop_;
    StopKeyListener* listener_ = nullptr;
    bool filtering_ = false;
    Observable<bool> heardEverywhere_ { this, &StopKey::heardEverywhereChanged, false };
};

} // namespace tovanel
