// A real job against a real X server and window manager (run it through scripts/with-desktop): the
// click lands on the test window at the object's point, nothing is clicked while another window of
// any kind covers that point, and nothing in another window of the same program once its own has
// closed, nor in a window that the server gave its number to afterwards; keys go only to its window
// while it has the focus; nothing is posted while another program holds the keyboard or the
// pointer, or while the user holds a modifier; the stop key ends a long text at once while this
// program keeps repainting.
#include "acting/hands.h"

#include "base/clock.h"
#include "capture/capture.h"
#include "engine/engine.h"
#include "engine/watch.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "platform/x11/x11_keymap.h"

#include "desktop_test.h"
#include "fake_clock.h"
#include "qt_printing.h"
#include "run_on_loop.h"
#include "test_window_process.h"

#include "platform/x11/x11_input.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace tovanel {

// A failed comparison names the outcome instead of its bytes.
void PrintTo(const Hands::Outcome& outcome, std::ostream* out)
{
    *out << "kind " << int(outcome.kind) << " [";
    for (const Said& step : outcome.performed)
        *out << step.english.toStdString() << "; ";
    *out << "]";
    if (outcome.stopped)
        *out << " stopped: " << outcome.stopped->english.toStdString();
    if (outcome.reason)
        *out << " reason: " << outcome.reason->english.toStdString();
}

namespace {

// Drives one test_cover program: another program's window over others, of the kind given.
class CoverProcess {
public:
    ~CoverProcess()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(timeoutMs))
            process_.kill();
        process_.waitForFinished(timeoutMs);
    }

    // Starts it over the rectangle (global) and waits until its window is mapped.
    bool start(const char* kind, const QRect& at)
    {
        process_.start(QStringLiteral(TEST_COVER),
            { QStringLiteral("--kind"), QString::fromLatin1(kind), QStringLiteral("--at"),
                QStringLiteral("%1,%2").arg(at.x()).arg(at.y()), QStringLiteral("--size"),
                QStringLiteral("%1x%2").arg(at.width()).arg(at.height()) });
        const QString line = nextLine();
        if (!line.startsWith(QStringLiteral("mapped ")))
            return false;
        id_ = line.mid(7).toUInt();
        return id_ != 0;
    }

    // Comes and goes over its place from now on, every 0.3 ms.
    bool flicker()
    {
        process_.write("flicker\n");
        return nextLine() == QStringLiteral("ok flicker");
    }

    // The buttons it received since the last time.
    QString events()
    {
        process_.write("events\n");
        return nextLine().mid(QStringLiteral("ok events").size()).trimmed();
    }

    quint32 id() const { return id_; }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    // Only a guard against a program that hangs: every wait ends as soon as the line arrives.
    static constexpr int timeoutMs = 20'000;

    QString nextLine()
    {
        while (!pending_.contains('\n')) {
            if (!process_.waitForReadyRead(timeoutMs))
                return {};
            pending_ += process_.readAllStandardOutput();
        }
        const qsizetype newline = pending_.indexOf('\n');
        const QString line = QString::fromUtf8(pending_.left(newline)).trimmed();
        pending_.remove(0, newline + 1);
        return line;
    }

    QProcess process_;
    QByteArray pending_;
    quint32 id_ = 0;
};

class HandsOnADesktop : public DesktopTest {
protected:
    HandsOnADesktop()
    {
        if (desktop_)
            hands.setDesktop({ &desktop_->windows(), &desktop_->frontWindow(), &desktop_->input(), nullptr });
        project = model.addProject().id;
    }

    // A test window in use; the behavior's area is 100 × 60 at (50, 40) of it.
    std::unique_ptr<TestWindowProcess> openTarget()
    {
        auto process = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options o;
        o.title = QStringLiteral("Target");
        o.at = { 80, 90 };
        o.size = { 300, 200 };
        EXPECT_TRUE(process->start(o)) << process->errors().toStdString();
        inUse(process->id());
        const std::optional<WindowInfo> window = desktop_->frontWindow().window();
        EXPECT_TRUE(window);
        Behavior b;
        b.id = QUuid::createUuid();
        b.name = QStringLiteral("Buttons");
        b.kind = BehaviorKind::identification;
        b.watching = true;
        b.act = true;
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(50, 40, 100, 60);
        b.area.windowSize = window ? window->frame.size() : QSizeF();
        b.area.window
            = WindowRef { {}, window ? window->appName : QString(), QStringLiteral("Target"), process->id() };
        behavior = model.addBehavior(b, project)->id;
        process->ask(QStringLiteral("events"));
        return process;
    }

    // Whether the keyboard focus is in the listed window of that number.
    static bool focusIn(quint32 id)
    {
        for (const WindowInfo& window : desktop_->windows().list(WindowListing::all)) {
            if (window.id == id)
                return desktop_->frontWindow().hasFocus(window);
        }
        return false;
    }

    static void inUse(quint32 id)
    {
        desktop_->frontWindow().activate(id);
        EXPECT_TRUE(eventually([id] {
            const std::optional<WindowInfo> window = desktop_->frontWindow().window();
            return window && window->id == id;
        }));
    }

    // A click on the object in the area's right half, at 3/4 of its width and half its height.
    Hands::Outcome clickTheObject()
    {
        Hands::Job job;
        job.behavior = behavior;
        job.found = Found { QStringLiteral("OK"), QRectF(500, 0, 500, 1000), 1, std::nullopt };
        job.steps = { Step::click(ClickKind::left) };
        return perform(std::move(job));
    }

    Hands::Outcome perform(Hands::Job job)
    {
        std::optional<Hands::Outcome> outcome;
        job.done = [&outcome](const Hands::Outcome& o) { outcome = o; };
        EXPECT_TRUE(hands.enqueue(std::move(job)));
        EXPECT_TRUE(testing::spinUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Hands::Outcome::waitForHands());
    }

