#pragma once

#include "platform/input.h"
#include "platform/x11/x11_connection.h"

#include <QHash>

#include <memory>
#include <string_view>

class QTimer;

namespace tovanel::x11 {

// Posts input through the XTEST extension, which the X server delivers exactly as it delivers the
// user's own. Characters are typed through the keyboard map: a character some key gives is typed
// with that key (and Shift when its shifted level gives it); any other is typed with a key that
// gives nothing, bound to the character for the moment of typing and freed afterwards. Text goes
// out in runs of keys; a run that needed such bound keys is followed by a pause while the
// programs read the map, spent in the event loop.
class X11Input final : public Input {
public:
    // `hands` tells how long the user's hands have been still; held, not owned.
    X11Input(const Connection& connection, const IdleClock& hands);
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    std::optional<QString> withheld() const override;
    InputHeld held() const override;
    bool click(ClickKind kind, const QPointF& at) override;
    bool scroll(bool up, const QPointF& at) override;
    bool press(const KeyStroke& stroke) override;
    QCoro::Task<Typed> type(QString text, std::function<bool()> goOn = {}) override;
    std::optional<QPointF> pointer() const override;
    void movePointer(const QPointF& to) override;
    std::optional<TimePoint> lastPosted() const override { return lastPosted_; }
    double handsStill() const override;

    // Whether the core modifier state shows Shift, Control, Alt or Super held down. Keys and text
    // are not posted then: a key the user holds would combine with them, and a letter typed while
    // Control is down is a command to the program, not text.
    static bool userHoldsModifiers(uint16_t coreState);

    // Why acting is withheld, from what the session and the server offer; nothing when it is not.
    static std::optional<QString> withheldFor(bool wayland, bool xtest, bool xinput2);

    // The most characters typed in one run, between two turns of the event loop.
    static constexpr size_t runLength = 32;

private:
    // What one run of keys came to.
    struct Run {
        // The characters that went out (1 for a stroke).
        size_t posted = 0;
        // A character could not be typed, or the stroke not be pressed: nothing after it is.
        bool broken = false;
    };

    void fake(uint8_t type, uint8_t detail, const QPointF& at = {});
    void tap(uint8_t keycode, bool shifted, uint8_t shiftKeycode);
    void roundTrip() const;
    void posted();
    bool modifiersHeld() const;
    // Posts the stroke, or the first run of the characters.
    Run act(std::u32string_view chars, std::optional<KeyStroke> stroke);
    // How much longer keys bound for typing must stay bound before the programs have read them.
    std::chrono::milliseconds settling() const;
    // Frees the keys bound for typing once the programs have had time to read the map.
    void unbind();

    const Connection& connection_;
    const IdleClock& hands_;
    bool xtest_ = false;
    bool xinput2_ = false;
    std::optional<TimePoint> lastPosted_;
    // Spare keys bound for typing and not yet freed: keycode to keysym.
    QHash<uint8_t, quint32> bound_;
    TimePoint boundPostedAt_;
    std::unique_ptr<QTimer> unbindTimer_;
    bool screenSaver_ = false;
    // Cleared when the input goes, so that typing resumed afterwards touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel::x11
