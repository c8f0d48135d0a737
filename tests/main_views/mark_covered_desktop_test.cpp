// The main window's mark on a real X server and window manager: no frames while other programs'
// windows lie wholly over it.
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

#include <gtest/gtest.h>

namespace tovanel::testing {
namespace {

class MarkCoveredTest : public DesktopFixture {
protected:
    MarkCoveredTest()
    {
        controller
            = controllerOverStore(dir_.path(), *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k')));
        Covering* covering = &desktop->covering();
        controller->mood().setHidden(
            [covering](quint32 window, const QRect& inWindow) { return covering->hidden(window, inWindow); });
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
    // The animation goes on for the tray's icon, in the shell's steps.
    EXPECT_TRUE(mood().running());
    EXPECT_TRUE(window->window()->isVisible());

    other->quit();
    EXPECT_TRUE(eventually([&] { return mood().drawingFrames(); }));
}

} // namespace
} // namespace tovanel::testing