    // Keeps a window above the others, as the window manager keeps an "always on top" window.
    static void keepAbove(quint32 id)
    {
        xcb_connection_t* c = connection_->raw();
        const auto atom = [c](const char* name) {
            auto reply = x11::owned(
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
            return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        };
        // Add (1) the state, told by a normal program (1).
        askWindowManager(
            c, connection_->root(), id, atom("_NET_WM_STATE"), { 1, atom("_NET_WM_STATE_ABOVE"), 0, 1, 0 });
    }

    // The windows a click at the point (global) passes into, from the root's child down to the
    // deepest, as the server chooses them for a real click.
    static std::vector<xcb_window_t> clickPath(QPoint at)
    {
        xcb_connection_t* c = connection_->raw();
        std::vector<xcb_window_t> path;
        xcb_window_t inside = connection_->root();
        for (;;) {
            auto step = x11::owned(xcb_translate_coordinates_reply(c,
                xcb_translate_coordinates(c, connection_->root(), inside, int16_t(at.x()), int16_t(at.y())),
                nullptr));
            if (!step || step->child == XCB_NONE)
                return path;
            path.push_back(step->child);
            inside = step->child;
        }
    }

    // The engine's looks through the real capture, each ending at the picture; `taken` counts the
    // pictures handed on to be read.
    struct Looking {
        explicit Looking(HandsOnADesktop& test)
            : test(test)
            , capture(desktop_->windows(), desktop_->capturer())
            , engine(&test.model, nullptr, Clock::system())
        {
            engine.setLooping(false);
            engine.setCapture(&capture);
            engine.setTake([this](QUuid, std::shared_ptr<Watch>, Waiting, CancelToken) -> QCoro::Task<void> {
                ++taken;
                co_return;
            });
            engine.sync();
        }

        void look()
        {
            const std::shared_ptr<Watch> watch = engine.watch(test.behavior);
            ASSERT_TRUE(watch);
            const Behavior now = *test.model.behavior(test.behavior);
            engine.followArea(*watch, now);
            engine.look(test.behavior, watch, now, false);
        }

        BehaviorState state() const { return engine.states().value(test.behavior); }

        HandsOnADesktop& test;
        const Capture capture;
        Engine engine;
        int taken = 0;
    };

    WindowRef stored() const { return *model.behavior(behavior)->area.window; }
    // A behavior taught on the window: its area is 100 × 30 at (10, 5) of it.
    QUuid teach(const WindowInfo& window, NotInUse notInUse)
    {
        Behavior b = taughtOn(window, QRectF(10, 5, 100, 30));
        b.notInUse = notInUse;
        return model.addBehavior(b, project)->id;
    }

    // A behavior that watches and acts on an area of the window (rect in its own points), named and
    // referring to it as the area picker leaves it.
    static Behavior taughtOn(const WindowInfo& window, const QRectF& rect)
    {
        Behavior b;
        b.id = QUuid::createUuid();
        b.name = window.title;
        b.kind = BehaviorKind::identification;
        b.watching = true;
        b.act = true;
        b.area.basis = Area::Basis::window;
        b.area.rect = rect;
        b.area.windowSize = window.frame.size();
        b.area.window = WindowRef { window.bundleID, window.appName, window.title, window.id };
        return b;
    }

    // The user's own keys, through this test's own connection: each pressed in order and, unless
    // `hold`, let up again in reverse.
    static void userKeys(std::initializer_list<quint32> keysyms, bool hold = false, bool release = false)
    {
        xcb_connection_t* c = connection_->raw();
        const x11::Keymap map = x11::Keymap::read(c);
        std::vector<xcb_keycode_t> keys;
        for (const quint32 sym : keysyms) {
            const std::optional<x11::KeyPlace> place = map.find(sym, 0);
            ASSERT_TRUE(place) << std::hex << sym;
            keys.push_back(place->keycode);
        }
        if (!release) {
            for (const xcb_keycode_t key : keys)
                xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        if (!hold) {
            for (auto key = keys.rbegin(); key != keys.rend(); ++key)
                xcb_test_fake_input(c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    AppModel model { nullptr };
    Hands hands { &model, Clock::system() };
    QUuid project;
    QUuid behavior;
};

TEST_F(HandsOnADesktop, AJobClicksTheObjectInItsWindow)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const QPointF before = desktop_->input().pointer().value_or(QPointF());
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::done({ Said { QStringLiteral("click it"), QStringLiteral("click it") } }));
    // (50 + 75, 40 + 30) inside the window.
    QString events;
    EXPECT_TRUE(eventually([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));
    EXPECT_EQ(events, QStringLiteral("button-press 1 125 70; button-release 1 125 70"));
    // The pointer is back where it was.
    EXPECT_EQ(desktop_->input().pointer(), before);
}

TEST_F(HandsOnADesktop, AJobWhosePointIsCoveredClicksNothing)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    TestWindowProcess cover(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options o;
    o.title = QStringLiteral("Cover");
    o.at = { 180, 130 };
    o.size = { 150, 100 };
    ASSERT_TRUE(cover.start(o)) << cover.errors().toStdString();
    keepAbove(cover.id());
    inUse(target->id());
    cover.ask(QStringLiteral("events"));
    // The target is in use, yet the cover stays over the point.
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowInfo> window = desktop_->windows().top(QPointF(80 + 125, 90 + 70));
        return window && window->id == cover.id();
    }));

    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::done({},
            Said { QStringLiteral("Another window is over its area."),
                QStringLiteral("Another window is over its area.") }));
    EXPECT_EQ(target->ask(QStringLiteral("events")), QString());
    EXPECT_EQ(cover.ask(QStringLiteral("events")), QString());
}

// Were any of these posted while the keyboard's terminate option is on, the test desktop would end.
TEST_F(HandsOnADesktop, KeysOfTheDesktopAsRuleStepsAndCommandsReachNothing)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                  { QStringLiteral("-option"), QStringLiteral("terminate:ctrl_alt_bksp") }),
        0);
    std::unique_ptr<TestWindowProcess> target = openTarget();
    QStringList keys { QStringLiteral("ctrl+alt+backspace"), QStringLiteral("ctrl+option+delete"),
        QStringLiteral("ctrl+alt+del"), QStringLiteral("XF86PowerOff"), QStringLiteral("sleep"),
        QStringLiteral("suspend"), QStringLiteral("hibernate"), QStringLiteral("log off"),
        QStringLiteral("Terminate_Server"), QStringLiteral("XF86Switch_VT_1"),
        QStringLiteral("switch vt 12") };
    for (int n = 1; n <= 12; ++n)
        keys.append(QStringLiteral("ctrl+alt+f%1").arg(n));

    for (const bool command : { false, true }) {
        for (const QString& key : std::as_const(keys)) {
            Hands::Job job;
            job.behavior = behavior;
            job.command = command;
            // Stored by hand: the steps reach the acting layer as they stand.
            job.steps = { Step::press(key), Step::press(QStringLiteral("Return")) };
            const Hands::Outcome outcome = perform(std::move(job));
            EXPECT_EQ(outcome.kind, Hands::Outcome::Kind::done) << key.toStdString();
            EXPECT_TRUE(outcome.performed.isEmpty()) << key.toStdString();
            ASSERT_TRUE(outcome.stopped) << key.toStdString();
            // The line names the key as the step wrote it.
            EXPECT_TRUE(outcome.stopped->english.startsWith(key + QStringLiteral(" is not used: ")))
                << outcome.stopped->english.toStdString();
        }
    }
    // Not one key reached the program, and the desktop is still there.
    EXPECT_EQ(target->ask(QStringLiteral("events")), QString());
    EXPECT_TRUE(desktop_->frontWindow().window().has_value());
    EXPECT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), { QStringLiteral("-option"), QString() }), 0);
}

