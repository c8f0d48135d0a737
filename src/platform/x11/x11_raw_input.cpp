#include "platform/x11/x11_raw_input.h"

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_reply.h"
#include "text/l10n.h"

#include <xcb/screensaver.h>
#include <xcb/xinput.h>

#include <QPointer>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>

namespace tovanel::x11 {

namespace {

// The newest input counts as this program's own when it came this close after its last post.
constexpr double ownPostSeconds = 0.15;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool present(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data != nullptr && data->present != 0;
}

// The X server names the devices behind XTEST input "<master> XTEST pointer" and "... keyboard".
bool postsForXtest(const std::string& name)
{
    auto endsWith = [&name](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    return endsWith("XTEST pointer") || endsWith("XTEST keyboard");
}

} // namespace

struct X11RawInput::Impl {
    std::unique_ptr<Connection> connection;
    QSocketNotifier* notifier = nullptr;
    uint8_t xinputOpcode = 0;
    bool xinput2 = false;
    bool selected = false;
    bool screenSaver = false;
    bool zap = false;
    xcb_atom_t rulesNames = XCB_ATOM_NONE;
    RawInputJudge judge;
    std::function<void()> heard;
    std::function<std::optional<TimePoint>()> lastPosted;
    // Fallback clock: when the user last touched anything, as far as the screen saver tells.
    std::optional<qint64> fallbackUserMs;
    QObject* owner = nullptr;

    void readDevices()
    {
        xcb_connection_t* c = connection->raw();
        auto reply = owned(
            xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
        QSet<int> posters;
        if (reply) {
            for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
                 xcb_input_xi_device_info_next(&it)) {
                const char* name = xcb_input_xi_device_info_name(it.data);
                if (postsForXtest(std::string(name, size_t(it.data->name_len))))
                    posters.insert(it.data->deviceid);
            }
        }
        judge.setPosterDevices(std::move(posters));
    }

    void readKeyboard()
    {
        xcb_connection_t* c = connection->raw();
        const xcb_get_property_cookie_t cookie
            = xcb_get_property(c, 0, connection->root(), rulesNames, XCB_ATOM_STRING, 0, 1024);
        judge.setKeyRoles(Keymap::read(c).roles());
        auto names = owned(xcb_get_property_reply(c, cookie, nullptr));
        zap = names && names->format == 8
            && zapsServer(QByteArray(static_cast<const char*>(xcb_get_property_value(names.get())),
                xcb_get_property_value_length(names.get())));
    }

    void select()
    {
        xcb_connection_t* c = connection->raw();
        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        // Raw events of the master devices (each tells the physical device it came from), and the
        // hierarchy's changes, which the server reports only to a selection for all devices.
        Mask masks[2] {};
        masks[0].head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        masks[0].head.mask_len = 1;
        masks[0].bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        masks[1].head.deviceid = XCB_INPUT_DEVICE_ALL;
        masks[1].head.mask_len = 1;
        masks[1].bits = XCB_INPUT_XI_EVENT_MASK_HIERARCHY;
        const xcb_void_cookie_t cookie
            = xcb_input_xi_select_events_checked(c, connection->root(), 2, &masks[0].head);
        Error error(xcb_request_check(c, cookie));
        selected = !error;
    }

    // Handles one event; whether it was the stop key.
    bool handle(xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            readKeyboard();
            return false;
        }
        if (type != XCB_GE_GENERIC)
            return false;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != xinputOpcode)
            return false;
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            readDevices();
            return false;
        }
        RawEvent raw;
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            raw.kind = RawEvent::Kind::keyPress;
            break;
        case XCB_INPUT_RAW_KEY_RELEASE:
            raw.kind = RawEvent::Kind::keyRelease;
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            raw.kind = RawEvent::Kind::buttonPress;
            break;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            raw.kind = RawEvent::Kind::buttonRelease;
            break;
        case XCB_INPUT_RAW_MOTION:
            raw.kind = RawEvent::Kind::motion;
            break;
        default:
            return false;
        }
        // Every raw event has the same head as a raw key press.
        auto* rawEvent = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        raw.sourceDevice = rawEvent->sourceid;
        if (raw.kind == RawEvent::Kind::keyPress || raw.kind == RawEvent::Kind::keyRelease)
            raw.keycode = quint8(rawEvent->detail);
        raw.atMs = nowMs();
        return judge.take(raw);
    }

    void pump()
    {
        if (!connection)
            return;
        bool stop = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection->raw())) {
            stop = handle(event) || stop;
            std::free(event);
        }
        if (stop && heard) {
            // Told from the event loop, never from inside whoever asked for the hands clock.
            QPointer<QObject> alive(owner);
            std::function<void()> run = heard;
            QMetaObject::invokeMethod(
                owner,
                [alive, run] {
                    if (alive)
                        run();
                },
                Qt::QueuedConnection);
        }
    }
};

