// The built program on a real X server, window manager and keyring: run through scripts/with-desktop.
#include "e2e_support.h"

#include "model/project.h"
#include "model/settings.h"
#include "store/sealed_file.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <csignal>

namespace tovanel {
namespace {

TEST_F(E2eTest, FirstStartMakesTheKeyShowsTheWindowAndEndsCleanly)
{
    forgetStoreKey();
    Tovanel user;
    QProcess* first = user.start();
    std::optional<WindowInfo> main;
    ASSERT_TRUE(eventually([&] { return (main = mainWindowOf(first)).has_value(); }));
    EXPECT_EQ(main->frame.size(), QSizeF(1216, 800));
    QString log;
    ASSERT_TRUE(eventually([&] {
        log += Tovanel::output(first);
        return log.contains(QStringLiteral("Tovanel: made the store's key"));
    }));

    // A second start hands over to the first and leaves.
    QProcess* second = user.start();
    ASSERT_TRUE(second->waitForFinished(patienceMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(windowsOf(second).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);

    EXPECT_EQ(Tovanel::terminate(first), 0);

    // A later start finds the key and says nothing about it.
    QProcess* later = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(later).has_value(); }));
    EXPECT_EQ(Tovanel::terminate(later), 0);
    EXPECT_FALSE(Tovanel::output(later).contains(QStringLiteral("made the store's key")));
}

// An update attempt recorded by an earlier run is judged at start, which changes "settings"; the
// terminate signal right after must still leave that change on disk, sealed with the keyring's key.
TEST_F(E2eTest, ASettingsChangeIsWrittenAtTerminate)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    const SymmetricKey& key = *found;
    Settings settings;
    settings.updateApplyAttempted = QStringLiteral("0.0.1");
    const SealedFile file { user.dataFolder() + QStringLiteral("/settings.sealed") };
    ASSERT_FALSE(file.write(encodeJson(settings), key).has_value());

    QProcess* running = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(running).has_value(); }));
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const auto plain = file.read(key);
    ASSERT_TRUE(bool(plain));
    const auto stored = decodeJsonBytes<Settings>(plain.value());
    ASSERT_TRUE(bool(stored));
    EXPECT_FALSE(stored.value().updateApplyAttempted.has_value());
    EXPECT_FALSE(stored.value().updateApplyFailed.has_value());
}

TEST_F(E2eTest, AJunkProjectsDocumentIsSetAsideAndTold)
{
    Tovanel user;
    ASSERT_TRUE(storeKey().has_value());
    QFile junk(user.dataFolder() + QStringLiteral("/projects.sealed"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk, not a sealed box");
    junk.close();

    QProcess* running = user.start();
    // The main window, then the alert over it.
    ASSERT_TRUE(
        eventually([&] { return mainWindowOf(running).has_value() && windowsOf(running).size() >= 2; }));
    const QStringList setAside
        = QDir(user.dataFolder()).entryList({ QStringLiteral("projects.unreadable-*.sealed") }, QDir::Files);
    EXPECT_EQ(setAside.size(), 1);
    EXPECT_FALSE(QFile::exists(user.dataFolder() + QStringLiteral("/projects.sealed")));
    // The terminate signal ends the program even while the alert waits for an answer.
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// A large store holds the main thread through start-up; the terminate signal ends the program all the
// same, and whichever way it went out, what it keeps is whole: the document as it was, or as the
// program wrote it completely, and no temporary file beside it.
TEST_F(E2eTest, TheTerminateSignalEndsALongStartUpLeavingTheStoreWhole)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    for (int i = 0; i < 30000; ++i) {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        // Every second name is taken, so start-up has names to put right and a document to write.
        behavior.name = QStringLiteral("Chat %1").arg(i / 2);
        project.behaviors.append(behavior);
    }
    const SealedFile file { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_FALSE(file.write(encodeJson(QList<Project> { project }), *found).has_value());

    QProcess* running = user.start();
    // Before the program has installed its handler (while it is still being linked), the signal ends
    // it the system's way; after, the program ends itself: either way it must end.
    Tovanel::signal(running, SIGTERM);
    ASSERT_TRUE(running->waitForFinished(patienceMs));
    if (running->exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(running->exitCode(), 0);
    }

    const auto plain = file.read(*found);
    ASSERT_TRUE(bool(plain));
    const auto stored = decodeJsonBytes<QList<Project>>(plain.value());
    ASSERT_TRUE(bool(stored));
    ASSERT_EQ(stored.value().size(), 1);
    EXPECT_EQ(stored.value().first().behaviors.size(), 30000);
    for (const QString& name : QDir(user.dataFolder()).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(QStringLiteral(".sealed"))) << name.toStdString();
}

// The whole screen, kept as <name>.png when TOVANEL_SCREENSHOT_DIR is set.
void keepScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        QGuiApplication::primaryScreen()
            ->grabWindow(0, 0, 0, 1920, 1080)
            .save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The centre of the open participants column's button inside `part` of the screen: the one block
// about 32 by 30 filled with the watching colour.
std::optional<QPoint> openColumnButton(const QRect& part)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, part.x(), part.y(), part.width(), part.height())
                            .toImage();
    const auto watching = [&shot](int x, int y) {
        return x >= 0 && y >= 0 && x < shot.width() && y < shot.height()
            && shot.pixel(x, y) == qRgb(192, 0, 192);
    };
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!watching(x, y) || watching(x - 1, y))
                continue;
            int across = 0;
            while (watching(x + across, y))
                ++across;
            // Down its left side, clear of the chevron drawn in its middle.
            int down = 0;
            while (watching(x + 3, y + down))
                ++down;
            if (across >= 26 && across <= 34 && down >= 24 && down <= 32)
                return part.topLeft() + QPoint(x + across / 2, y + down / 2);
        }
    }
    return std::nullopt;
}