// Two dialogs of one program, the behavior taught on the first. Renamed, the first is still its
// window: looked at, its new title kept, and clicked. Once it has closed, the second, now the
// program's only window on screen, is neither looked at nor clicked, and the behavior keeps the
// first's title.
TEST_F(HandsOnADesktop, AnotherDialogOfTheSameProgramIsNeverItsWindow)
{
    const auto dialog = [](const QString& title, QPoint at) {
        auto process = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options o;
        o.title = title;
        o.windowClass = QStringLiteral("confirm,ConfirmProgram");
        o.at = at;
        o.size = { 300, 200 };
        o.fill = QStringLiteral("checker 3366cc eeeeee 8");
        EXPECT_TRUE(process->start(o)) << process->errors().toStdString();
        return process;
    };
    const QString firstTitle = QStringLiteral("Confirm - Do you want to continue?");
    std::unique_ptr<TestWindowProcess> first = dialog(firstTitle, { 80, 90 });
    std::unique_ptr<TestWindowProcess> second
        = dialog(QStringLiteral("Confirm 2 - Really delete it?"), { 80, 90 });
    // The window manager gives a new window the focus in its own time: let it settle on the second
    // before the first is taken into use, or the focus can move away under the test.
    inUse(second->id());
    inUse(first->id());
    const std::optional<WindowInfo> seen = desktop_->frontWindow().window();
    ASSERT_TRUE(seen);
    Behavior b = taughtOn(*seen, QRectF(50, 40, 100, 60));
    b.name = QStringLiteral("Confirm");
    b.area.window = WindowRef { {}, seen->appName, firstTitle, first->id() };
    behavior = model.addBehavior(b, project)->id;

    // The engine's looks through the real capture, each ending at the picture.
    const Capture capture(desktop_->windows(), desktop_->capturer());
    Engine engine(&model, nullptr, Clock::system());
    engine.setLooping(false);
    engine.setCapture(&capture);
    engine.setTake(
        [](QUuid, std::shared_ptr<Watch>, Waiting, CancelToken) -> QCoro::Task<void> { co_return; });
    engine.sync();
    const auto look = [&] {
        const std::shared_ptr<Watch> watch = engine.watch(behavior);
        ASSERT_TRUE(watch);
        const Behavior now = *model.behavior(behavior);
        engine.followArea(*watch, now);
        engine.look(behavior, watch, now, false);
    };

    // Renamed, it is the same window.
    ASSERT_TRUE(first->command(QStringLiteral("title Confirm - Continue with 3 files?")));
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowInfo> window = desktop_->windows().resolve(stored());
        return window && window->title == QStringLiteral("Confirm - Continue with 3 files?");
    }));
    look();
    EXPECT_EQ(engine.states().value(behavior).kind, BehaviorState::Kind::watching);
    EXPECT_EQ(stored().title, QStringLiteral("Confirm - Continue with 3 files?"));
    EXPECT_EQ(stored().windowID, first->id());
    second->ask(QStringLiteral("events"));
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::done({ Said { QStringLiteral("click it"), QStringLiteral("click it") } }));
    QString events;
    EXPECT_TRUE(eventually([&] {
        events += first->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));
    EXPECT_EQ(events, QStringLiteral("button-press 1 125 70; button-release 1 125 70"));

    // Closed: the second dialog is the program's only window, and not its window.
    first->quit();
    inUse(second->id());
    ASSERT_TRUE(eventually([&] {
        return desktop_->windows().match(stored()).value_or(WindowMatch {}).how == WindowMatch::How::onlyOne;
    }));
    look();
    const BehaviorState state = engine.states().value(behavior);
    EXPECT_EQ(state.kind, BehaviorState::Kind::cannot);
    EXPECT_EQ(state.failure.kind, CaptureFailure::Kind::windowClosed);
    EXPECT_TRUE(state.failure.instead.endsWith(QStringLiteral("Confirm 2 - Really delete it?")))
        << state.failure.instead.toStdString();
    EXPECT_EQ(stored().title, QStringLiteral("Confirm - Continue with 3 files?"));
    EXPECT_EQ(stored().windowID, first->id());
    second->ask(QStringLiteral("events"));
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::notDone(
            Said { QStringLiteral("Its window is not open."), QStringLiteral("Its window is not open.") }));
    EXPECT_EQ(second->ask(QStringLiteral("events")), QString());
}

// Another program's window over the click point that is no ordinary window: each takes the click
// as any window does, so nothing is clicked, in it or in the target.
class CoveredByAnyWindow : public HandsOnADesktop, public ::testing::WithParamInterface<const char*> { };

TEST_P(CoveredByAnyWindow, NothingIsClicked)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const std::optional<WindowInfo> placed = desktop_->frontWindow().window();
    ASSERT_TRUE(placed);
    // The object's point, (125, 70) inside the target, under the middle of the cover.
    const QPoint point = (placed->frame.topLeft() + QPointF(125, 70)).toPoint();
    CoverProcess cover;
    ASSERT_TRUE(cover.start(GetParam(), QRect(point - QPoint(50, 30), QSize(100, 60))))
        << cover.errors().toStdString();
    inUse(target->id());
    // A real click there would reach the cover, not the target.
    ASSERT_TRUE(eventually([&] {
        const std::vector<xcb_window_t> path = clickPath(point);
        return std::find(path.begin(), path.end(), cover.id()) != path.end()
            && std::find(path.begin(), path.end(), target->id()) == path.end();
    }));
    target->ask(QStringLiteral("events"));

    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::done({},
            Said { QStringLiteral("Another window is over its area."),
                QStringLiteral("Another window is over its area.") }));
    EXPECT_EQ(target->ask(QStringLiteral("events")), QString());
    EXPECT_EQ(cover.events(), QString());
}

