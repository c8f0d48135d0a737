// The road of an identification behavior that acts, as a user meets it: Tovanel watches another
// program's dialog, a model finds its OK button, and Tovanel clicks it, only while Act is on and
// never once the stop key was pressed.
#include "e2e_support.h"

#include "base/json.h"
#include "fake_input.h"
#include "fake_model_server.h"
#include "model/project.h"
#include "model/settings.h"
#include "platform/idle_clock.h"
#include "platform/x11/x11_front_window.h"
#include "platform/x11/x11_input.h"
#include "store/sealed_file.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

namespace tovanel {
namespace {

const QString instructions = QStringLiteral("Click the OK button.");

// The rules the model makes of the instructions: the OK button, once seen, is clicked after a wait
// long enough for the stop key to come first.
FakeModelServer::Reply rules()
{
    return FakeModelServer::openAIStream({ QStringLiteral(
        R"({"descriptions": ["Clicks the OK button."], "records": [], "rules": [{"every": null, )"
        R"("when": "the OK button is seen", "steps": ["wait 5 seconds", "click it"]}], "unplaced": []})") });
}

// The model's find-objects answer: the OK button, anywhere in the dialog, meeting rule 1.
FakeModelServer::Reply okFound()
{
    return FakeModelServer::openAIStream(
        { foundAnswer(QStringLiteral("OK button"), okButton, QRectF(QPointF(0, 0), QSizeF(dialogSize)), 1) });
}

Behavior watcher(const QString& name, bool act)
{
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = name;
    behavior.kind = BehaviorKind::identification;
    behavior.watching = true;
    behavior.act = act;
    behavior.instructions = instructions;
    WindowRef window;
    window.bundleID = QStringLiteral("DialogProgram");
    window.appName = QStringLiteral("DialogProgram");
    window.title = QStringLiteral("Save");
    behavior.area.basis = Area::Basis::window;
    behavior.area.window = window;
    behavior.area.rect = QRectF(QPointF(0, 0), QSizeF(dialogSize));
    behavior.area.windowSize = QSizeF(dialogSize);
    return behavior;
}

// Hands that never touch anything: the stop key is posted as this program's own input.
class StillHands final : public IdleClock {
public:
    double handsStill() const override { return 3600; }
};

class ActingRoad : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        if (HasFatalFailure())
            return;

        // One server makes the rules, another looks: each answers every request the same way.
        maker.setFallback(rules());
        looker.setFallback(okFound());
        Provider making = maker.provider(QStringLiteral("maker"));
        Provider looking = looker.provider(QStringLiteral("looker"));
        looking.models.first().found = ReadsImages::yes;
        Settings settings;
        settings.providers = { making, looking };
        settings.refiningDefault = ModelRef { making.id, QStringLiteral("maker") };
        settings.behaviorsDefault = ModelRef { looking.id, QStringLiteral("looker") };
        settings.debugLogging = true;
        ASSERT_TRUE(user.sealSettings(settings, *key));

        TestWindowProcess::Options options;
        options.title = QStringLiteral("Save");
        options.windowClass = QStringLiteral("dialog,DialogProgram");
        options.size = dialogSize;
        options.at = QPoint(60, 60);
        options.fill = QStringLiteral("picture ") + drawDialog(pictures);
        ASSERT_TRUE(dialog.start(options)) << dialog.errors().toStdString();
    }

    void store(const QList<Behavior>& behaviors)
    {
        Project project;
        project.id = projectId;
        project.name = QStringLiteral("Dialogs");
        project.behaviors = behaviors;
        ASSERT_FALSE(projects.write(encodeJson(QList<Project> { project }), *key).has_value());
    }
    QList<Behavior> stored() const
    {
        const std::optional<QList<Project>> all = storedProjects(projects, *key);
        return all && !all->isEmpty() ? all->first().behaviors : QList<Behavior>();
    }

    // Lets the program run for a while, gathering the clicks the dialog receives meanwhile.
    QList<QPoint> clicksWithin(int ms)
    {
        QList<QPoint> clicks;
        for (int waited = 0; waited < ms; waited += 250) {
            clicks += clicksOn(dialog);
            QCoreApplication::processEvents();
            QThread::msleep(250);
        }
        return clicks + clicksOn(dialog);
    }

    FakeModelServer maker;
    FakeModelServer looker;
    QTemporaryDir pictures;
    TestWindowProcess dialog { QStringLiteral(TEST_WINDOW) };
    QUuid projectId = QUuid::createUuid();
    SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
};

