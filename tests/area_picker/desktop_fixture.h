/*
 * Gives tests a shared X11 desktop and a way to open windows that belong to another process.
 * main() sets the desktop pointer before any test runs; services() lends its parts to the code
 * under test, and openWindow() starts a process and waits until listed() finds its window.
 */
#pragma once

#include "eventually.h"
#include "fake_input.h"
#include "platform/x11/x11_desktop.h"
#include "test_window_process.h"
#include "ui/area_picker/screen_services.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel::testing {

// The real desktop under Xvfb and Openbox, and test windows of another program on it.
class DesktopFixture : public ::testing::Test {
public:
    // Borrowed, not owned: main() keeps the desktop alive until the tests have run.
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
        // A started process does not yet mean a listed window, so callers can rely on listed()
        // only after this wait.
        EXPECT_TRUE(eventually([&] { return listed(id).has_value(); }));
        return window;
    }

    // Finds windows that are on screen; a minimised one gives nullopt.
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
