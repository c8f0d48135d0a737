// The main window on a real display with two projects, one closed and one open with behaviors in
// different states. With TOVANEL_SCREENSHOT_DIR set, each picture is saved there as a PNG.
#include "views_fixture.h"

#include "screenshots.h"

#include "app/main_window_controller.h"
#include "ui/main/projects_list.h"
#include "ui/main/rename_field.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace tovanel::testing {
namespace {

class MainWindowScreens : public ViewsTest { };

TEST_F(MainWindowScreens, TwoProjectsOneClosedOneOpen)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    addBehavior(chats, QStringLiteral("Team chat"), BehaviorKind::translation, true);
    addBehavior(chats, QStringLiteral("Support inbox"), BehaviorKind::translation, true, false, 3, 3);
    addBehavior(chats, QStringLiteral("Accept invites"), BehaviorKind::identification, true, true);
    model().toggleOpen(chats);
    const QUuid shop = addProject(QStringLiteral("Shop"));
    const QUuid inbox = addBehavior(shop, QStringLiteral("Seller messages"), BehaviorKind::translation, true);
    addBehavior(shop, QStringLiteral("Buy button"), BehaviorKind::identification, true, true, 1.5, 1.5);
    const QUuid price = addBehavior(shop, QStringLiteral("Price check"), BehaviorKind::translation, false);
    model().setSelectedBehavior(inbox);

    MainWindowController window(controller.get());
    controller->closeMainWindow = [&window] { window.closeWindow(); };
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    keepScreenshot(window.window(), QStringLiteral("main_window"));

    model().setRenamingBehavior(price);
    QTest::qWait(50);
    RenameField* field = window.window()->findChild<ProjectsList*>()->behaviorField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Price wat"));
    keepScreenshot(window.window(), QStringLiteral("main_window_rename"));
    QTest::keyClick(field, Qt::Key_Escape);

    model().setRoute(Route::settings());
    keepScreenshot(window.window(), QStringLiteral("main_window_settings"));
}

TEST_F(MainWindowScreens, DataWindowOverTheMainWindow)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door = addBehavior(home, QStringLiteral("Front door"), BehaviorKind::identification, true);
    FlagSpec open;
    open.name = QStringLiteral("open");
    FlagSpec count;
    count.name = QStringLiteral("people");
    count.kind = FlagKind::number;
    FlagSpec colours;
    colours.name = QStringLiteral("colours");
    colours.kind = FlagKind::list;
    engine().publish(door, { open, count, colours },
        QJsonObject { { QStringLiteral("open"), true }, { QStringLiteral("people"), 2 },
            { QStringLiteral("colours"), QJsonArray { QStringLiteral("red"), QStringLiteral("blue") } } },
        clock.wallNow());

    MainWindowController window(controller.get());
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    controller->showData(*model().behavior(door));
    QWidget* data = controller->dataWindow(door);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(data));
    keepScreenshot(data, QStringLiteral("data_window"));
    data->close();
}

} // namespace
} // namespace tovanel::testing
