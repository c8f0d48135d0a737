/*
 * Drives the data window through the controller: the tests add behaviors to the model, ask the
 * controller to show their data, then look the window up again by behavior id. What the window
 * shows is read from its DataView, as a heading and a JSON text. Engine publishes and model edits
 * reach that view only after settle(), so a test settles between a change and its checks.
 */
#include "views_fixture.h"

#include "ui/flags/data_view.h"
#include "ui/flags/small_window.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace tovanel::testing {
namespace {

class DataWindowTest : public ViewsTest {
protected:
    // Null means either that no window is open for the behavior or that the open one holds no
    // DataView.
    DataView* viewOf(const QUuid& behavior)
    {
        QWidget* window = controller->dataWindow(behavior);
        return window ? window->findChild<DataView*>() : nullptr;
    }

    static FlagSpec flag(const QString& name, FlagKind kind)
    {
        FlagSpec made;
        made.name = name;
        made.kind = kind;
        return made;
    }
};

TEST_F(DataWindowTest, OneWindowPerBehaviorUntilItCloses)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door = addBehavior(home, QStringLiteral("Door"), BehaviorKind::translation, true);
    const QUuid bell = addBehavior(home, QStringLiteral("Bell"), BehaviorKind::identification, false);

    controller->showData(*model().behavior(door));
    QWidget* first = controller->dataWindow(door);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Data · Door"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_GE(first->width(), 420);

    // Showing the same behavior again must reuse its window, hence the pointer comparison; another
    // behavior gets a window of its own.
    controller->showData(*model().behavior(door));
    EXPECT_EQ(controller->dataWindow(door), first);
    controller->showData(*model().behavior(bell));
    ASSERT_NE(controller->dataWindow(bell), nullptr);
    EXPECT_NE(controller->dataWindow(bell), first);

    // "Close" closes it as its close button does; the next opening makes a new window.
    QPointer<QWidget> closing(first);
    QTest::mouseClick(viewOf(door)->closeButton(), Qt::LeftButton);
    EXPECT_EQ(controller->dataWindow(door), nullptr);
    // The controller forgets the window at once, but the widget waits for a deferred delete, which
    // has to be pushed through here before the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    controller->showData(*model().behavior(door));
    // Checked for null only: a new widget may land at the freed address, so comparing it with
    // first would prove nothing.
    EXPECT_NE(controller->dataWindow(door), nullptr);

    controller->dataWindow(bell)->close();
    EXPECT_EQ(controller->dataWindow(bell), nullptr);
}

TEST_F(DataWindowTest, TheDocumentFollowsTheEngineAndTheModelAndCopyTakesIt)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door = addBehavior(home, QStringLiteral("Door"), BehaviorKind::translation, true);
    controller->showData(*model().behavior(door));
    DataView* view = viewOf(door);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->heading(), QStringLiteral("Data · Door"));
    // Nothing has been published yet. The match runs through the final brace, so it also pins
    // flags as the last member and the two-space indent.
    EXPECT_TRUE(view->document().contains(QStringLiteral("\"asOf\": null,\n  \"flags\": {}\n}")));

    const QList<FlagSpec> specs { flag(QStringLiteral("count"), FlagKind::number),
        flag(QStringLiteral("open"), FlagKind::yesNo) };
    // Two flags are declared but only count has a value. The text expected below closes the braces
    // right after 2.5, so a flag without a value is left out instead of written as null.
    engine().publish(door, specs, QJsonObject { { QStringLiteral("count"), 2.5 } }, clock.wallNow());
    settle();
    EXPECT_TRUE(view->document().contains(QStringLiteral("\"flags\": {\n    \"count\": 2.5\n  }")))
        << qPrintable(view->document());
    EXPECT_FALSE(view->document().contains(QStringLiteral("\"asOf\": null")));

    model().renameBehavior(door, QStringLiteral("Front door"));
    settle();
    EXPECT_EQ(view->heading(), QStringLiteral("Data · Front door"));
    EXPECT_TRUE(view->document().contains(QStringLiteral("\"ref\": \"{{Home}}.{{Front door}}\",")));
    // The heading follows the rename, while the window title keeps the name it was opened with.
    EXPECT_EQ(controller->dataWindow(door)->windowTitle(), QStringLiteral("Data · Door"));

    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view->document());
    // What is copied is a JSON document.
    EXPECT_TRUE(QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8()).isObject());

    // A removed behavior keeps its window, which shows the empty document.
    model().removeBehavior(door);
    settle();
    EXPECT_EQ(view->document(), QStringLiteral("{}"));
    EXPECT_EQ(view->heading(), QStringLiteral("Data · "));
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{}"));
}

TEST_F(DataWindowTest, StandsOverTheMiddleOfAVisibleMainWindow)
{
    QWidget main;
    // The widget is not handed to the controller; this name is the one thing set on it besides its
    // geometry.
    main.setObjectName(QStringLiteral("Tovanel.main"));
    main.setGeometry(100, 100, 1200, 800);
    main.show();
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door = addBehavior(home, QStringLiteral("Door"), BehaviorKind::translation, true);
    controller->showData(*model().behavior(door));
    QWidget* window = controller->dataWindow(door);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry().size(), QSize(620, 560));
    // QRect::center() rounds down: if the frame adds nothing, x is (100 + 1299) / 2 = 699 and y is
    // (100 + 899) / 2 = 499, which puts the 620 by 560 window at (390, 220).
    EXPECT_EQ(window->geometry().center(), main.frameGeometry().center());
}

} // namespace
} // namespace tovanel::testing