INSTANTIATE_TEST_SUITE_P(HandsOnADesktop, CoveredByAnyWindow,
    ::testing::Values("popup", "dock", "transparent"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The taught dialog's process ends, and the server gives its window's number to the first window
// of the next program to connect. That window is not the behavior's window, whatever its program:
// it is neither looked at nor clicked, and the behavior keeps its own window's title.
struct NumberGivenAgain {
    const char* name;
    // The next program's class, and whether both name their process.
    QString nextClass;
    bool withPid;
};

class TheNumberOfAClosedDialog : public HandsOnADesktop,
                                 public ::testing::WithParamInterface<NumberGivenAgain> { };

TEST_P(TheNumberOfAClosedDialog, NamesNoWindowOfTheBehavior)
{
    const NumberGivenAgain& c = GetParam();
    const auto dialog = [&c](const QString& title, const QString& windowClass) {
        auto process = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options o;
        o.title = title;
        o.windowClass = windowClass;
        o.at = { 80, 90 };
        o.size = { 300, 200 };
        o.fill = QStringLiteral("checker 3366cc eeeeee 8");
        o.withPid = c.withPid;
        EXPECT_TRUE(process->start(o)) << process->errors().toStdString();
        return process;
    };
    const QString taughtClass = QStringLiteral("confirm,ConfirmProgram");
    std::unique_ptr<TestWindowProcess> first = dialog(QStringLiteral("Confirm - Delete draft?"), taughtClass);
    inUse(first->id());
    const std::optional<WindowInfo> seen = desktop_->frontWindow().window();
    ASSERT_TRUE(seen);
    // Taught on it, and stored: the window's number is never stored, so the first look finds the
    // window by its program and title and keeps its number for the run.
    Behavior b = taughtOn(*seen, QRectF(50, 40, 100, 60));
    b.name = QStringLiteral("Confirm");
    b.area.window->windowID.reset();
    behavior = model.addBehavior(b, project)->id;
    Looking looking(*this);
    looking.look();
    ASSERT_EQ(stored().windowID, first->id());

    // Renamed, it is still its window: looked at, its new title kept, and clicked.
    const QString renamed = QStringLiteral("Confirm - Delete 3 drafts?");
    ASSERT_TRUE(first->command(QStringLiteral("title ") + renamed));
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowMatch> found = desktop_->windows().match(stored());
        return found && found->how == WindowMatch::How::number && found->window.title == renamed;
    }));
    looking.look();
    EXPECT_EQ(looking.state().kind, BehaviorState::Kind::watching);
    EXPECT_EQ(stored().title, renamed);
    first->ask(QStringLiteral("events"));
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::done({ Said { QStringLiteral("click it"), QStringLiteral("click it") } }));
    QString events;
    EXPECT_TRUE(eventually([&] {
        events += first->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));

    // Its process ends. Once the window manager has let its window go, the server has freed the
    // number, and the next program to connect gets it for its first window.
    const quint32 number = first->id();
    first->quit();
    ASSERT_TRUE(eventually([] { return connection_->clientTitles().isEmpty(); }));
    std::unique_ptr<TestWindowProcess> next
        = dialog(QStringLiteral("Confirm 2 - Really delete it?"), c.nextClass);
    if (next->id() != number)
        GTEST_SKIP() << "the X server gave the next program's window another number (" << next->id()
                     << ", not " << number << "), so there is nothing to tell apart";
    inUse(next->id());
    ASSERT_TRUE(eventually([&] {
        for (const WindowInfo& window : desktop_->windows().list(WindowListing::all)) {
            if (window.id == number && window.title == QStringLiteral("Confirm 2 - Really delete it?"))
                return true;
        }
        return false;
    }));
    const std::optional<WindowMatch> found = desktop_->windows().match(stored());
    EXPECT_FALSE(found && found->how == WindowMatch::How::number);

    // Not looked at: no picture of it goes to be read, and the behavior keeps its window's title.
    const int taken = looking.taken;
    looking.look();
    const BehaviorState state = looking.state();
    EXPECT_EQ(state.kind, BehaviorState::Kind::cannot);
    EXPECT_EQ(state.failure.kind, CaptureFailure::Kind::windowClosed);
    EXPECT_EQ(looking.taken, taken);
    EXPECT_EQ(stored().title, renamed);

    // Not clicked.
    next->ask(QStringLiteral("events"));
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::notDone(
            Said { QStringLiteral("Its window is not open."), QStringLiteral("Its window is not open.") }));
    EXPECT_EQ(next->ask(QStringLiteral("events")), QString());
    EXPECT_EQ(stored().title, renamed);
}

INSTANTIATE_TEST_SUITE_P(HandsOnADesktop, TheNumberOfAClosedDialog,
    ::testing::Values(
        NumberGivenAgain { "ANewProcessOfTheSameProgram", QStringLiteral("confirm,ConfirmProgram"), true },
        // As xmessage: nothing but the window's life tells the two apart.
        NumberGivenAgain {
            "ANewProcessOfTheSameProgramNamingNoProcess", QStringLiteral("confirm,ConfirmProgram"), false },
        NumberGivenAgain { "AnotherProgram", QStringLiteral("other,OtherProgram"), true }),
    [](const ::testing::TestParamInfo<NumberGivenAgain>& info) { return std::string(info.param.name); });
constexpr quint32 xkBackSpace = 0xff08;
constexpr quint32 xkControlL = 0xffe3;
constexpr quint32 xkAltL = 0xffe9;
constexpr quint32 xkX = 0x78;

QList<Said> plain(std::initializer_list<const char*> texts)
{
    QList<Said> list;
    for (const char* text : texts)
        list.append(Said { QString::fromUtf8(text), QString::fromUtf8(text) });
    return list;
}

