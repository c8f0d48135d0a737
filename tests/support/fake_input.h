/*
 * Sends pointer, button and key events through the XTEST extension, over an X connection of its
 * own. Each method flushes what it sent but does not wait for the server to act, so a test must
 * wait for the effect itself. Keys are named by keysym and turned into keycodes by a table bound
 * to that connection.
 */
#pragma once

#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace tovanel::testing {

// A user's hands at the X server: pointer and keys as the server itself would report them.
class FakeInput {
public:
    // Connects to the display the environment names; the root is that of the first screen in the
    // setup.
    FakeInput()
        : connection_(xcb_connect(nullptr, nullptr))
        , root_(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root)
        , symbols_(xcb_key_symbols_alloc(connection_))
    {
    }
    ~FakeInput()
    {
        // The table belongs to the connection, so it goes first.
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    void moveTo(QPoint at)
    {
        // Detail 0 makes the motion absolute, counted from the root's top left corner.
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
    // Holds the keys down in order and lets them up in reverse, as fingers press a combination.
    void chord(std::initializer_list<xcb_keysym_t> symbols)
    {
        // All codes are found before the first press, so a keysym without a key sends nothing and
        // leaves no key held down.
        std::vector<xcb_keycode_t> codes;
        for (const xcb_keysym_t symbol : symbols) {
            xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, symbol);
            if (found == nullptr)
                return;
            // Several keys may carry one symbol; the first is taken. The list is allocated for the
            // caller, who frees it.
            codes.push_back(found[0]);
            free(found);
        }
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }
    // No modifier is added: a keysym found only on a key's shifted level presses that key plain.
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
    // Must stay declared before the other two, as members are initialised in this order and both
    // are made from the connection.
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

} // namespace tovanel::testing
