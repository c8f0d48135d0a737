/*
 * Exercises floating panels against a live X11 desktop and its window manager, where showing,
 * stacking and activation happen some time after they are asked for. The fixture builds a
 * controller over a temporary store and connects it to the desktop; tests then act through the
 * model, mouse clicks or helper windows and poll with eventually() until the effect arrives.
 * Expected results are read from the panel, from the model that stores its place, and from the X
 * server. Because the folder and key outlive the controller, quit() followed by launch() acts as a
 * restart over the same data.
 */
#include "app/alerts.h"
#include "app/app_controller.h"
#include "app/floating_windows.h"
#include "app/main_window_controller.h"
#include "model/app_model.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "translation/reply.h"
#include "ui/translation/floating_view.h"
#include "ui/translation/participants_column.h"

#include "../area_picker/desktop_fixture.h"
#include "desktop_controller.h"
#include "platform/x11/x11_activations.h"
#include "screenshots.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace tovanel::testing {
namespace {

// Whether the window manager keeps the window above others, as _NET_WM_STATE says.
bool statedAbove(quint32 window)
{
    // A connection of its own asks the X server directly, so the answer doesn't depend on what Qt
    // believes about the window. It is opened and closed within the call, which lets eventually()
    // repeat the question.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto atom = [c](const char* name) {
        // The 0 is only_if_exists, so an unknown name is interned instead of refused. A failed
        // request gives a null reply and becomes XCB_ATOM_NONE.
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t made = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return made;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    // Offset and length count 32-bit units, so this reads up to 64 atoms from the start. A window
    // without the property still gives a reply, with an empty value, and the search below then
    // finds nothing.
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length comes in bytes: a 12-byte value holds three 4-byte atoms.
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        found = std::find(atoms, atoms + count, above) != atoms + count;
        // atoms points into the reply, so the search has to be finished before the reply is freed.
        // xcb leaves that freeing to the caller.
        free(reply);
    }
    xcb_disconnect(c);
    return found;
}