// An editor with its Find window kept above it: taught on Find, keys reach Find only while it has
// the focus. While the editor has it, Find is still its program's front-most window, yet no key
// reaches either; brought forward, Find gets them and the editor the focus back; with the focus
// moved to Find by the user, the keys arrive there at once.
TEST_F(HandsOnADesktop, KeysReachItsWindowOnlyWhileItHasTheFocus)
{
    TestWindowProcess editor(QStringLiteral(TEST_TEXT_FIELD));
    TestWindowProcess::Options o;
    o.title = QStringLiteral("Editor");
    o.at = { 80, 90 };
    o.size = { 320, 60 };
    ASSERT_TRUE(editor.start(o)) << editor.errors().toStdString();
    const std::optional<QString> findId = editor.ask(QStringLiteral("find 500 90"));
    ASSERT_TRUE(findId);
    const quint32 find = findId->toUInt();
    inUse(find);
    const std::optional<WindowInfo> findWindow = desktop_->frontWindow().window();
    ASSERT_TRUE(findWindow);
    const QUuid taught = teach(*findWindow, NotInUse::waitForIt);
    FrontWindow& front = desktop_->frontWindow();
    // Kept above, Find is the program's front-most window, and so its window in use, while the
    // editor has the focus.
    front.activate(editor.id());
    ASSERT_TRUE(eventually(
        [&] { return focusIn(editor.id()) && front.window().value_or(WindowInfo {}).id == find; }));
    EXPECT_FALSE(focusIn(find));

    const auto typeHello = [&] {
        Hands::Job job;
        job.behavior = taught;
        job.steps = { Step::type(QStringLiteral("hello")), Step::press(QStringLiteral("Return")) };
        return perform(std::move(job));
    };
    EXPECT_EQ(typeHello(), Hands::Outcome::waitForWindow());

    model.updateBehavior(taught, [](Behavior& b) { b.notInUse = NotInUse::bringForward; });
    EXPECT_EQ(typeHello(), Hands::Outcome::done(plain({ "type \"hello\"", "press Return" })));
    QString found;
    EXPECT_TRUE(eventually([&] {
        found += editor.ask(QStringLiteral("find-text")).value_or(QString());
        return found.size() >= 5;
    }));
    EXPECT_EQ(found, QStringLiteral("hello"));
    // The focus is given back to the editor.
    EXPECT_TRUE(eventually([&] { return focusIn(editor.id()); }));

    model.updateBehavior(taught, [](Behavior& b) { b.notInUse = NotInUse::waitForIt; });
    front.activate(find);
    ASSERT_TRUE(eventually([&] { return focusIn(find); }));
    EXPECT_EQ(typeHello(), Hands::Outcome::done(plain({ "type \"hello\"", "press Return" })));
    found.clear();
    EXPECT_TRUE(eventually([&] {
        found += editor.ask(QStringLiteral("find-text")).value_or(QString());
        return found.size() >= 5;
    }));
    // Exactly once: nothing of the job that waited arrived late.
    EXPECT_EQ(found, QStringLiteral("hello"));
    EXPECT_EQ(editor.ask(QStringLiteral("text")), QString());
}

struct Holding {
    const char* name;
    // What the other program takes: keyboard, pointer or both.
    const char* grab;
    // Where its window lies; an empty size covers the whole screen.
    QPoint at;
    QSize size;
    const char* reason;
};

class HandsHeldBack : public HandsOnADesktop, public ::testing::WithParamInterface<Holding> { };

// A lock screen or an open menu of another program holds the keyboard or the pointer: every key and
// click would reach it, wherever the focus and whatever lies under the point. Nothing is posted,
// and once it lets go, the same job acts.
TEST_P(HandsHeldBack, NothingIsTypedOrClickedWhileAnotherProgramHoldsTheInput)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    TestWindowProcess holder(QStringLiteral(TEST_GRABBER));
    TestWindowProcess::Options o;
    o.at = GetParam().at;
    o.size = GetParam().size;
    ASSERT_TRUE(holder.start(o)) << holder.errors().toStdString();
    ASSERT_TRUE(holder.command(QStringLiteral("grab ") + QString::fromLatin1(GetParam().grab)));
    // Its window bypasses the window manager: the target is still the window in use.
    ASSERT_EQ(desktop_->frontWindow().window().value_or(WindowInfo {}).id, target->id());

    const auto job = [&] {
        Hands::Job made;
        made.behavior = behavior;
        made.found = Found { QStringLiteral("OK"), QRectF(500, 0, 500, 1000), 1, std::nullopt };
        made.steps = { Step::click(ClickKind::left), Step::type(QStringLiteral("secret")),
            Step::press(QStringLiteral("Return")) };
        return made;
    };
    const QString reason = QString::fromUtf8(GetParam().reason);
    EXPECT_EQ(perform(job()), Hands::Outcome::notDone(Said { reason, reason }));
    EXPECT_EQ(holder.ask(QStringLiteral("events")), QString());

    holder.quit();
    EXPECT_EQ(perform(job()), Hands::Outcome::done(plain({ "click it", "type \"secret\"", "press Return" })));
    QString events;
    EXPECT_TRUE(eventually([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("key-release ff0d"));
    }));
    // The first thing the target ever received is the click of the job that acted.
    EXPECT_TRUE(events.startsWith(QStringLiteral("button-press 1 125 70; button-release 1 125 70")))
        << events.toStdString();
}

INSTANTIATE_TEST_SUITE_P(HandsOnADesktop, HandsHeldBack,
    ::testing::Values(Holding { "LockScreenHoldingTheKeyboard", "keyboard", {}, {},
                          "Another program holds the keyboard, as a locked screen or an open menu does." },
        Holding { "LockScreenHoldingBoth", "both", {}, {},
            "Another program holds the keyboard, as a locked screen or an open menu does." },
        Holding { "MenuElsewhereHoldingThePointer", "pointer", { 700, 500 }, { 120, 80 },
            "Another program holds the mouse, as a locked screen or an open menu does." }),
    [](const ::testing::TestParamInfo<Holding>& info) { return std::string(info.param.name); });

struct GrabInside {
    const char* name;
    // The window of the target's own the program takes the pointer for, beside, above or inside
    // the button the pointer is in.
    const char* window;
};

class AGrabInsideItsWindow : public HandsOnADesktop, public ::testing::WithParamInterface<GrabInside> { };

