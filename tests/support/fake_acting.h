#pragma once

#include "platform/front_window.h"
#include "platform/input.h"
#include "platform/raw_input.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovanel {

// Input that posts nothing and writes down what it was asked to post, one line each:
// "click left 10,20", "scroll up 10,20", "press ctrl+alt+shift+super+0x74", "type TEXT", "move 10,20".
class FakeInput final : public Input {
public:
    std::optional<QString> withheld() const override { return withheldReason; }
    void click(ClickKind kind, const QPointF& at) override;
    void scroll(bool up, const QPointF& at) override;
    bool press(const KeyStroke& stroke) override;
    bool type(const QString& text) override;
    std::optional<QPointF> pointer() const override { return pointerAt; }
    void movePointer(const QPointF& to) override;
    std::optional<TimePoint> lastPosted() const override { return last; }
    double handsStill() const override { return stillSeconds; }

    QStringList posted;
    std::optional<QString> withheldReason;
    double stillSeconds = 10;
    // What press and type answer.
    bool postable = true;
    std::optional<TimePoint> last;
    // Where the pointer is; clicks and scrolls move it, as real ones do.
    std::optional<QPointF> pointerAt = QPointF(1, 1);
};

// A window manager the test steers: which window is in use, what the covering test answers, and
// after how many looks an activated window comes in front (never when negative).
class FakeFrontWindow final : public FrontWindow {
public:
    std::optional<WindowInfo> window() const override;
    void activate(quint32 id) override;
    FrontOver over(const QPointF& at, const WindowInfo& target) const override;

    std::optional<WindowInfo> inUse;
    // Asked with the target's id and the point; clear when not set.
    std::function<FrontOver(const QPointF&, quint32)> covering;
    int activeAfterLooks = 1;
    // Windows that activate() may bring in front, by id; others come in front as bare windows.
    QList<WindowInfo> known;

    QList<quint32> activations;
    mutable int looks = 0;

protected:
    quint32 activeId() const override { return inUse ? inUse->id : 0; }

private:
    std::optional<quint32> coming_;
    mutable int looksSinceActivation_ = 0;
};

// A stop-key listener the test presses the key on.
class FakeStopKeyListener final : public StopKeyListener {
public:
    void listen(std::function<void()> heard) override;
    bool heardEverywhere() const override { return everywhere; }
    std::optional<QString> whyNotEverywhere() const override;

    // Presses the key in another program.
    void press() const;

    bool everywhere = true;
    int listens = 0;

private:
    std::function<void()> heard_;
};

} // namespace tovanel
