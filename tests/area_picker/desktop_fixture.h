#pragma once

#include "platform/x11/x11_desktop.h"
#include "test_window_process.h"
#include "ui/area_picker/screen_services.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel::testing {

// Waits, serving the event loop, until a condition holds or five seconds have gone by.
template <typename Condition> bool eventually(Condition condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A user's hands at the X server: pointer and keys as the server itself would report them.
class FakeInput {
public:
    FakeInput()
        : connection_(xcb_connect(nullptr, nullptr))
        , root_(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root)
        , symbols_(xcb_key_symbols_alloc(connection_))
    {
    }
    ~FakeInput()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    void moveTo(QPoint at)
    {
        xcb_test_fake_input(
            connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(at.x()), int16_t(at.y()), 0);
        xcb_flush(connection_);
    }
    void button(bool down)
    {
        xcb_test_fake_input(connection_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }
    void key(xcb_keysym_t symbol)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, symbol);
        if (codes == nullptr)
            return;
        const xcb_keycode_t code = codes[0];
        free(codes);
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

// The real desktop under Xvfb and Openbox, and test windows of another program on it.
class DesktopFixture : public ::testing::Test {
public:
    static inline x11::Desktop* desktop = nullptr;

protected:
    static ScreenServices services()
    {
        ScreenServices s;
        s.windows = &desktop->windows();
        s.capturer = &desktop->capturer();
        s.front = &desktop->frontWindow();
        return s;
    }

    // A window of another program, once the window manager shows it.
    std::unique_ptr<TestWindowProcess> openWindow(
        const QString& title, QPoint at, QSize size, const QString& fill)
    {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options options;
        options.title = title;
        options.at = at;
        options.size = size;
        options.fill = fill;
        EXPECT_TRUE(window->start(options)) << window->errors().toStdString();
        const quint32 id = window->id();
        EXPECT_TRUE(eventually([&] { return listed(id).has_value(); }));
        return window;
    }

    static std::optional<WindowInfo> listed(quint32 id)
    {
        for (const WindowInfo& window : desktop->windows().list(WindowListing::onScreen)) {
            if (window.id == id)
                return window;
        }
        return std::nullopt;
    }
};

} // namespace tovanel::testing