// The program the job acts in takes the pointer for one of its own windows in the middle of the
// job, with the pointer in another of them, as an open menu or a drag does. The window system tells
// that only to the windows between the two, all inside the target: the job's next click is refused,
// and nothing reaches the program. Once it lets go, a job acts.
TEST_P(AGrabInsideItsWindow, RefusesTheNextClick)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    // The object's point, (125, 70) inside the window, lies in the button.
    ASSERT_TRUE(target->command(QStringLiteral("nest")));
    // The pause between the two clicks is the test's to end: on this clock, once the grab is held.
    FakeClock clock;
    Hands paced(&model, clock);
    paced.setDesktop({ &desktop_->windows(), &desktop_->frontWindow(), &desktop_->input(), nullptr });
    Hands::Job job;
    job.behavior = behavior;
    job.found = Found { QStringLiteral("OK"), QRectF(500, 0, 500, 1000), 1, std::nullopt };
    job.steps = { Step::click(ClickKind::left), Step::click(ClickKind::left) };
    std::optional<Hands::Outcome> outcome;
    job.done = [&outcome](const Hands::Outcome& o) { outcome = o; };
    ASSERT_TRUE(paced.enqueue(std::move(job)));
    QString events;
    ASSERT_TRUE(testing::spinUntil([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));
    EXPECT_EQ(events, QStringLiteral("button-press 1 125 70; button-release 1 125 70"));
    ASSERT_TRUE(target->command(QStringLiteral("grab-pointer ") + QString::fromLatin1(GetParam().window)));

    clock.advanceMs(Hands::pauseMs);
    ASSERT_TRUE(testing::spinUntil([&] { return outcome.has_value(); }));
    const QString reason
        = QStringLiteral("Another program holds the mouse, as a locked screen or an open menu does.");
    EXPECT_EQ(*outcome,
        Hands::Outcome::done(
            { Said { QStringLiteral("click it"), QStringLiteral("click it") } }, Said { reason, reason }));
    EXPECT_EQ(target->ask(QStringLiteral("events")), QString());

    ASSERT_TRUE(target->command(QStringLiteral("ungrab-pointer")));
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::done({ Said { QStringLiteral("click it"), QStringLiteral("click it") } }));
    events.clear();
    EXPECT_TRUE(eventually([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));
    EXPECT_EQ(events, QStringLiteral("button-press 1 125 70; button-release 1 125 70"));
}

INSTANTIATE_TEST_SUITE_P(HandsOnADesktop, AGrabInsideItsWindow,
    ::testing::Values(GrabInside { "ASiblingOfTheWindowUnderThePointer", "neighbour" },
        GrabInside { "ItsParent", "panel" }, GrabInside { "ItsChild", "badge" }),
    [](const ::testing::TestParamInfo<GrabInside>& info) { return std::string(info.param.name); });

TEST_F(HandsOnADesktop, NothingIsPostedWhileTheScreenSaverIsOn)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    xcb_connection_t* c = connection_->raw();
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_ACTIVE);
    x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(clickTheObject(),
        Hands::Outcome::notDone(
            Said { QStringLiteral("The screen saver is on."), QStringLiteral("The screen saver is on.") }));
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(target->ask(QStringLiteral("events")), QString());
}

// Held Ctrl would make a click a Ctrl-click and a wheel turn a zoom: while the user holds it,
// neither is posted; let go, both are.
TEST_F(HandsOnADesktop, ClicksAndScrollsWaitForTheUsersModifiersToBeLetGo)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const auto job = [&](Step step) {
        Hands::Job made;
        made.behavior = behavior;
        made.found = Found { QStringLiteral("OK"), QRectF(500, 0, 500, 1000), 1, std::nullopt };
        made.steps = { std::move(step) };
        return made;
    };
    const Said held { QStringLiteral("Ctrl, Alt, Shift or Super was held down."),
        QStringLiteral("Ctrl, Alt, Shift or Super was held down.") };
    userKeys({ xkControlL }, true);
    EXPECT_EQ(perform(job(Step::click(ClickKind::left))), Hands::Outcome::notDone(held));
    EXPECT_EQ(perform(job(Step::scroll(true, false))), Hands::Outcome::notDone(held));
    userKeys({ xkControlL }, false, true);
    EXPECT_EQ(perform(job(Step::scroll(true, false))), Hands::Outcome::done(plain({ "scroll up over it" })));
    QString events;
    EXPECT_TRUE(eventually([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));
    // Only the user's own Control before the one scroll that was posted.
    EXPECT_EQ(events,
        QStringLiteral(
            "key-press ffe3 0; key-release ffe3 4; button-press 4 125 70; button-release 4 125 70"));
}

// ---- nothing changes between a check and the input it guards ----

struct MovedAway {
    const char* name;
    // After the news of the key map changed for typing what no key gives.
    int ms;
    // "focus": another program takes the focus; "click": the user clicks another window; "lock":
    // a screen locker takes the keyboard.
    const char* how;
};

class KeysAfterOffMapTyping : public HandsOnADesktop, public ::testing::WithParamInterface<MovedAway> { };

// Return after characters no key gives waits for the programs to read the keys bound for them:
// whatever happens in that wait is seen by the checks before Return, which go with it as one step.
TEST_P(KeysAfterOffMapTyping, NoKeyReachesTheWindowOrLockerThatTookTheKeyboard)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const QString how = QString::fromLatin1(GetParam().how);
    TestWindowProcess other(
        how == QStringLiteral("lock") ? QStringLiteral(TEST_GRABBER) : QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options o;
    o.title = QStringLiteral("Other");
    o.at = { 520, 90 };
    o.size = { 250, 200 };
    ASSERT_TRUE(other.start(o)) << other.errors().toStdString();
    inUse(target->id());
    other.ask(QStringLiteral("events"));
    target->ask(QStringLiteral("events"));
    const QString armed = how == QStringLiteral("lock")
        ? QStringLiteral("after-mapping %1 grab keyboard").arg(GetParam().ms)
        : QStringLiteral("after-mapping %1 %2").arg(GetParam().ms).arg(how);
    ASSERT_TRUE(other.command(armed));

    Hands::Job job;
    job.behavior = behavior;
    job.steps = { Step::type(QStringLiteral("日本")), Step::press(QStringLiteral("Return")) };
    const Hands::Outcome outcome = perform(std::move(job));
    EXPECT_EQ(outcome.kind, Hands::Outcome::Kind::done);
    EXPECT_EQ(outcome.performed.size(), 1) << ::testing::PrintToString(outcome);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(other.ask(QStringLiteral("events")).value_or(QString()).contains(QStringLiteral("key-")));
    EXPECT_FALSE(target->ask(QStringLiteral("events")).value_or(QString()).contains(QStringLiteral("ff0d")));
}

