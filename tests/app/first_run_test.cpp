// A newcomer's first minutes with the built program on a real X server and window manager: the
// first screen says that a model server is needed, the window is never lost to a quick click or to
// "×" on a desktop without a tray, and the floating window opens beside the main window.
#include "e2e_support.h"

#include "base/json.h"
#include "fake_model_server.h"
#include "model/project.h"
#include "model/settings.h"
#include "store/sealed_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <iostream>

namespace tovanel {
namespace {

// A person's hands, as a touchpad tap or a scripted click gives them: press and release at once.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void clickAt(const QPoint& at)
{
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) }));
    keepListening(100);
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    keepListening(400);
}

// The window's _NET_WM_STATE as the window manager keeps it.
QString wmState(quint32 window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE") });
    xprop.waitForFinished();
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

QImage screen(const QRect& part)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, part.x(), part.y(), part.width(), part.height())
        .toImage();
}

void keep(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Pixels in the trouble colour's hue: reddish, bright and saturated, as the hint's words are drawn.
int troublePixels(const QImage& part)
{
    int count = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const QColor c = part.pixelColor(x, y);
            if (c.red() > 150 && c.red() > c.green() * 2 && c.red() > c.blue() * 2)
                ++count;
        }
    return count;
}

class FirstRun : public UserTest {
protected:
    // Starts the program and waits for its main window; the frame in screen coordinates.
    QRect startProgram()
    {
        running = user.start();
        std::optional<WindowInfo> main;
        EXPECT_TRUE(eventually([&] { return (main = mainWindowOf(running)).has_value(); }))
            << Tovanel::output(running).toStdString();
        keepListening(500);
        main = mainWindowOf(running);
        return main ? main->frame.toRect() : QRect();
    }

    QProcess* running = nullptr;
};

// Nothing listens at the built-in 127.0.0.1:1234 here: before anything is drawn, the empty card and
// the status bar say so in the trouble colour; with a server that answers they say nothing.
TEST_F(FirstRun, AFirstStartWithNoServerSaysSoInTheEmptyCardAndTheStatusBar)
{
    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    // The card right of the projects list, and the status bar at the foot.
    const QRect card(frame.left() + 300, frame.top() + 60, frame.width() - 340, frame.height() - 120);
    const QRect bar(frame.left(), frame.bottom() - 31, frame.width(), 31);
    EXPECT_TRUE(
        eventually([&] { return troublePixels(screen(card)) > 50 && troublePixels(screen(bar)) > 20; }));
    keep(screen(frame), QStringLiteral("first-start"));
    EXPECT_EQ(Tovanel::terminate(running), 0);

    // The same start with a server that answers for the chosen models.
    FakeModelServer server;
    server.route(
        "/v1/models", { FakeModelServer::modelList({ FakeModelServer::item(QStringLiteral("reader")) }) });
    Provider answering = server.provider(QStringLiteral("reader"));
    Settings settings;
    settings.providers.append(answering);
    settings.behaviorsDefault = ModelRef { answering.id, QStringLiteral("reader") };
    settings.refiningDefault = settings.behaviorsDefault;
    ASSERT_TRUE(user.sealSettings(settings, *key));
    Project empty;
    empty.id = QUuid::createUuid();
    empty.name = QStringLiteral("Chats");
    const SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_FALSE(projects.write(encodeJson(QList<Project> { empty }), *key).has_value());
    const QRect again = startProgram();
    // The program found the server on this machine and asked what it offers, nothing more.
    ASSERT_TRUE(eventually([&] { return !server.requestsTo("/v1/models").isEmpty(); }));
    EXPECT_TRUE(server.requestsTo(FakeModelServer::chatPath).isEmpty());
    keepListening(1500);
    const QRect quietCard(again.left() + 300, again.top() + 60, again.width() - 340, again.height() - 120);
    EXPECT_EQ(troublePixels(screen(quietCard)), 0);
    keep(screen(again), QStringLiteral("empty-project"));
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// Waits for what the program does, with a ceiling far above what it needs on a loaded machine.
bool within(int ceilingMs, const std::function<bool()>& holds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ceilingMs) {
        if (holds())
            return true;
        keepListening(100);
    }
    return holds();
}

