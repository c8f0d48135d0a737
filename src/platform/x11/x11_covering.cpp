#include "platform/x11/x11_covering.h"

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_front_window.h"

#include <QPoint>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace tovanel::x11 {

struct X11Covering::Impl {
    Impl(const Connection& connection, const X11FrontWindow& front)
        : connection(connection)
        , front(front)
    {
    }

    struct Answer {
        quint32 window = 0;
        // In the window's own pixels.
        QRect rect;
        bool hidden = false;
        // Asked since the askers were last told of a change. One not asked again then is forgotten
        // at the next working out: a window that moved, closed or stopped asking leaves nothing
        // behind.
        bool asked = true;
    };

    const Connection& connection;
    const X11FrontWindow& front;
    // The listener on the connection, from the first question on; 0 before.
    int listener = 0;
    bool due = false;
    std::vector<Answer> answers;
    std::function<void()> changed;

    // Whether the event may change what lies over a window: a top-level window (a frame, under a
    // window manager) mapped, unmapped, moved, resized, restacked or gone, or the window manager's
    // stacking list or window in use changed.
    bool matters(const xcb_generic_event_t& event) const
    {
        switch (event.response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
            return true;
        case XCB_PROPERTY_NOTIFY: {
            const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t&>(event).atom;
            return atom == connection.ewmh()->_NET_CLIENT_LIST_STACKING
                || atom == connection.ewmh()->_NET_ACTIVE_WINDOW;
        }
        default:
            return false;
        }
    }
};

X11Covering::X11Covering(const Connection& connection, const X11FrontWindow& front)
    : d_(std::make_unique<Impl>(connection, front))
{
}

X11Covering::~X11Covering()
{
    if (d_->listener != 0)
        d_->connection.unlisten(d_->listener);
}

void X11Covering::listen()
{
    if (d_->listener != 0)
        return;
    d_->listener = d_->connection.listen([this](const xcb_generic_event_t& event) {
        if (d_->matters(event))
            changed();
    });
    // The same events the window list keeps itself true by; the connection holds one mask for both.
    d_->connection.select(
        d_->connection.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(d_->connection.raw());
}

bool X11Covering::hidden(quint32 window, const QRect& inWindow)
{
    if (window == 0 || inWindow.isEmpty())
        return false;
    listen();
    for (Impl::Answer& answer : d_->answers) {
        if (answer.window == window && answer.rect == inWindow) {
            answer.asked = true;
            return answer.hidden;
        }
    }
    // Not hidden until worked out: a frame too many costs less than a mark standing still in sight.
    d_->answers.push_back({ window, inWindow, false, true });
    changed();
    return false;
}

void X11Covering::setChanged(std::function<void()> changed)
{
    d_->changed = std::move(changed);
}

void X11Covering::changed()
{
    if (d_->due)
        return;
    d_->due = true;
    QTimer::singleShot(0, this, [this] {
        d_->due = false;
        workOut();
    });
}

void X11Covering::workOut()
{
    std::erase_if(d_->answers, [](const Impl::Answer& answer) { return !answer.asked; });
    bool news = false;
    // The stacking order is read once for each window asked about, for all its rectangles together.
    std::vector<quint32> windows;
    for (const Impl::Answer& answer : d_->answers) {
        if (std::find(windows.begin(), windows.end(), answer.window) == windows.end())
            windows.push_back(answer.window);
    }
    for (const quint32 window : windows) {
        const std::optional<QPoint> origin = d_->front.origin(window);
        QRect area;
        for (const Impl::Answer& answer : d_->answers) {
            if (answer.window == window)
                area |= answer.rect;
        }
        const QList<Stacked> above
            = origin ? d_->front.above(window, area.translated(*origin)) : QList<Stacked> {};
        for (Impl::Answer& answer : d_->answers) {
            if (answer.window != window)
                continue;
            const bool hidden
                = origin && FrontWindow::hiddenIn(above, answer.rect.translated(*origin), window);
            news = news || hidden != answer.hidden;
            answer.hidden = hidden;
        }
    }
    // What changed while the answers were read waits in the connection's queue, where the socket no
    // longer tells of it: heard now, it is worked out on the next turn.
    d_->connection.drain();
    if (!news || !d_->changed)
        return;
    for (Impl::Answer& answer : d_->answers)
        answer.asked = false;
    d_->changed();
}

} // namespace tovanel::x11