INSTANTIATE_TEST_SUITE_P(HandsOnADesktop, KeysAfterOffMapTyping,
    ::testing::Values(MovedAway { "FocusTakenAt20ms", 20, "focus" },
        MovedAway { "FocusTakenAt60ms", 60, "focus" }, MovedAway { "FocusTakenAt100ms", 100, "focus" },
        MovedAway { "FocusTakenAt140ms", 140, "focus" },
        MovedAway { "UserClicksElsewhereAt20ms", 20, "click" },
        MovedAway { "UserClicksElsewhereAt60ms", 60, "click" },
        MovedAway { "UserClicksElsewhereAt100ms", 100, "click" },
        MovedAway { "UserClicksElsewhereAt140ms", 140, "click" }, MovedAway { "LockerAt60ms", 60, "lock" },
        MovedAway { "LockerAt100ms", 100, "lock" }),
    [](const ::testing::TestParamInfo<MovedAway>& info) { return std::string(info.param.name); });

// Its program closes the taught window and opens another under the same number while the job waits:
// the new window is not the job's, whatever it is named.
TEST_F(HandsOnADesktop, NoKeyReachesAWindowRemadeUnderItsNumber)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const quint32 number = target->id();
    Hands::Job job;
    job.behavior = behavior;
    job.steps = { Step::press(QStringLiteral("a")), Step::wait(2), Step::press(QStringLiteral("b")) };
    std::optional<Hands::Outcome> outcome;
    job.done = [&outcome](const Hands::Outcome& o) { outcome = o; };
    ASSERT_TRUE(hands.enqueue(std::move(job)));
    QString events;
    ASSERT_TRUE(testing::spinUntil([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("key-release 61"));
    }));
    ASSERT_TRUE(target->command(QStringLiteral("remake Delete all files?")));
    ASSERT_TRUE(target->command(QStringLiteral("activate")));
    ASSERT_TRUE(testing::spinUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(target->id(), number);
    EXPECT_EQ(outcome->kind, Hands::Outcome::Kind::done);
    EXPECT_EQ(outcome->performed.size(), 1) << ::testing::PrintToString(*outcome);
    EXPECT_TRUE(outcome->stopped);
    EXPECT_FALSE(
        target->ask(QStringLiteral("events")).value_or(QString()).contains(QStringLiteral("key-press 62")));
}

// Another program's popup comes and goes over the point every 0.3 ms: a check and the input it
// guards are one step, so none of it ever lands in the popup. Wheel turns, which this window manager
// lets through at once; a click it holds until it has raised the window, and lets it go on to
// whatever is under the point by then, after the step.
TEST_F(HandsOnADesktop, APopupFlickeringOverThePointTakesNothing)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const std::optional<WindowInfo> placed = desktop_->frontWindow().window();
    ASSERT_TRUE(placed);
    const QPoint point = (placed->frame.topLeft() + QPointF(125, 70)).toPoint();
    CoverProcess cover;
    ASSERT_TRUE(cover.start("popup", QRect(point - QPoint(50, 30), QSize(100, 60))))
        << cover.errors().toStdString();
    inUse(target->id());
    ASSERT_TRUE(cover.flicker());
    int posted = 0;
    for (int n = 0; n < 200; ++n) {
        Hands::Job job;
        job.behavior = behavior;
        job.found = Found { QStringLiteral("OK"), QRectF(500, 0, 500, 1000), 1, std::nullopt };
        job.steps = { Step::scroll(true, false) };
        posted += perform(std::move(job)).performed.size() == 1 ? 1 : 0;
    }
    RecordProperty("posted", posted);
    const QString inPopup = cover.events();
    EXPECT_FALSE(inPopup.contains(QStringLiteral("button-press")))
        << inPopup.count(QStringLiteral("button-press")) << " of " << posted << " posted";
}

// ---- the checks leave other programs and the user's keys alone ----

// A second client types about 700 keys a second into its window while jobs act in it and check
// before every step: not one of its keys goes astray.
TEST_F(HandsOnADesktop, KeysOfAnotherClientAreNeverLostToTheChecks)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    constexpr int keys = 1500;
    ASSERT_TRUE(target->command(QStringLiteral("type-self %1").arg(keys)));
    int jobs = 0;
    while (target->ask(QStringLiteral("typed-self")).value_or(QString()).toInt() < keys) {
        Hands::Job job;
        job.behavior = behavior;
        job.steps = { Step::scroll(false, true), Step::wait(0.05), Step::scroll(true, true) };
        EXPECT_EQ(perform(std::move(job)).performed.size(), 3);
        ++jobs;
    }
    RecordProperty("jobs", jobs);
    EXPECT_GT(jobs, 0);
    QString typed;
    EXPECT_TRUE(eventually([&] {
        typed += target->ask(QStringLiteral("text")).value_or(QString());
        return typed.size() >= keys;
    }));
    EXPECT_EQ(typed, QString(keys, u'a'));
}

// The checks before every step, key and run of typed keys take the keyboard focus from no window.
TEST_F(HandsOnADesktop, AJobsChecksTakeTheFocusFromNoWindow)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const int before = target->ask(QStringLiteral("focus-outs")).value_or(QString()).toInt();
    for (int n = 0; n < 10; ++n) {
        Hands::Job job;
        job.behavior = behavior;
        job.steps = { Step::type(QStringLiteral("ab")), Step::press(QStringLiteral("Return")),
            Step::scroll(false, true), Step::wait(0.1) };
        EXPECT_EQ(perform(std::move(job)).performed.size(), 4);
    }
    EXPECT_EQ(target->ask(QStringLiteral("focus-outs")).value_or(QString()).toInt(), before);
}