// The empty card right of the projects list, and the status bar at the foot.
QRect cardOf(const QRect& frame)
{
    return QRect(frame.left() + 300, frame.top() + 60, frame.width() - 340, frame.height() - 120);
}

QRect barOf(const QRect& frame)
{
    return QRect(frame.left(), frame.bottom() - 31, frame.width(), 31);
}

// The chosen server is not up when the program starts, and comes up 5 s later where it is
// expected: the program finds it by itself, without Settings being opened and without a request,
// and the hint goes.
TEST_F(FirstRun, TheHintGoesByItselfWhenTheServerComesUpLater)
{
    const quint16 port = FakeModelServer::closedPort();
    Provider later;
    later.id = QUuid::createUuid();
    later.name = QStringLiteral("Werkbank");
    later.address = QStringLiteral("127.0.0.1:%1").arg(port);
    later.isOn = true;
    ModelEntry reader;
    reader.id = QStringLiteral("reader");
    reader.enabled = true;
    later.models = { reader };
    Settings settings;
    settings.mainLanguage = QStringLiteral("German");
    settings.providers.append(later);
    settings.behaviorsDefault = ModelRef { later.id, reader.id };
    settings.refiningDefault = settings.behaviorsDefault;
    ASSERT_TRUE(user.sealSettings(settings, *key));

    QElapsedTimer sinceStart;
    sinceStart.start();
    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    ASSERT_TRUE(eventually([&] {
        return troublePixels(screen(cardOf(frame))) > 50 && troublePixels(screen(barOf(frame))) > 20;
    }));
    keep(screen(frame), QStringLiteral("hint-server-not-up"));

    keepListening(int(std::max<qint64>(0, 5000 - sinceStart.elapsed())));
    FakeModelServer server(port);
    ASSERT_TRUE(server.listening());
    server.route(
        "/v1/models", { FakeModelServer::modelList({ FakeModelServer::item(QStringLiteral("reader")) }) });
    QElapsedTimer sinceUp;
    sinceUp.start();
    // The hint can only go once the program has reached the server; a picture of the screen taken
    // while the window repaints under load is no sign that it went.
    EXPECT_TRUE(within(60'000,
        [&] {
            return server.connections() > 0 && troublePixels(screen(cardOf(frame))) == 0
                && troublePixels(screen(barOf(frame))) == 0;
        }))
        << "the hint stayed, or went before the server was reached (" << server.connections()
        << " connections)";
    std::cout << "the hint went " << sinceUp.elapsed() << " ms after the server came up\n";
    // What came up was asked what it offers, and nothing else.
    EXPECT_TRUE(server.requestsTo(FakeModelServer::chatPath).isEmpty());
    keep(screen(frame), QStringLiteral("hint-server-up"));
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// The behaviors' model answers, the refining default is still the built-in server where nothing
// listens: that default has its own hint, which does not go while the other server answers.
TEST_F(FirstRun, ASilentRefiningDefaultIsToldBesideAnAnsweringBehaviorsDefault)
{
    FakeModelServer server;
    server.route(
        "/v1/models", { FakeModelServer::modelList({ FakeModelServer::item(QStringLiteral("reader")) }) });
    const Provider answering = server.provider(QStringLiteral("reader"));
    Settings settings;
    settings.mainLanguage = QStringLiteral("German");
    settings.providers.append(answering);
    settings.behaviorsDefault = ModelRef { answering.id, QStringLiteral("reader") };
    settings.refiningDefault = Settings::builtInDefault();
    ASSERT_TRUE(user.sealSettings(settings, *key));

    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    ASSERT_TRUE(eventually([&] { return server.connections() > 0; }));
    EXPECT_TRUE(eventually([&] {
        return troublePixels(screen(cardOf(frame))) > 50 && troublePixels(screen(barOf(frame))) > 20;
    }));
    // Still there once both servers were tried again.
    keepListening(4500);
    EXPECT_GT(troublePixels(screen(cardOf(frame))), 50);
    EXPECT_TRUE(server.requestsTo(FakeModelServer::chatPath).isEmpty());
    keep(screen(frame), QStringLiteral("hint-refining-silent"));
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// A model server that offers two models, neither the defaults' "reader".
void offerOthers(FakeModelServer& server)
{
    server.route("/v1/models",
        { FakeModelServer::modelList({ FakeModelServer::item(QStringLiteral("llama-3-8b")),
            FakeModelServer::item(QStringLiteral("qwen2-vl-7b")) }) });
}

// The behaviors' default "reader" on the server "Werkbank" at modelsPort, the refining default
// "reader" on "Intranet" at webPort, both on this machine; French words.
Settings readerOn(quint16 modelsPort, quint16 webPort)
{
    const auto provider = [](const QString& name, quint16 port) {
        Provider made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.address = QStringLiteral("127.0.0.1:%1").arg(port);
        made.isOn = true;
        ModelEntry reader;
        reader.id = QStringLiteral("reader");
        reader.enabled = true;
        made.models = { reader };
        return made;
    };
    const Provider page = provider(QStringLiteral("Intranet"), webPort);
    const Provider bench = provider(QStringLiteral("Werkbank"), modelsPort);
    Settings settings;
    settings.mainLanguage = QStringLiteral("French");
    settings.providers = { page, bench };
    settings.behaviorsDefault = ModelRef { bench.id, QStringLiteral("reader") };
    settings.refiningDefault = ModelRef { page.id, QStringLiteral("reader") };
    return settings;
}

bool asked(const FakeModelServer& server, const QByteArray& path)
{
    return !server.requestsTo(path).isEmpty();
}

// A web page comes up on the refining default's address, and a model server without the default
// model on the behaviors': the program finds each as it comes up, asks it for its models list, and
// the hint stays, now telling each case (the picture kept shows the words: the models offered with
// one to use instead, and the address that answers but not as a model server).
TEST_F(FirstRun, ServersThatComeUpButCannotServeTheDefaultsAreTold)
{
    const quint16 webPort = FakeModelServer::closedPort();
    quint16 modelsPort = FakeModelServer::closedPort();
    while (modelsPort == webPort)
        modelsPort = FakeModelServer::closedPort();
    ASSERT_TRUE(user.sealSettings(readerOn(modelsPort, webPort), *key));

    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    ASSERT_TRUE(eventually([&] {
        return troublePixels(screen(cardOf(frame))) > 50 && troublePixels(screen(barOf(frame))) > 20;
    }));

    FakeModelServer web(webPort);
    ASSERT_TRUE(web.listening());
    web.serveWebPage();
    FakeModelServer models(modelsPort);
    ASSERT_TRUE(models.listening());
    offerOthers(models);
    ASSERT_TRUE(within(60'000, [&] { return asked(web, "/v1/models") && asked(models, "/v1/models"); }));
    // Both answer now, and the hint stays: neither serves its default.
    keepListening(3000);
    EXPECT_GT(troublePixels(screen(cardOf(frame))), 50);
    EXPECT_GT(troublePixels(screen(barOf(frame))), 20);
    // Nothing but what they offer was asked of them.
    for (const FakeModelServer* server : { &web, &models })
        EXPECT_TRUE(server->requestsTo(FakeModelServer::chatPath).isEmpty());
    keep(screen(frame), QStringLiteral("hint-cannot-serve-fr"));
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// The same two servers are up on this machine before the program starts: its first look at each
// asks what it offers, and the hint tells both cases before anything asks a model (the picture
// kept shows the words).
TEST_F(FirstRun, ServersUpAtStartThatCannotServeTheDefaultsAreToldBeforeAnyRequest)
{
    FakeModelServer web;
    web.serveWebPage();
    FakeModelServer models;
    offerOthers(models);
    ASSERT_TRUE(user.sealSettings(readerOn(models.port(), web.port()), *key));

    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    ASSERT_TRUE(eventually([&] { return asked(web, "/v1/models") && asked(models, "/v1/models"); }));
    // Both servers answer, so nothing but what they offer can bring the hint.
    EXPECT_TRUE(eventually([&] {
        return troublePixels(screen(cardOf(frame))) > 50 && troublePixels(screen(barOf(frame))) > 20;
    }));
    for (const FakeModelServer* server : { &web, &models })
        EXPECT_TRUE(server->requestsTo(FakeModelServer::chatPath).isEmpty());
    keep(screen(frame), QStringLiteral("hint-cannot-serve-at-start-fr"));
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// A click on the title row without a drag moves nothing, leaves the window where it was after the
// pointer goes away, and the keyboard still reaches the program: Ctrl+Q quits.
TEST_F(FirstRun, AQuickTitleClickMovesNothingAndCtrlQStillQuits)
{
    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    // An empty stretch of the title row, between the menus and the trailing controls.
    clickAt(frame.topLeft() + QPoint(frame.width() / 2, 19));
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(frame.left() + 200),
        QString::number(frame.bottom() + 150) }));
    keepListening(600);
    const std::optional<WindowInfo> after = mainWindowOf(running);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->frame.toRect(), frame);
    // The window carries the class its desktop entry names (StartupWMClass).
    EXPECT_EQ(after->bundleID, QStringLiteral("Tovanel"));

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") }));
    ASSERT_TRUE(running->waitForFinished(patienceMs)) << "Ctrl+Q did not quit";
    EXPECT_EQ(running->exitCode(), 0);

    // Saved where it was, and opened there again.
    const QRect reopened = startProgram();
    EXPECT_EQ(reopened, frame);
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// Openbox shows no tray: "×" minimises the window to the task list, saying so the first time only.
TEST_F(FirstRun, WithoutATrayCloseLeavesTheWindowInTheTaskList)
{
    const QRect frame = startProgram();
    ASSERT_FALSE(frame.isEmpty());
    const std::optional<WindowInfo> main = mainWindowOf(running);
    ASSERT_TRUE(main.has_value());
    const QPoint close = frame.topLeft() + QPoint(frame.width() - 6 - 12, 19);
    clickAt(close);
    // The notice, then its answer.
    ASSERT_TRUE(eventually([&] { return windowsOf(running).size() >= 2; }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_TRUE(eventually([&] {
        return wmState(main->id).contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    })) << wmState(main->id).toStdString();
    EXPECT_TRUE(mainWindowOf(running).has_value()) << "the window left the task list";

    // Brought back by a second start, closed again: no second notice.
    QProcess* second = user.start();
    ASSERT_TRUE(second->waitForFinished(patienceMs));
    EXPECT_TRUE(
        eventually([&] { return !wmState(main->id).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")); }));
    keepListening(500);
    clickAt(close);
    EXPECT_TRUE(
        eventually([&] { return wmState(main->id).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")); }));
    keepListening(500);
    EXPECT_EQ(windowsOf(running).size(), 1);
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// A floating window with no usable place opens beside the main window at its first size on a
// 1920 by 1080 screen, not over it.
TEST_F(FirstRun, TheFloatingWindowsFirstFrameLeavesTheMainWindowUncovered)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
    Behavior translation;
    translation.id = QUuid::createUuid();
    translation.name = QStringLiteral("Chat");
    translation.kind = BehaviorKind::translation;
    translation.area.rect = QRectF(0, 0, 200, 100);
    // Left open on a screen that is gone.
    translation.floating = FloatingPlace { true, QRectF(-5000, -5000, 340, 400), true };
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    project.behaviors = { translation };
    const SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_FALSE(projects.write(encodeJson(QList<Project> { project }), *key).has_value());

    const QRect frame = startProgram();
    ASSERT_EQ(frame.size(), QSize(1216, 800));
    std::optional<WindowInfo> floating;
    ASSERT_TRUE(eventually([&] {
        for (const WindowInfo& w : windowsOf(running))
            if (w.title.startsWith(QStringLiteral("Translating")) && w.isOnScreen)
                floating = w;
        return floating.has_value();
    }));
    EXPECT_FALSE(floating->frame.toRect().intersects(frame))
        << "floating at " << floating->frame.x() << "," << floating->frame.y();
    keep(screen(QRect(0, 0, 1920, 1080)), QStringLiteral("floating-beside"));
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

} // namespace
} // namespace tovanel
