/*
 * Drives the title bar's update slot, its tip and its menu row through whole update checks without
 * a real updater. The fixture builds an AppController around a fake backend and a fake clock, and
 * the tests then play the backend by calling its driver directly and pass time by advancing the
 * clock. The hover and click helpers act on whatever the shared slot pointer refers to, so a test
 * that makes its own UpdateSlot reassigns that pointer first. The backend pointer is null until
 * the update controller asks for a backend, so a check must be under way before a test uses it.
 */
#include "app/app_controller.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "fake_clock.h"
#include "fake_update_backend.h"
#include "model/app_model.h"
#include "screenshots.h"
#include "ui/main/title_bar_trailing.h"
#include "ui/main/update_slot.h"
#include "ui/theme.h"
#include "update/update_controller.h"
#include "update/update_user_driver.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The title bar's trailing controls in a window of their own, over an update controller whose
// backend the test plays, on a fake clock.
class UpdateSlotTest : public ::testing::Test {
protected:
    UpdateSlotTest()
    {
        // The raw pointer is taken before the model moves into parts, because the three parts
        // below are built on it. Moving the unique_ptr leaves the object in place, so the pointer
        // stays good.
        auto model = std::make_unique<AppModel>(nullptr);
        AppModel* modelPtr = model.get();
        UpdateController::Surroundings surroundings;
        surroundings.channel = { true, QStringLiteral("key"), QStringLiteral("https://u.example/feed"),
            QStringLiteral("/opt/tovanel/bin/tovanel"), true };
        // Ownership goes to the caller. The fixture keeps only a plain pointer through which it
        // plays the backend.
        surroundings.makeBackend = [this] {
            auto made = std::make_unique<testing::FakeUpdateBackend>();
            backend = made.get();
            return made;
        };
        surroundings.report = [](const QString&, const QString&) {};
        AppController::Parts parts;
        parts.updates = std::make_unique<UpdateController>(modelPtr, clock, std::move(surroundings));
        parts.compute = std::make_unique<Compute>(modelPtr, clock);
        // Takes the raw Compute pointer, so compute has to be filled in first.
        parts.engine = std::make_unique<Engine>(modelPtr, parts.compute.get(), clock);
        parts.engine->setLooping(false);
        parts.model = std::move(model);
        // Every question is answered with no and notices are dropped, so nothing waits for a user.
        controller = std::make_unique<AppController>(
            std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});

        window.setFixedSize(360, 40);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Theme::chrome());
        window.setPalette(palette);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free width and pushes the controls to the right edge.
        row->addStretch();
        trailing = new TitleBarTrailing(controller.get(), &window);
        row->addWidget(trailing);
        window.move(100, 100);
        window.show();
        slot = trailing->updateSlot();
    }

    UpdateController& updates() { return controller->updates(); }
    // Sends the events straight to the slot, so the real pointer plays no part. sendEvent delivers
    // before it returns, which lets a test check the tip on the next line and lets the event live
    // on the stack.
    void hover(bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(16, 14), QPointF(16, 14), slot->mapToGlobal(QPointF(16, 14)));
            QCoreApplication::sendEvent(slot, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(slot, &leave);
        }
    }
    void endCheck()
    {
        backend->finished(std::nullopt);
        // A finished check keeps its spinner until the minimum time has passed, so the outcome
        // shows only after this advance.
        clock.advanceMs(UpdateController::checkShownAtLeastMs);
    }
    // Goes from found to ready with no download step between. The reply given to
    // showReadyToInstall counts install choices only, as the comparison adds 1 or 0.
    void stage(const QString& version)
    {
        backend->driver->showUpdateFound(version, [](UpdateChoice) { return true; });
        backend->driver->showReadyToInstall([this](UpdateChoice choice) {
            installs += choice == UpdateChoice::install;
            return true;
        });
    }
    void click() { QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(16, 14)); }
    // The window with the tip drawn where it stands, as the user sees them together.
    QImage withTip()
    {
        // For the 360 by 40 window this is a 400 by 100 image: 20 pixels on either side, 10 above
        // and 50 below, where the tip hangs.
        QImage shot(window.width() + 40, window.height() + 60, QImage::Format_ARGB32);
        shot.fill(QColor(40, 40, 40));
        QPainter painter(&shot);
        // The global position of the image's top left corner. Subtracting it from a global
        // position gives image coordinates, so the window lands at (20, 10) and the tip keeps its
        // true offset from it.
        const QPoint origin = window.mapToGlobal(QPoint(0, 0)) - QPoint(20, 10);
        painter.drawImage(window.mapToGlobal(QPoint(0, 0)) - origin, window.grab().toImage());
        // The title bar's own slot shows the shared tip.
        const SlotTip& shown = SlotTip::shared();
        if (shown.isShown())
            painter.drawImage(shown.panel()->pos() - origin, shown.panel()->grab().toImage());
        return shot;
    }
    void keep(const QImage& image, const QString& name)
    {
        // Without the variable nothing is written, so an ordinary run leaves no files behind.
        const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Declared before the controller and the tip, which are both built on it, and so destroyed
    // after them.
    FakeClock clock;
    testing::FakeUpdateBackend* backend = nullptr;
    std::unique_ptr<AppController> controller;
    // Declared after the controller, so the widgets inside it go before the controller they were
    // given.
    QWidget window;
    TitleBarTrailing* trailing = nullptr;
    UpdateSlot* slot = nullptr;
    SlotTip tip { clock };
    int installs = 0;
};