// The desktop's own tool for moving windows and the pointer, as a person would.
bool onTheDesktop(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Left narrow against the screen's right edge, the main window opens with the participants column,
// which needs more width: it widens to the left and stays on the screen; closing the column gives the
// width and the place back.
TEST_F(UserTest, TheParticipantsColumnKeepsTheWindowOnTheScreenAndGivesTheWidthBack)
{
    Settings settings;
    ASSERT_TRUE(user.sealSettings(settings, *key));
    Behavior chat;
    chat.id = QUuid::createUuid();
    chat.name = QStringLiteral("Team chat");
    chat.kind = BehaviorKind::translation;
    chat.area.rect = QRectF(0, 0, 400, 300);
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    project.behaviors = { chat };
    const SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_FALSE(projects.write(encodeJson(QList<Project> { project }), *key).has_value());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // A first run leaves the window against the right edge, where the next start puts it again.
    QProcess* running = user.start();
    std::optional<WindowInfo> main;
    const auto frame = [&] {
        main = mainWindowOf(running);
        return main ? main->frame.toRect() : QRect();
    };
    ASSERT_TRUE(eventually([&] { return !frame().isEmpty(); })) << Tovanel::output(running).toStdString();
    // Narrower than the column needs: as narrow as the window goes without it.
    const QRect first = frame();
    ASSERT_TRUE(onTheDesktop({ QStringLiteral("windowsize"), QStringLiteral("--sync"),
        QString::number(main->id), QStringLiteral("900"), QString::number(first.height()) }));
    ASSERT_TRUE(eventually([&] { return frame().width() < first.width(); })) << frame().width();
    const QRect narrow = frame();
    ASSERT_LT(narrow.width(), 1100);
    const QRect atEdge(screen.right() + 1 - narrow.width(), narrow.top(), narrow.width(), narrow.height());
    ASSERT_TRUE(onTheDesktop({ QStringLiteral("windowmove"), QStringLiteral("--sync"),
        QString::number(main->id), QString::number(atEdge.left()), QString::number(atEdge.top()) }));
    ASSERT_TRUE(eventually([&] { return frame() == atEdge; })) << frame().x();
    // Quit as a person does, with the keys: they reach the program after the move, where the
    // terminate signal may overtake it and find the frame from before.
    ASSERT_TRUE(onTheDesktop(
        { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(main->id) }));
    ASSERT_TRUE(onTheDesktop({ QStringLiteral("key"), QStringLiteral("ctrl+q") }));
    ASSERT_TRUE(running->waitForFinished(patienceMs)) << "Ctrl+Q did not quit";
    EXPECT_EQ(running->exitCode(), 0);

    settings.participantsOpen = true;
    ASSERT_TRUE(user.sealSettings(settings, *key));
    running = user.start();
    ASSERT_TRUE(eventually([&] { return !frame().isEmpty(); })) << Tovanel::output(running).toStdString();
    // Every change of the window's frame, as the X server reports it.
    int configured = 0;
    const quint32 id = main->id;
    connection->select(id, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    const int listening = connection->listen([&configured, id](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY
            && reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == id)
            ++configured;
    });
    // Placed where it was left and widened for the column once its buttons are measured, which may
    // come before the window is first shown.
    ASSERT_TRUE(eventually([&] { return frame().width() > atEdge.width(); }))
        << "the column did not widen the window: " << frame().x() << " " << frame().width();
    const QRect open = frame();
    EXPECT_LE(open.right(), screen.right());
    EXPECT_GE(open.left(), screen.left());
    EXPECT_EQ(open.top(), atEdge.top());

    std::optional<QPoint> button;
    ASSERT_TRUE(
        eventually([&] { return (button = openColumnButton(open.adjusted(300, 38, 0, -300))).has_value(); }));
    // Kept once the column's button is painted, not at the first frame, which may be black still.
    keepScreen(QStringLiteral("e2e_participants_open"));
    const int before = configured;
    ASSERT_TRUE(onTheDesktop({ QStringLiteral("mousemove"), QStringLiteral("--sync"),
        QString::number(button->x()), QString::number(button->y()) }));
    ASSERT_TRUE(onTheDesktop({ QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(eventually([&] { return configured > before && frame() == atEdge; }))
        << frame().x() << " " << frame().width();
    keepScreen(QStringLiteral("e2e_participants_closed"));

    connection->unlisten(listening);
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

} // namespace
} // namespace tovanel
