// The main window's mark on a real X server and window manager (Openbox has no tray): no frames while
// other programs' windows lie wholly over it or the window is minimised, and then, with no tray's
// icon to draw either, no timer at all.
#include "app/app_controller.h"
#include "app/main_window_controller.h"
#include "model/app_model.h"
#include "platform/covering.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "ui/main/mood.h"

#include "../area_picker/desktop_fixture.h"
#include "desktop_controller.h"

#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace tovanel::testing {
namespace {

class MarkCoveredTest : public DesktopFixture {
protected:
    MarkCoveredTest()
    {
        controller
            = controllerOverStore(dir_.path(), *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k')));
        controller->mood().followCovering(desktop->covering());
        controller->applySurface();
        window = std::make_unique<MainWindowController>(controller.get());
    }

    ~MarkCoveredTest() override
    {
        window.reset();
        controller->store()->flush();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Mood& mood() { return controller->mood(); }

    QTemporaryDir dir_;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<MainWindowController> window;
};

TEST_F(MarkCoveredTest, NoFramesWhileAnotherProgramsWindowLiesWhollyOverTheMainWindow)
{
    window->window()->setGeometry(200, 150, 1216, 800);
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window(), patienceMs));
    ASSERT_TRUE(mood().animate());
    EXPECT_TRUE(eventually([&] { return mood().drawingFrames(); }));

    // As big as the screen, over everything.
    auto other = openWindow(
        QStringLiteral("Other program"), QPoint(0, 0), QSize(1920, 1080), QStringLiteral("solid 336699"));
    EXPECT_TRUE(eventually([&] { return !mood().drawingFrames(); }));
    EXPECT_FALSE(mood().drawingShellFrames());
    EXPECT_TRUE(mood().running());
    EXPECT_TRUE(window->window()->isVisible());

    other->quit();
    EXPECT_TRUE(eventually([&] { return mood().drawingFrames(); }));
}

TEST_F(MarkCoveredTest, NoTimerRunsWhileTheMainWindowIsMinimised)
{
    window->window()->setGeometry(200, 150, 1216, 800);
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window(), patienceMs));
    ASSERT_TRUE(eventually([&] { return mood().drawingFrames(); }));

    window->window()->showMinimized();
    EXPECT_TRUE(eventually([&] { return !mood().drawingFrames(); }));
    EXPECT_FALSE(mood().drawingShellFrames());

    // Brought back as from the task list.
    window->showWindow();
    EXPECT_TRUE(eventually([&] { return mood().drawingFrames(); }));
    EXPECT_TRUE(window->window()->windowHandle()->isExposed());
}

} // namespace
} // namespace tovanel::testing