// The user's own hands are let go in a moment: a job that waits for the hands waits for a held
// Shift or a held button, and acts once they are let go. Only another program's grab ends a job.
TEST_F(HandsOnADesktop, AJobThatWaitsForTheHandsWaitsForAHeldShiftOrButton)
{
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const auto job = [&](Step step, bool waitsForHands) {
        Hands::Job made;
        made.behavior = behavior;
        made.found = Found { QStringLiteral("OK"), QRectF(500, 0, 500, 1000), 1, std::nullopt };
        made.steps = { std::move(step) };
        made.waitsForHands = waitsForHands;
        return made;
    };
    constexpr quint32 xkShiftL = 0xffe1;
    userKeys({ xkShiftL }, true);
    EXPECT_EQ(perform(job(Step::press(QStringLiteral("x")), true)), Hands::Outcome::waitForHands());
    userKeys({ xkShiftL }, false, true);
    EXPECT_EQ(perform(job(Step::press(QStringLiteral("x")), true)).performed.size(), 1);

    // The user holds the button down in the window, as on a scroll bar.
    xcb_connection_t* c = connection_->raw();
    const std::optional<WindowInfo> placed = desktop_->frontWindow().window();
    ASSERT_TRUE(placed);
    const QPointF grip = placed->frame.topLeft() + QPointF(290, 20);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_->root(), int16_t(grip.x()),
        int16_t(grip.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(perform(job(Step::click(ClickKind::left), true)), Hands::Outcome::waitForHands());
    const Said button { QStringLiteral("A mouse button was held down."),
        QStringLiteral("A mouse button was held down.") };
    EXPECT_EQ(perform(job(Step::click(ClickKind::left), false)), Hands::Outcome::notDone(button));
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    inUse(target->id());
    target->ask(QStringLiteral("events"));
    EXPECT_EQ(perform(job(Step::click(ClickKind::left), true)).performed.size(), 1);
    QString events;
    EXPECT_TRUE(eventually([&] {
        events += target->ask(QStringLiteral("events")).value_or(QString());
        return events.contains(QStringLiteral("button-release"));
    }));
    EXPECT_EQ(events, QStringLiteral("button-press 1 125 70; button-release 1 125 70"));
}

// A rule's alt+tab lets Alt up as a person does, once the window manager's switcher holds the
// keyboard to hear it: the switcher ends, and the next job is not refused.
TEST_F(HandsOnADesktop, AfterAltTabTheNextJobIsNotRefused)
{
    TestWindowProcess second(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options o;
    o.title = QStringLiteral("Second");
    o.at = { 520, 90 };
    ASSERT_TRUE(second.start(o)) << second.errors().toStdString();
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const auto press = [&](const QString& keys) {
        Hands::Job job;
        job.behavior = behavior;
        job.command = true;
        job.steps = { Step::press(keys) };
        return perform(std::move(job));
    };
    EXPECT_EQ(press(QStringLiteral("alt+tab")).performed.size(), 1);
    EXPECT_TRUE(eventually([] { return desktop_->input().heldForSure() == InputHeld::free; }));
    inUse(target->id());
    const Hands::Outcome next = press(QStringLiteral("x"));
    EXPECT_EQ(next.performed.size(), 1) << ::testing::PrintToString(next);
}

// A window of this program, counting its paints.
class PaintedWindow : public QRasterWindow {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// 1,500 characters that no key gives: each run of them waits for the programs to read the keys
// bound for it. The user presses the stop key once the first ones have arrived and this program
// has repainted since: the job ends stopped, what was typed stays, the rest never comes, and the
// keyboard map is the user's again.
TEST_F(HandsOnADesktop, TheStopKeyEndsALongTextWhileThisProgramRepaints)
{
    PaintedWindow painted;
    painted.setFlag(Qt::WindowDoesNotAcceptFocus);
    painted.setGeometry(700, 500, 120, 80);
    painted.show();
    QTimer repaint;
    repaint.setInterval(10);
    QObject::connect(&repaint, &QTimer::timeout, &painted, [&painted] { painted.update(); });
    repaint.start();
    std::unique_ptr<TestWindowProcess> target = openTarget();
    const x11::Keymap before = x11::Keymap::read(connection_->raw());

    StopKeyListener& listener = desktop_->stopKeyListener();
    listener.listen([this] { hands.stop(std::nullopt); });
    ASSERT_TRUE(listener.heardEverywhere()) << listener.whyNotEverywhere().value_or(QString()).toStdString();

    QString text;
    for (int i = 0; i < 1500; ++i)
        text += QChar(char16_t(0x4e00 + i));
    Hands::Job job;
    job.behavior = behavior;
    job.steps = { Step::type(text) };
    std::optional<Hands::Outcome> outcome;
    job.done = [&outcome](const Hands::Outcome& o) { outcome = o; };
    ASSERT_TRUE(hands.enqueue(std::move(job)));

    QString typed;
    std::optional<int> paintsAtFirst;
    bool stopPressed = false;
    QElapsedTimer sincePressed;
    EXPECT_TRUE(testing::spinUntil([&] {
        if (!stopPressed && !outcome) {
            typed += target->ask(QStringLiteral("text")).value_or(QString());
            if (!typed.isEmpty() && !paintsAtFirst)
                paintsAtFirst = painted.paints;
            if (paintsAtFirst && painted.paints >= *paintsAtFirst + 2) {
                userKeys({ xkControlL, xkAltL, xkBackSpace });
                sincePressed.start();
                stopPressed = true;
            }
        }
        return outcome.has_value();
    }));
    const qint64 stoppedAfterMs = sincePressed.isValid() ? sincePressed.elapsed() : -1;
    listener.listen({});
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(stopPressed) << "the whole text went out before this program repainted";
    EXPECT_EQ(
        *outcome, Hands::Outcome::done({}, Said { QStringLiteral("Stopped."), QStringLiteral("Stopped.") }));
    RecordProperty("stopped_after_ms", int(stoppedAfterMs));
    // Bounded by the order the server delivered the keys in, not by a clock: after the stop key,
    // at most the run of keys that was going out when it came.
    const QStringList events
        = target->ask(QStringLiteral("events")).value_or(QString()).split(QStringLiteral("; "));
    const qsizetype stopAt = events.indexOf(QRegularExpression(QStringLiteral("key-press ff08 .*")));
    ASSERT_GE(stopAt, 0);
    qsizetype after = 0;
    for (qsizetype i = stopAt + 1; i < events.size(); ++i) {
        const QString& event = events[i];
        if (event.startsWith(QStringLiteral("key-press "))
            && !event.startsWith(QStringLiteral("key-press ffe"))
            && !event.startsWith(QStringLiteral("key-press ff08")))
            ++after;
    }
    EXPECT_LE(after, qsizetype(x11::X11Input::runLength)) << after;

    // A key of the user's after the stop lands right after the last character typed.
    userKeys({ xkX });
    EXPECT_TRUE(eventually([&] {
        typed += target->ask(QStringLiteral("text")).value_or(QString());
        return typed.endsWith(u'x');
    }));
    typed.chop(1);
    EXPECT_FALSE(typed.isEmpty());
    EXPECT_LT(typed.size(), text.size());
    EXPECT_TRUE(text.startsWith(typed)) << typed.size();
    EXPECT_TRUE(testing::spinUntil([&] { return x11::Keymap::read(connection_->raw()) == before; }));
}

} // namespace
} // namespace tovanel