TEST_F(UpdateSlotTest, showsEachStateAsItsGlyphAndTip)
{
    // The slot in the title bar uses the shared tip; this one is the test's own, on the fake clock.
    auto* own = new UpdateSlot(&updates(), &window, &tip);
    own->move(0, 6);
    own->show();
    slot = own;
    EXPECT_EQ(slot->look(), UpdateSlot::Look::none);
    EXPECT_EQ(slot->tip(), std::nullopt);
    // The pointer stays inside from here on. The tip that appears after start() therefore comes
    // from the state change, not from a new enter event.
    hover(true);
    EXPECT_FALSE(tip.isShown()) << "an empty slot has no tip";

    updates().start();
    EXPECT_EQ(slot->look(), UpdateSlot::Look::spinner);
    EXPECT_TRUE(slot->spinnerRunning());
    EXPECT_EQ(slot->tip(), QStringLiteral("Checking for updates…"));
    EXPECT_TRUE(tip.isShown()) << "a shown tip follows the state";
    EXPECT_EQ(tip.panel()->text(), QStringLiteral("Checking for updates…"));
    click();
    EXPECT_EQ(updates().state(), UpdateState::checking()) << "a press on the spinner does nothing";

    // With the tip up since 0 s, the tick replaces the spinner at 1.5 s and endCheck leaves the
    // clock at 2.5 s. The next advance reaches 4.3 s, past the first tip's 4 s, and the last
    // reaches 4.5 s, when the tick's 3 s are over.
    clock.advanceMs(1000);
    endCheck();
    EXPECT_EQ(slot->look(), UpdateSlot::Look::tick);
    EXPECT_FALSE(slot->spinnerRunning());
    EXPECT_EQ(tip.panel()->text(), QStringLiteral("Application is up to date"));
    // First shown 1.5 s before the text changed, the tip would have gone by now without a new start.
    clock.advanceMs(1800);
    EXPECT_TRUE(tip.isShown()) << "the new text started the 4 s again";
    // The tick goes after 3 s, taking the tip with it.
    clock.advanceMs(200);
    EXPECT_EQ(slot->look(), UpdateSlot::Look::none);
    EXPECT_FALSE(tip.isShown());
    hover(false);

    updates().beginCheck(false);
    // Spelled out instead of calling stage(), so that the downloading state can be checked on the
    // way.
    backend->driver->showUpdateFound(QStringLiteral("2.4"), [](UpdateChoice) { return true; });
    backend->driver->showDownloadInitiated();
    EXPECT_EQ(slot->look(), UpdateSlot::Look::spinner);
    EXPECT_EQ(slot->tip(), QStringLiteral("Downloading v2.4…"));
    backend->driver->showReadyToInstall([this](UpdateChoice choice) {
        installs += choice == UpdateChoice::install;
        return true;
    });
    EXPECT_EQ(slot->look(), UpdateSlot::Look::badge);
    EXPECT_FALSE(slot->spinnerRunning());
    EXPECT_EQ(slot->tip(), QStringLiteral("Update to v2.4"));
    hover(true);
    EXPECT_TRUE(tip.isShown());
    clock.advanceMs(SlotTip::shownMs);
    EXPECT_FALSE(tip.isShown()) << "gone after 4 s";
    click();
    EXPECT_EQ(installs, 1);
    click();
    EXPECT_EQ(installs, 1) << "the badge installs only while a release is held";
}