// Tovanel's controller over a store in a folder of its own, on the real desktop; a "restart"
// makes everything anew over the same folder. A plain window stands in for the main window.
class FloatingDesktopTest : public DesktopFixture {
protected:
    // The key is the same fixed bytes throughout, so a store written before quit() can be opened
    // again by the next launch().
    FloatingDesktopTest()
        : key_(*SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k')))
    {
        // Frameless like the real one, so its frame is its geometry.
        main_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        main_.setObjectName(MainWindowController::frameKey);
        main_.setGeometry(100, 120, 900, 600);
        main_.show();
        // The main window has to be on screen before the controller starts, since the first frame
        // of a panel is worked out from where it stands.
        EXPECT_TRUE(eventually([this] { return main_.windowHandle() && main_.windowHandle()->isExposed(); }));
        launch();
    }
    // controller is declared before dir_ and key_, so plain member destruction would remove the
    // folder first and the controller last. Quitting here lets the store flush while its folder
    // still exists.
    ~FloatingDesktopTest() override { quit(); }

    void launch()
    {
        controller = controllerOverStore(dir_.path(), key_);
        // The controller receives bare addresses, so the desktop objects must outlive it. They are
        // handed over on every launch because a restart makes a new FloatingWindows, and this
        // happens before a test can float anything.
        controller->floating().setDesktop(
            { &desktop->windows(), &desktop->frontWindow(), &desktop->activations() });
    }

    void quit()
    {
        // The destructor calls this too, so it must do nothing when the controller is already
        // gone.
        if (!controller)
            return;
        // Flushing comes first, while the store is still there to write; the next launch() reads
        // its state from that folder.
        controller->store()->flush();
        controller.reset();
        // Windows that were given to deleteLater() would otherwise linger until an event loop ran,
        // and could still be around when the next controller starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Looked up through the controller on each call, so it follows a restart. A reference or panel
    // pointer kept from before quit() does not.
    AppModel& model() { return controller->model(); }
    FloatingWindows& floating() { return controller->floating(); }

    QUuid addBehavior(const QString& name, const std::optional<WindowInfo>& watched = std::nullopt)
    {
        // The first call makes the project and later ones share it. The id is kept through a
        // restart, as the stored project keeps existing in the folder.
        if (project_.isNull())
            project_ = model().addProject().id;
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = name;
        behavior.kind = BehaviorKind::translation;
        // With a watched window, the area is tied to that window by its identity and its size at
        // this moment, and the panel is expected to follow it. Without one, the area keeps its
        // default basis, which the tests treat as an area of the screen.
        if (watched) {
            behavior.area.basis = Area::Basis::window;
            behavior.area.rect = QRectF(10, 10, 100, 100);
            behavior.area.windowSize = watched->frame.size();
            behavior.area.window
                = WindowRef { watched->bundleID, watched->appName, watched->title, watched->id };
        }
        return model().addBehavior(behavior, project_)->id;
    }

    // The panel is on screen where the window manager put it.
    static bool shown(FloatingPanel* panel)
    {
        // isVisible() turns true as soon as Qt is told to show the widget; isExposed() waits for
        // the window system. The earlier checks keep a null panel or a widget without a native
        // window from being dereferenced, so this can be polled from the start.
        return panel && panel->isVisible() && panel->windowHandle() && panel->windowHandle()->isExposed();
    }

    std::unique_ptr<AppController> controller;

private:
    QTemporaryDir dir_;
    SymmetricKey key_;
    QWidget main_;
    QUuid project_;
};

TEST_F(FloatingDesktopTest, FirstFramesSitBesideTheMainWindowAndCascade)
{
    const QUuid first = addBehavior(QStringLiteral("First"));
    const QUuid second = addBehavior(QStringLiteral("Second"));
    // The order matters: the panel floated first takes the first frame and the next one is stepped
    // from it.
    floating().floatWindow(first);
    floating().floatWindow(second);
    FloatingPanel* one = floating().panel(first);
    FloatingPanel* two = floating().panel(second);
    ASSERT_TRUE(eventually([&] { return shown(one) && shown(two); }));
    // The main window's right edge is at 1000 and its top at 120: the screen has room on its right.
    EXPECT_EQ(one->geometry(), QRect(1008, 200, 340, 400));
    // The first frame is 8 right of the main window's edge (1000 + 8 = 1008) and 80 below its top
    // (120 + 80 = 200). The second is 28 further both ways: 1008 + 28 = 1036 and 200 + 28 = 228.
    EXPECT_EQ(two->geometry(), QRect(1036, 228, 340, 400));
    // The chosen frame is also written to the model, which is where a restart finds it.
    EXPECT_EQ(model().behavior(second)->floating->frame, QRectF(1036, 228, 340, 400));
}

TEST_F(FloatingDesktopTest, PinningChangesTheStateWithoutHidingThePanel)
{
    const QUuid id = addBehavior(QStringLiteral("Chat"));
    floating().floatWindow(id);
    FloatingPanel* panel = floating().panel(id);
    ASSERT_TRUE(eventually([&] { return shown(panel); }));
    // A new panel starts on top. Waiting for the window manager to say so gives the first click a
    // known state to change.
    ASSERT_TRUE(eventually([&] { return statedAbove(quint32(panel->winId())); }));

    // The count lives on this stack: the connection must end with it, not with the panel, which
    // hides again when the program quits after this body has returned.
    int hides = 0;
    QObject counting;
    QObject::connect(panel->windowHandle(), &QWindow::visibleChanged, &counting, [&hides](bool visible) {
        if (!visible)
            ++hides;
    });
    // The same button toggles both ways, so the two clicks go from on top to not on top and back.
    // After each one, the window manager's state is polled first and then the model's onTop is
    // compared with it.
    HeaderButton* pin = panel->view()->header()->pinButton();
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return !statedAbove(quint32(panel->winId())); }));
    EXPECT_FALSE(model().behavior(id)->floating->onTop);
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return statedAbove(quint32(panel->winId())); }));
    EXPECT_TRUE(model().behavior(id)->floating->onTop);
    // Changing window flags through QWidget::setWindowFlags() hides the widget until it is shown
    // again. Such a detour would be counted here even though the panel ends up visible.
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(shown(panel));
}

TEST_F(FloatingDesktopTest, APanelFollowsTheWindowItsBehaviorWatches)
{
    auto chat = openWindow(
        QStringLiteral("chat"), QPoint(60, 700), QSize(300, 200), QStringLiteral("solid 336699"));
    auto other = openWindow(
        QStringLiteral("other"), QPoint(500, 700), QSize(300, 200), QStringLiteral("solid 993366"));
    // The helper window has to appear in the desktop's own list, because the behavior is tied to
    // it by the id, title and application details found there.
    const std::optional<WindowInfo> watched = listed(chat->id());
    ASSERT_TRUE(watched);
    const QUuid follows = addBehavior(QStringLiteral("Chat"), watched);
    const QUuid screen = addBehavior(QStringLiteral("Screen"));
    floating().floatWindow(follows);
    floating().floatWindow(screen);
    FloatingPanel* panel = floating().panel(follows);
    FloatingPanel* screenPanel = floating().panel(screen);
    ASSERT_TRUE(eventually([&] { return shown(panel) && shown(screenPanel); }));

    // Another window coming to the front is what hides the following panel. The panel of the
    // screen area is open at the same time to show that the hiding is not applied to both.
    ASSERT_TRUE(other->command(QStringLiteral("activate")));
    EXPECT_TRUE(eventually([&] { return !panel->isVisible(); }));
    // A panel of a screen area stays as it was.
    EXPECT_TRUE(screenPanel->isVisible());

    ASSERT_TRUE(chat->command(QStringLiteral("activate")));
    EXPECT_TRUE(eventually([&] { return shown(panel); }));
    // Shown without taking the window in use from the chat.
    QTest::qWait(300);
    // A stolen focus would arrive late, and the absence of something cannot be polled for; the
    // fixed wait above gives it time to show before the front window is compared.
    EXPECT_EQ(desktop->frontWindow().save().window, chat->id());
    EXPECT_TRUE(screenPanel->isVisible());
}