X11RawInput::X11RawInput(std::function<std::optional<TimePoint>()> lastPosted)
    : d_(std::make_unique<Impl>())
{
    d_->owner = this;
    d_->lastPosted = std::move(lastPosted);
    d_->connection = Connection::open();
    if (!d_->connection)
        return;
    xcb_connection_t* c = d_->connection->raw();
    static const char rules[] = "_XKB_RULES_NAMES";
    const xcb_intern_atom_cookie_t rulesCookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(rules)), rules);
    xcb_prefetch_extension_data(c, &xcb_input_id);
    xcb_prefetch_extension_data(c, &xcb_screensaver_id);
    if (auto atom = owned(xcb_intern_atom_reply(c, rulesCookie, nullptr)))
        d_->rulesNames = atom->atom;
    d_->screenSaver = present(c, &xcb_screensaver_id);
    if (present(c, &xcb_input_id)) {
        d_->xinputOpcode = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
        // Raw events reach a client whatever grabs are active from version 2.1 on.
        auto version
            = owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        d_->xinput2 = version
            && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    }
    d_->readKeyboard();
    if (!d_->xinput2)
        return;
    d_->readDevices();
    d_->select();
    if (!d_->selected)
        return;
    // Before any input since listening began, the screen saver's count is the best there is;
    // nothing was posted by this program yet, so none of it is ours.
    if (d_->screenSaver) {
        if (auto info = owned(xcb_screensaver_query_info_reply(
                c, xcb_screensaver_query_info(c, d_->connection->root()), nullptr)))
            d_->fallbackUserMs = nowMs() - qint64(info->ms_since_user_input);
    }
    d_->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(d_->notifier, &QSocketNotifier::activated, this, [this] { d_->pump(); });
    xcb_flush(c);
}

X11RawInput::~X11RawInput() = default;

bool X11RawInput::listening() const
{
    return d_->selected;
}

void X11RawInput::pump() const
{
    d_->pump();
}

double X11RawInput::handsStill() const
{
    const qint64 now = nowMs();
    if (d_->selected) {
        // Only what came in is read: asked inside a step that holds the server, a request on this
        // connection would wait for the step's end, which waits for the answer.
        d_->pump();
        const std::optional<qint64> last
            = d_->judge.lastUserMs() ? d_->judge.lastUserMs() : d_->fallbackUserMs;
        return last ? double(std::max<qint64>(0, now - *last)) / 1000.0 : 0.0;
    }
    if (!d_->connection || !d_->screenSaver)
        return 0;
    xcb_connection_t* c = d_->connection->raw();
    auto info = owned(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, d_->connection->root()), nullptr));
    if (!info)
        return 0;
    const double idle = double(info->ms_since_user_input) / 1000.0;
    // The screen saver counts posted input as the user's. When the newest input is this program's
    // own post, the user has been still since the last input seen before it.
    const std::optional<TimePoint> posted = d_->lastPosted ? d_->lastPosted() : std::nullopt;
    if (posted) {
        const double own = std::chrono::duration<double>(std::chrono::steady_clock::now() - *posted).count();
        if (idle <= own + ownPostSeconds && own - idle < ownPostSeconds) {
            if (d_->fallbackUserMs)
                return double(std::max<qint64>(0, now - *d_->fallbackUserMs)) / 1000.0;
            return idle;
        }
    }
    d_->fallbackUserMs = now - qint64(idle * 1000.0);
    return idle;
}

void X11RawInput::listen(std::function<void()> heard)
{
    d_->heard = std::move(heard);
    if (d_->connection) {
        d_->pump();
        d_->readKeyboard();
    }
}

bool X11RawInput::heardEverywhere() const
{
    return d_->selected && !d_->zap;
}

std::optional<QString> X11RawInput::whyNotEverywhere() const
{
    if (d_->zap)
        return L10n::text(QStringLiteral(
            "This computer's keyboard settings make Ctrl+Alt+Backspace end the whole desktop session "
            "(the option terminate:ctrl_alt_bksp), so it cannot serve to stop acting in other programs. "
            "Turn that option off to stop acting from any program."));
    if (!d_->selected)
        return L10n::text(QStringLiteral(
            "This X server lacks XInput 2, so Ctrl+Alt+Backspace stops acting only while a Tovanel window "
            "is active."));
    return std::nullopt;
}

} // namespace tovanel::x11
