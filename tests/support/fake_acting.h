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
// Text is typed in runs of `runLength` characters, each written down as a "type" line of its own.
class FakeInput final : public Input {
    bool guarding_ = false;

public:
    std::optional<QString> withheld() const override { return withheldReason; }
    InputHeld held() const override;
    void guarded(const std::function<void()>& step) override;
    QCoro::Task<bool> settled(CancelToken cancel) override;
    void followPointer(bool on) override { following += on ? 1 : -1; }
    bool click(ClickKind kind, const QPointF& at) override;
    bool scroll(bool up, const QPointF& at) override;
    bool press(const KeyStroke& stroke) override;
    QCoro::Task<Typed> type(QString text, std::function<bool()> goOn = {}, CancelToken cancel = {}) override;
    std::optional<QPointF> pointer() const override { return pointerAt; }
    void movePointer(const QPointF& to) override;
    std::optional<TimePoint> lastPosted() const override { return last; }
    double handsStill() const override { return stillSeconds; }

    QStringList posted;
    // Posts made outside a guarded step: none should be.
    int unguarded = 0;
    // How many jobs have the pointer followed now; posts made while none had: none should be.
    int following = 0;
    int unfollowed = 0;
    // Waits in settled() until the token is cancelled, as for keys bound a moment ago.
    bool settlesUntilCancelled = false;
    int settles = 0;
    std::optional<QString> withheldReason;
    // What holds the input back; with `heldAfterPosts`, only once that many lines were posted.
    InputHeld holding = InputHeld::free;
    int heldAfterPosts = 0;
    qsizetype runLength = 1000;
    // Runs between two runs of typed keys, before the caller is asked whether to go on (which it is
    // before every run, the first included).
    std::function<void()> betweenRuns;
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
    bool hasFocus(const WindowInfo& window) const override;
    void activate(quint32 id) override;
    FrontOver over(const QPointF& at, const WindowInfo& target) const override;

    std::optional<WindowInfo> inUse;
    // Asked with the target's id and the point; clear when not set.
    std::function<FrontOver(const QPointF&, quint32)> covering;
    int activeAfterLooks = 1;
    // The window with the keyboard focus; the window in use when not set.
    std::optional<quint32> focus;
    // Windows that activate() may bring in front, by id; others come in front as bare windows.
    QList<WindowInfo> known;

    QList<quint32> activations;
    mutable int looks = 0;

protected:
    quint32 activeId() const override { return focus ? *focus : inUse ? inUse->id : 0; }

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