TEST_F(FloatingDesktopTest, HearsTheWindowInUseChangeUntilStopped)
{
    auto chat = openWindow(
        QStringLiteral("chat"), QPoint(60, 700), QSize(300, 200), QStringLiteral("solid 336699"));
    auto other = openWindow(
        QStringLiteral("other"), QPoint(500, 700), QSize(300, 200), QStringLiteral("solid 993366"));
    // Whatever the window manager did with the focus as they opened, the chat is in use to begin
    // with; every activation after this one is a change.
    const auto inUse = [&](const TestWindowProcess& window) {
        return desktop->frontWindow().save().window == window.id();
    };
    ASSERT_TRUE(chat->command(QStringLiteral("activate")));
    ASSERT_TRUE(eventually([&] { return inUse(*chat); }));
    // A listener of its own hears every change: once it has heard the last one, the stopped listener
    // would have heard it too.
    x11::X11Activations witness;
    int witnessed = 0;
    witness.listen([&witnessed] { ++witnessed; });
    int heard = 0;
    desktop->activations().listen([&heard] { ++heard; });
    // The listener is proved to work before it is stopped, otherwise the silence checked at the
    // end would mean nothing. Only "more than zero" is asked, since one activation may be reported
    // more than once.
    ASSERT_TRUE(other->command(QStringLiteral("activate")));
    EXPECT_TRUE(eventually([&] { return heard > 0; }));
    // The switch must be complete before stop(), so that the activation that follows is a separate
    // change.
    ASSERT_TRUE(eventually([&] { return inUse(*other); }));
    desktop->activations().stop();
    // Clears what was heard before the stop, so that anything counted from here on came after it.
    // The witness keeps its running total and is compared with a snapshot instead.
    heard = 0;
    const int before = witnessed;
    ASSERT_TRUE(chat->command(QStringLiteral("activate")));
    ASSERT_TRUE(eventually([&] { return inUse(*chat); }));
    ASSERT_TRUE(eventually([&] { return witnessed > before; }));
    // Lets events that are already queued be delivered, giving a listener that was still attached
    // its last chance to count.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);
}

TEST_F(FloatingDesktopTest, ARemovedBehaviorsPanelClosesAndTheFollowerStops)
{
    const QUuid id = addBehavior(QStringLiteral("Chat"));
    floating().floatWindow(id);
    // Removing the behavior destroys the panel, so it is held by a QPointer that turns null; a
    // plain pointer would dangle while being polled.
    QPointer<FloatingPanel> panel(floating().panel(id));
    ASSERT_TRUE(eventually([&] { return shown(panel); }));
    EXPECT_TRUE(floating().watching());
    model().removeBehavior(id);
    EXPECT_TRUE(eventually([&] { return panel.isNull(); }));
    // Checked only after the panel is gone. With no panel left open there is nothing to follow,
    // and watching() has to turn false again.
    EXPECT_EQ(floating().openCount(), 0);
    EXPECT_FALSE(floating().watching());
}

TEST_F(FloatingDesktopTest, APanelComesBackAtItsStoredFrameAfterARestart)
{
    const QUuid id = addBehavior(QStringLiteral("Chat"));
    const QUuid lost = addBehavior(QStringLiteral("Lost"));
    // The off-screen place is written straight into the model and this behavior is not floated
    // before the restart, so restore() is the first to deal with a frame at (-5000, -5000).
    model().updateBehavior(lost, [](Behavior& b) {
        b.floating = FloatingPlace { true, QRectF(-5000, -5000, 340, 400), true };
    });
    floating().floatWindow(id);
    FloatingPanel* panel = floating().panel(id);
    ASSERT_TRUE(eventually([&] { return shown(panel); }));
    panel->move(300, 260);
    // The move reaches the model some time later. Quitting before it has would store the old
    // frame, and the restart would then be tested against the wrong place.
    ASSERT_TRUE(
        eventually([&] { return model().behavior(id)->floating->frame == QRectF(300, 260, 340, 400); }));

    // Every panel pointer from the first run is dead after this, so panels are looked up again by
    // behavior id, which the store preserves.
    quit();
    launch();
    floating().restore();
    FloatingPanel* again = floating().panel(id);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(eventually([&] { return shown(again); }));
    EXPECT_EQ(again->geometry(), QRect(300, 260, 340, 400));
    // The frame that fit no screen took the first frame, one step on for the panel before it.
    FloatingPanel* found = floating().panel(lost);
    ASSERT_NE(found, nullptr);
    // The step is counted per panel and not by overlap: the other one stands at (300, 260), well
    // away from the first frame at (1008, 200), yet this one still moves on by 28 to (1036, 228).
    // The replacement is stored too, so the unusable frame is gone from the model.
    EXPECT_EQ(model().behavior(lost)->floating->frame, QRectF(1036, 228, 340, 400));
    EXPECT_TRUE(eventually([&] { return shown(found) && found->geometry() == QRect(1036, 228, 340, 400); }));
}