TEST_F(UpdateSlotTest, theTipHangsBelowTheTitleBarAndNeverPastTheWindowsLeftEdge)
{
    // The tip ends 6 pixels left of the slot and starts 6 below the bar: 300 - 6 - 100 = 194 and
    // 140 + 6 = 146. In the second case 120 - 6 - 100 = 14 lies left of the window's edge at 50,
    // so x is held at 50 + 2 = 52.
    EXPECT_EQ(SlotTip::placement(QRect(300, 100, 32, 28), 140, 50, QSize(100, 20)), QPoint(194, 146));
    EXPECT_EQ(SlotTip::placement(QRect(120, 100, 32, 28), 140, 50, QSize(100, 20)), QPoint(52, 146));

    auto* own = new UpdateSlot(&updates(), trailing, &tip);
    own->show();
    slot = own;
    updates().start();
    hover(true);
    ASSERT_TRUE(tip.isShown());
    EXPECT_GE(tip.panel()->x(), window.frameGeometry().left() + 2);
    EXPECT_EQ(tip.panel()->y(), trailing->mapToGlobal(QPoint(0, trailing->height())).y() + 6);
    window.move(window.pos() + QPoint(30, 0));
    EXPECT_FALSE(tip.isShown()) << "the tip does not stay behind when the window moves";
    // The move hid the tip, so it has to be brought back before hiding the window can be tested.
    hover(true);
    ASSERT_TRUE(tip.isShown());
    window.hide();
    EXPECT_FALSE(tip.isShown()) << "a slot that disappears hides its tip";
    tip.show(QStringLiteral("x"), new QWidget);
    EXPECT_FALSE(tip.isShown()) << "no show for a view without a window";
}

TEST_F(UpdateSlotTest, theMenusUpdateRowFollowsTheState)
{
    // Refills the menu on each call, so the row read is the one for the present state.
    const auto updateAction = [this] {
        trailing->fillMenu();
        return trailing->menu()->actions().last();
    };
    EXPECT_EQ(updateAction()->text(), QStringLiteral("Check for Updates…"));
    updates().start();
    EXPECT_EQ(updateAction()->text(), QStringLiteral("Checking for updates…"));
    EXPECT_FALSE(updateAction()->isEnabled());
    stage(QStringLiteral("2.4"));
    QAction* install = updateAction();
    EXPECT_EQ(install->text(), QStringLiteral("Update to v2.4"));
    // The menu row reaches the same held reply as a click on the badge.
    install->trigger();
    EXPECT_EQ(installs, 1);
}

// Checks nothing; it only walks through the states and keeps a picture of each.
TEST_F(UpdateSlotTest, screenshots)
{
    updates().start();
    // Runs the event loop in real time so the window can paint. The fake clock stands still
    // meanwhile.
    QTest::qWait(100);
    keep(withTip(), QStringLiteral("update-slot-checking"));
    hover(true);
    keep(withTip(), QStringLiteral("update-slot-checking-tip"));
    hover(false);
    endCheck();
    keep(withTip(), QStringLiteral("update-slot-up-to-date"));
    // Lets the tick run out before the next check begins.
    clock.advanceMs(UpdateController::cleanTickMs);
    updates().beginCheck(false);
    stage(QStringLiteral("2.4"));
    keep(withTip(), QStringLiteral("update-slot-staged"));
    hover(true);
    keep(withTip(), QStringLiteral("update-slot-staged-tip"));
    trailing->fillMenu();
    // popup returns at once, where exec would block until the menu closed and leave nothing to
    // grab.
    trailing->menu()->popup(window.mapToGlobal(QPoint(200, 40)));
    QTest::qWait(100);
    keep(trailing->menu()->grab().toImage(), QStringLiteral("update-menu-staged"));
    trailing->menu()->hide();
}

} // namespace
} // namespace tovanel
