#pragma once

#include "platform/capturer.h"

#include <xcb/xcb.h>

#include <QRect>

#include <memory>

namespace tovanel::x11 {

class Connection;

// Reports of drawing through the DAMAGE extension, read back as regions through XFixes.
//
// Each record holds a damage object of its own at the "non-empty" level: the server keeps adding
// what is drawn to one region and sends at most one event until that region is read and emptied,
// so a busy window costs no stream of events, and nothing can overflow. That one event also says
// when there is nothing to read: a window's record without it since its last read, read after an
// exchange with the server that brought in every event sent before it (the window list makes one
// at every call), answers that nothing was drawn without asking. Otherwise reading is one round
// trip, which also orders it before any picture taken after it on the same connection.
//
// A window's record answers that it lost count once the window was unmapped, mapped again,
// reparented or resized: the server may then give it new storage for its pixels, which is not
// reported as drawing. Short of that, and of the window's end, its record is trusted for ever: the
// server copies a window's drawing to the screen only as it reports it, so drawing it misses is
// drawing nobody sees.
class DamageReports {
public:
    explicit DamageReports(const Connection& connection);
    // Records still held elsewhere stop reporting: they answer that they lost count.
    ~DamageReports();
    DamageReports(const DamageReports&) = delete;
    DamageReports& operator=(const DamageReports&) = delete;

    // Whether the server reports drawing at all.
    bool available() const;

    // Nothing when drawing cannot be reported, or when the window does not exist.
    std::unique_ptr<Damage> followWindow(xcb_window_t window);
    std::unique_ptr<Damage> followScreen(const QRect& rect);

    // Told after every picture of the screen inside `rect`: `ours` is the part that this program's
    // own windows covered. Drawing beneath them never reaches the screen, so no damage is reported
    // for it although the picture, which leaves them out, would change; records of the screen
    // over such a part cannot vouch for anything until a picture finds none of ours there.
    void screenShot(const QRect& rect, const QRect& ours);

    // What the reports share with their records, which may outlive them.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace tovanel::x11