// Both views with a lived-in record, kept as pictures to look at.
TEST_F(FloatingDesktopTest, Screenshots)
{
    const QUuid id = addBehavior(QStringLiteral("Support chat with a rather long name"));
    // A fixed time of day on the current date: the pictures show the same clock times on any run,
    // and the record still counts as today's.
    const QDateTime at(QDate::currentDate(), QTime(9, 41, 5));
    model().updateBehavior(id, [&at](Behavior& b) {
        b.record.languages = { QStringLiteral("German"), QStringLiteral("French") };
        // minutes is added to 9:41:05 for the last time seen, so 3 gives 9:44:05; the first time
        // is three days earlier.
        auto person = [&at](const QString& name, QStringList languages, int minutes) {
            Participant p;
            p.name = name;
            p.languages = std::move(languages);
            p.first = at.addDays(-3);
            p.last = at.addSecs(minutes * 60);
            return p;
        };
        // The entries differ on purpose-built points: one or two languages or none, a lower-case
        // accented name, and a name with tags that would turn bold if it were drawn as rich text.
        b.record.participants = { person(QStringLiteral("Jonas"), { "German" }, 3),
            person(QStringLiteral("amélie"), { "French", "German" }, 7),
            person(QStringLiteral("<b>Bot</b>"), {}, 1) };
        // Leaves this participant without a first time, so the column also has to draw an entry
        // that lacks it.
        b.record.participants[2].first.reset();
        b.record.groups = { GroupRecord { QStringLiteral("Orders"), { "German" }, 4 },
            GroupRecord { QStringLiteral("Returns"), { "French" }, 1 } };
        auto said = [&at](const QString& name, const QString& language, const QString& original,
                        const QString& translation, int minutes) {
            Line l;
            l.id = QUuid::createUuid();
            l.name = name;
            l.language = language;
            l.original = original;
            l.translation = translation;
            l.group = QStringLiteral("Orders");
            l.time = at.addSecs(minutes * 60);
            return l;
        };
        b.record.lines = { said(QStringLiteral("Jonas"), QStringLiteral("German"),
                               QStringLiteral("Ist meine Bestellung schon unterwegs?"),
                               QStringLiteral("Is my order on its way yet?"), 1),
            said(QStringLiteral("amélie"), QStringLiteral("French"),
                QStringLiteral("Merci pour la réponse rapide !"),
                QStringLiteral("Thanks for the quick answer!"), 3),
            said(QStringLiteral("Jonas"), QStringLiteral("German"), QStringLiteral("Super, danke."),
                QStringLiteral("Great, thanks."), 4) };
    });

    // The column is given the controller's bare address. Being local to the test body, it is
    // destroyed before the fixture quits the controller.
    ParticipantsColumn column(controller.get(), id);
    column.resize(240, 520);
    column.show();
    ASSERT_TRUE(eventually([&] { return column.windowHandle() && column.windowHandle()->isExposed(); }));
    keepScreenshot(&column, QStringLiteral("participants-column"));
    // The tab is switched through the stored setting and not by a click, so the column has to pick
    // up the change from the model.
    model().updateSettings([](Settings& s) { s.participantsTab = ParticipantsTab::groups; });
    keepScreenshot(&column, QStringLiteral("participants-column-groups"));
    // No participant or group name above contains "zz", which leaves the list empty for this
    // picture.
    model().setParticipantSearch(QStringLiteral("zz"));
    keepScreenshot(&column, QStringLiteral("participants-column-no-match"));

    floating().floatWindow(id);
    FloatingPanel* panel = floating().panel(id);
    ASSERT_TRUE(eventually([&] { return shown(panel); }));
    keepScreenshot(panel, QStringLiteral("floating-window"));
    QTest::mouseClick(panel->view()->header()->pinButton(), Qt::LeftButton);
    // Typed after unpinning, so the second picture of the panel shows both the changed pin and a
    // filled reply field.
    panel->view()->reply().setInput(QStringLiteral("Your parcel left this morning."));
    keepScreenshot(panel, QStringLiteral("floating-window-unpinned"));
}

} // namespace
} // namespace tovanel::testing
