#pragma once

// Helpers of the tests that run against a real X server and window manager.
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "eventually.h"
#include "window_manager_message.h"

#include <QByteArray>
#include <QRect>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <optional>

#include <cstdlib>
#include <cstring>

namespace tovanel {

// A window of this very process: what the program's own windows are to the layer.
class OwnWindow {
public:
    enum class Kind { managed, overrideRedirect };

    OwnWindow(const QRect& geometry, uint32_t colour, const QByteArray& title, Kind kind = Kind::managed)
        : c_(xcb_connect(nullptr, nullptr))
    {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t values[]
            = { colour, kind == Kind::overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_STRUCTURE_NOTIFY };
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const uint32_t pid = uint32_t(getpid());
        xcb_change_property(
            c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
            uint32_t(title.size()), title.constData());
        const char wmClass[] = "tovanel\0Tovanel";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            sizeof wmClass, wmClass);
        uint32_t hints[18] = {};
        hints[0] = 1 | 2;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                break;
        }
    }

    ~OwnWindow()
    {
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }

    xcb_window_t id() const { return window_; }

    void activate() { askWindowManager(c_, screen_->root, window_, atom("_NET_ACTIVE_WINDOW"), { 2 }); }

    xcb_atom_t atom(const char* name)
    {
        auto reply = x11::owned(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
};

// The window `id` as the desktop's window list shows it on screen, once the list does; none when it
// never does.
inline std::optional<WindowInfo> listedOnScreen(x11::Desktop& desktop, quint32 id)
{
    std::optional<WindowInfo> found;
    eventually([&] {
        for (const WindowInfo& window : desktop.windows().list(WindowListing::onScreen)) {
            if (window.id == id)
                found = window;
        }
        return found.has_value();
    });
    return found;
}

// A real X server and window manager, the layer over it and a connection of the test's own,
// opened once for a suite.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        connection_ = x11::Connection::open().release();
        desktop_ = x11::Desktop::open().release();
    }

    static void TearDownTestSuite()
    {
        delete desktop_;
        desktop_ = nullptr;
        delete connection_;
        connection_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(desktop_, nullptr) << "no X server: run this test through scripts/with-desktop";
    }

    void TearDown() override
    {
        // The test's windows have closed. The server hands their numbers to the next programs, and a
        // window manager that has not yet let go of a closed window would take a new window of the
        // same number for it: wait until it has let go of them all.
        if (connection_ != nullptr) {
            EXPECT_TRUE(eventually([] { return connection_->clientTitles().isEmpty(); }));
        }
    }

    static inline x11::Connection* connection_ = nullptr;
    static inline x11::Desktop* desktop_ = nullptr;
};

} // namespace tovanel