TEST_F(ActingRoad, ClicksTheButtonOnlyWithActOnAndNeverAfterTheStopKey)
{
    // ---- Act on: the rules are made, the button is found and clicked.
    Behavior first = watcher(QStringLiteral("Dialog"), true);
    store({ first });
    QProcess* running = user.start();
    ASSERT_TRUE(eventually([&] {
        return !maker.requestsTo(FakeModelServer::chatPath).isEmpty()
            && !looker.requestsTo(FakeModelServer::chatPath).isEmpty();
    })) << Tovanel::output(running).toStdString();
    EXPECT_TRUE(maker.requestsTo(FakeModelServer::chatPath).first().body.contains("Click the OK button."));
    QList<QPoint> clicks;
    ASSERT_TRUE(eventually([&] {
        clicks += clicksOn(dialog);
        return !clicks.isEmpty();
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_TRUE(okButton.contains(clicks.first())) << clicks.first().x() << "," << clicks.first().y();
    ASSERT_TRUE(eventually([&] {
        return actLines(user.dataFolder())
            .contains(QStringLiteral("Dialog log: OK button - rule 1: wait 5 s, click it."));
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_EQ(Tovanel::terminate(running), 0);
    // The rules made are kept with the behavior, so later starts need not make them again.
    const QList<Behavior> made = stored();
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(made.first().compiled.has_value());
    EXPECT_EQ(made.first().compiled->source, instructions);
    EXPECT_EQ(made.first().compiled->rules.size(), 1);
    const Compiled compiled = *made.first().compiled;
    clicksOn(dialog);

    // ---- Act off: the same answer clicks nothing and tells what it would have done.
    first.compiled = compiled;
    first.act = false;
    store({ first });
    const qsizetype looked = looker.requestsTo(FakeModelServer::chatPath).size();
    running = user.start();
    ASSERT_TRUE(eventually([&] {
        return actLines(user.dataFolder())
            .contains(QStringLiteral(
                "Dialog log: Found OK button - rule 1 would wait 5 s · click it. Act is off."));
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_GT(looker.requestsTo(FakeModelServer::chatPath).size(), looked);
    EXPECT_TRUE(clicksWithin(7000).isEmpty());
    EXPECT_EQ(Tovanel::terminate(running), 0);

    // ---- Act on for two behaviors: one job acts (in its wait), the other waits its turn; the stop
    // key switches every Act off, and nothing is clicked.
    first.act = true;
    Behavior second = watcher(QStringLiteral("Dialog too"), true);
    second.compiled = compiled;
    store({ first, second });
    const qsizetype before = looker.requestsTo(FakeModelServer::chatPath).size();
    running = user.start();
    ASSERT_TRUE(eventually([&] { return looker.requestsTo(FakeModelServer::chatPath).size() >= before + 2; }))
        << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_TRUE(clicksWithin(1500).isEmpty());

    // The user's own fingers: acting itself never posts the stop key.
    testing::FakeInput fingers;
    fingers.chord({ 0xffe3, 0xffe9, 0xff08 });
    ASSERT_TRUE(eventually([&] {
        const QStringList lines = actLines(user.dataFolder());
        return lines.contains(QStringLiteral("Dialog log: Stopped: Act is off for every behavior."))
            && lines.contains(QStringLiteral("Dialog too log: Stopped: Act is off for every behavior."));
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_TRUE(clicksWithin(8000).isEmpty());
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const QList<Behavior> after = stored();
    ASSERT_EQ(after.size(), 2);
    for (const Behavior& behavior : after)
        EXPECT_FALSE(behavior.act) << behavior.name.toStdString();
    EXPECT_FALSE(maker.requestsTo(FakeModelServer::chatPath).size() > 1);
}

// Act is kept with each behavior. A start with two behaviors whose Act is on says so once, in one
// notice, and in each act log; the notice's button (its default, chosen here with Return) switches
// every Act off.
TEST_F(ActingRoad, AStartWithActOnSaysSoOnceAndItsButtonStopsActing)
{
    // Nothing is found, so nothing is clicked whatever the notice is doing.
    looker.setFallback(FakeModelServer::openAIStream({ QStringLiteral("[]") }));
    store({ watcher(QStringLiteral("Dialog"), true), watcher(QStringLiteral("Dialog too"), true) });
    QProcess* running = user.start();
    const auto notices = [&] {
        QList<WindowInfo> found;
        for (const WindowInfo& window : windowsOf(running)) {
            if (window.title == QStringLiteral("Tovanel") && window.frame.width() < 820)
                found.append(window);
        }
        return found;
    };
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; })) << Tovanel::output(running).toStdString();
    ASSERT_TRUE(eventually([&] {
        const QStringList lines = actLines(user.dataFolder());
        return lines.contains(
                   QStringLiteral("Dialog log: Acting again since Tovanel started: Act was left on."))
            && lines.contains(
                QStringLiteral("Dialog too log: Acting again since Tovanel started: Act was left on."));
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    ASSERT_TRUE(eventually([&] { return looker.requestsTo(FakeModelServer::chatPath).size() >= 2; }));
    keepListening(2000);
    ASSERT_EQ(notices().size(), 1);
    const quint32 notice = notices().first().id;

    x11::X11FrontWindow front(*connection, *windows);
    front.activate(notice);
    ASSERT_TRUE(eventually([&] { return front.save().window == std::optional<quint32>(notice); }));
    StillHands still;
    x11::X11Input keyboard(*connection, still);
    constexpr quint32 xkReturn = 0xff0d;
    ASSERT_TRUE(keyboard.press({ xkReturn, {} }));
    ASSERT_TRUE(eventually([&] {
        const QStringList lines = actLines(user.dataFolder());
        return lines.contains(QStringLiteral("Dialog log: Stopped: Act is off for every behavior."))
            && lines.contains(QStringLiteral("Dialog too log: Stopped: Act is off for every behavior."));
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_TRUE(eventually([&] { return notices().isEmpty(); }));
    EXPECT_EQ(Tovanel::terminate(running), 0);
    const QList<Behavior> after = stored();
    ASSERT_EQ(after.size(), 2);
    for (const Behavior& behavior : after)
        EXPECT_FALSE(behavior.act) << behavior.name.toStdString();

    // Act off: the next start says nothing.
    running = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(running).has_value(); }));
    keepListening(3000);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

} // namespace
} // namespace tovanel
