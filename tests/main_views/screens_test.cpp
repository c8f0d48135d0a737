// The main window on a real display with two projects, one closed and one open with behaviors in
// different states. With TOVANEL_SCREENSHOT_DIR set, each picture is saved there as a PNG.
#include "views_fixture.h"

#include "training_fixture.h"

#include "bare_training.h"
#include "eventually.h"
#include "fake_acting.h"
#include "fake_screen.h"
#include "screenshots.h"
#include "text_walk.h"

#include "app/main_window_controller.h"
#include "capture/capture.h"
#include "engine/watch.h"
#include "rules/compiled.h"
#include "training/training.h"
#include "ui/behavior/identification_face.h"
#include "ui/main/projects_list.h"
#include "ui/main/rename_field.h"
#include "ui/settings/compute_view.h"
#include "ui/settings/provider_band.h"
#include "ui/training/training_view.h"
#include "ui/translation/translation_log.h"

#include "training/training_services.h"
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

#include <QDir>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace tovanel::testing {
namespace {

// Adds nothing to ViewsTest; a class of its own gives these tests their own suite name.
class MainWindowScreens : public ViewsTest { };

TEST_F(MainWindowScreens, TwoProjectsOneClosedOneOpen)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    addBehavior(chats, QStringLiteral("Team chat"), BehaviorKind::translation, true);
    addBehavior(chats, QStringLiteral("Support inbox"), BehaviorKind::translation, true, false, 3, 3);
    addBehavior(chats, QStringLiteral("Accept invites"), BehaviorKind::identification, true, true);
    // A new project starts open, so this closes Chats. Its three behaviors then show just as
    // counts on its line.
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
    // A window that is not yet exposed may not have painted, so the picture is taken after this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window(), patienceMs));
    keepScreenshot(window.window(), QStringLiteral("main_window"));

    model().setRenamingBehavior(price);
    RenameField* field = nullptr;
    // The field is opened through the event loop after the model enters rename mode. The lambda
    // looks again on each try and leaves the pointer it found in field.
    ASSERT_TRUE(eventually([&] {
        field = window.window()->findChild<ProjectsList*>()->behaviorField();
        return field != nullptr;
    }));
    // The name is left half typed on purpose, to have the open field in the picture.
    QTest::keyClicks(field, QStringLiteral("Price wat"));
    keepScreenshot(window.window(), QStringLiteral("main_window_rename"));
    // Escape drops the typed text and ends rename mode before the page changes to the settings.
    QTest::keyClick(field, Qt::Key_Escape);

    model().setRoute(Route::settings());
    keepScreenshot(window.window(), QStringLiteral("main_window_settings"));
}

// Many behaviors, after changes to single ones: the renamed row, the closed project's new count.
TEST_F(MainWindowScreens, ManyBehaviorsAfterChangesToOne)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    QList<QUuid> readers;
    // The readers at 0, 3, 6 and so on watch, which makes 40 of 120. Names count from 1, so the
    // reader at 2 is "Chat 3" and starts without watching.
    for (int i = 0; i < 120; ++i)
        readers.append(
            addBehavior(chats, QStringLiteral("Chat %1").arg(i + 1), BehaviorKind::translation, i % 3 == 0));
    const QUuid shop = addProject(QStringLiteral("Shop"));
    QList<QUuid> finders;
    for (int i = 0; i < 40; ++i)
        finders.append(
            addBehavior(shop, QStringLiteral("Button %1").arg(i + 1), BehaviorKind::identification, false));
    model().toggleOpen(shop);
    model().setSelectedBehavior(readers.at(2));

    MainWindowController window(controller.get());
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window(), patienceMs));
    // The changes come after the window is shown, so the pictures show rows that were updated in
    // place and not rows drawn for the first time.
    model().renameBehavior(readers.at(1), QStringLiteral("Family, renamed"));
    model().setWatching(readers.at(2), true);
    model().setWatching(finders.at(5), true);
    // Finder 5 gets both switches, watching above and act here, so the line of the closed Shop has
    // an acting count to show as well.
    model().updateBehavior(finders.at(5), [](Behavior& b) { b.act = true; });
    engine().sync();
    keepScreenshot(window.window(), QStringLiteral("main_window_many"));
    QListView* list = window.window()->findChild<ProjectsList*>()->view();
    // Above the closed project's line are the line of Chats and 120 readers, so that line comes
    // into view at the end of the list.
    list->scrollToBottom();
    keepScreenshot(window.window(), QStringLiteral("main_window_many_end"));
}

// The main window in German while neither default's server answers: one line for each, each with
// its way to Settings, in the empty card and in the status bar.
TEST_F(MainWindowScreens, ServerHintsInGerman)
{
    model().setMainLanguage(QStringLiteral("German"));
    Provider cloud;
    cloud.id = QUuid::createUuid();
    cloud.name = QStringLiteral("Werkbank");
    cloud.address = QStringLiteral("192.168.1.30:1234");
    cloud.isOn = true;
    // The server is added and made the default in one change. The reference uses the id made
    // above, so it points to a server that exists in the same settings.
    model().changeSettings([&cloud](Settings& s) {
        s.providers.append(cloud);
        s.behaviorsDefault = ModelRef { cloud.id, QStringLiteral("qwen") };
    });
    // Both servers are set silent: the new one, which is now the behaviors' default, and the local
    // one. That gives a line for each in the picture.
    controller->compute()->setServer(cloud.id, ServerState::silent);
    controller->compute()->setServer(Provider::localID, ServerState::silent);

    MainWindowController window(controller.get());
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    keepScreenshot(window.window(), QStringLiteral("main_window_server_hints_german"));

    // The behaviors' server answers: the refining one's line stays, beside the model line.
    controller->compute()->setServer(cloud.id, ServerState::answers);
    keepScreenshot(window.window(), QStringLiteral("main_window_refining_hint_german"));
    model().setMainLanguage(QStringLiteral("English"));
}

// The notice of a start with behaviors whose Act is on, over the main window.
TEST_F(MainWindowScreens, ActingAgainNotice)
{
    tovanel::FakeInput input;
    // The engine is given the address of a local object, so the desktop is set back to an empty
    // one at the end of the test.
    engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    const QUuid home = addProject(QStringLiteral("Home"));
    addBehavior(home, QStringLiteral("Confirm dialogs"), BehaviorKind::identification, true, true);
    addBehavior(home, QStringLiteral("Accept invites"), BehaviorKind::identification, true, true);
    MainWindowController window(controller.get());
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window(), patienceMs));
    // A notice is due because both behaviors were added with watching and act on.
    const std::optional<Notice> notice = controller->actingAgain();
    ASSERT_TRUE(notice);
    bool stopped = false;
    // The callback belongs to the notice's own button, the one that stops the acting. Return below
    // must reach it.
    Alerts::offer(*notice, [&stopped] { stopped = true; });
    QMessageBox* box = nullptr;
    // The call above hands back no pointer to the box, so it is looked up among the top-level
    // windows. Hidden boxes are passed over.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(top); found && found->isVisible())
            box = found;
    }
    ASSERT_NE(box, nullptr);
    keepScreenshot(box, QStringLiteral("notice_acting_again"));
    // Return answers the notice's own button.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(stopped);
    engine().hands().setDesktop({});
}

TEST_F(MainWindowScreens, DataWindowOverTheMainWindow)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door = addBehavior(home, QStringLiteral("Front door"), BehaviorKind::identification, true);
    // The three flags cover different kinds of value: true, a number and a list of texts. The kind
    // of this one is left at its default.
    FlagSpec open;
    open.name = QStringLiteral("open");
    FlagSpec count;
    count.name = QStringLiteral("people");
    count.kind = FlagKind::number;
    FlagSpec colours;
    colours.name = QStringLiteral("colours");
    colours.kind = FlagKind::list;
    // Values are found by flag name, so the keys of the object repeat the names in the specs.
    engine().publish(door, { open, count, colours },
        QJsonObject { { QStringLiteral("open"), true }, { QStringLiteral("people"), 2 },
            { QStringLiteral("colours"), QJsonArray { QStringLiteral("red"), QStringLiteral("blue") } } },
        clock.wallNow());

    MainWindowController window(controller.get());
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window(), patienceMs));
    // The window is opened for a behavior and then fetched by that behavior's id. It is a separate
    // top-level window and needs its own wait before the picture.
    controller->showData(*model().behavior(door));
    QWidget* data = controller->dataWindow(door);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(data, patienceMs));
    keepScreenshot(data, QStringLiteral("data_window"));
    data->close();
}

} // namespace
} // namespace tovanel::testing

namespace tovanel::testing {
namespace {

// Shared ground for the pictures of behavior faces and of training: lines with a fixed date, a
// shown main window, a behavior tied to a window, and a training with a conversation.
class FaceScreens : public ViewsTest {
protected:
    // The date and hour are fixed, so the times in the pictures are the same on each run. The
    // minute must lie between 0 and 59, as QTime is invalid otherwise. The line has no group.
    static Line said(const QString& name, const QString& language, const QString& original,
        const QString& translation, int minute)
    {
        return Line { QUuid::createUuid(), name, language, original, translation, std::nullopt,
            QDateTime(QDate(2026, 12, 16), QTime(14, minute)) };
    }

    // Each test makes its own window and passes it in, because the model has to be filled before
    // the window is built. The common size keeps the pictures comparable.
    void showWindow(MainWindowController& window)
    {
        window.window()->resize(1216, 800);
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window(), patienceMs));
    }

    // An identification behavior taught on a 320 × 200 dialog of the "Dialogs" program, by the title
    // and window number it had then.
    QUuid confirmDialogs(const QString& title)
    {
        const QUuid home = addProject(QStringLiteral("Home"));
        const QUuid confirm
            = addBehavior(home, QStringLiteral("Confirm dialogs"), BehaviorKind::identification, true, true);
        model().updateBehavior(confirm, [&title](Behavior& b) {
            // The area is measured within the window and covers it whole: 320 × 200 at 0, 0, the
            // same as the window's size. The title and the number 9 are what a later look has to
            // find the window again.
            b.area.basis = Area::Basis::window;
            b.area.rect = QRectF(0, 0, 320, 200);
            b.area.windowSize = QSizeF(320, 200);
            b.area.window = WindowRef { std::nullopt, QStringLiteral("Dialogs"), title, 9u };
        });
        return confirm;
    }

    // A refine training of "Team chat" two answers into its conversation, with flags published by
    // behaviors of two projects to read in the Flags window.
    void startRefineTraining()
    {
        // Leaves the training idle, with two finished exchanges and an unsent text in its input.
        // Calling send() afterwards sends that text, and tests rely on it. The model, engine and
        // clock of the fixture serve the training, and the answers come from the script in fake.
        const QUuid home = addProject(QStringLiteral("Home"));
        const QUuid office = addProject(QStringLiteral("Office"));
        team = addBehavior(home, QStringLiteral("Team chat"), BehaviorKind::translation, true);
        // Adds a behavior and gives it compiled rules that hold nothing but the flags it
        // publishes. No value is published here, so a flag can exist without one.
        auto publishes
            = [this](const QUuid& project, const QString& name, QList<std::pair<QString, FlagKind>> flags) {
                  const QUuid id = addBehavior(project, name, BehaviorKind::identification, true);
                  model().updateBehavior(id, [&](Behavior& b) {
                      Compiled compiled;
                      for (const auto& [flagName, kind] : flags) {
                          FlagSpec spec;
                          spec.name = flagName;
                          spec.kind = kind;
                          compiled.publishes.append(spec);
                      }
                      b.compiled = compiled;
                  });
                  return id;
              };
        // Two flags here and one for Invites below make three, which is the number of fields the
        // Flags window is later expected to have.
        const QUuid door = publishes(home, QStringLiteral("Door"),
            { { QStringLiteral("open"), FlagKind::yesNo },
                { QStringLiteral("visitors"), FlagKind::number } });
        publishes(office, QStringLiteral("Invites"), { { QStringLiteral("waiting"), FlagKind::yesNo } });
        // Door gets values while Invites gets none, so the Flags window has flags of both sorts to
        // list.
        engine().publish(door, model().behavior(door)->compiled->publishes,
            QJsonObject { { QStringLiteral("open"), true }, { QStringLiteral("visitors"), 2 } },
            clock.wallNow());

        QImage picture(480, 300, QImage::Format_RGB32);
        picture.fill(QColor(0x2b, 0x30, 0x3a));
        {
            // The painter lives in a block of its own, so it has finished with the picture before
            // the picture is encoded below.
            QPainter painter(&picture);
            painter.setPen(QColor(0xd0, 0xd8, 0xe0));
            // The bubbles start at heights 20, 88, 156 and 224 and are 52 high. The last ends at
            // 276, inside the 300 of the picture. Even rows carry the German text and odd ones the
            // Spanish.
            for (int row = 0; row < 4; ++row) {
                painter.fillRect(QRect(20, 20 + row * 68, 300, 52), QColor(0x3c, 0x44, 0x52));
                painter.drawText(QRect(32, 24 + row * 68, 280, 44), Qt::AlignVCenter,
                    row % 2 ? QStringLiteral("Anna: ¿Nos vemos a las cinco?")
                            : QStringLiteral("Jonas: Klingt gut, bis dann!"));
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        // QBuffer writes into the byte array it was given and must be open for writing before the
        // picture is saved to it.
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");

        services.model = &model();
        services.engine = &engine();
        services.clock = &clock;
        services.ask = fake.ask(clock);
        // Both shots carry the same picture, but each has its own id and time, so they stay two
        // entries.
        shots = { Shot { QUuid::createUuid(), png, QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9)), true },
            Shot { QUuid::createUuid(), png, QDateTime(QDate(2026, 12, 16), QTime(14, 7, 41)), false } };
        training = std::make_shared<Training>(services, Training::Mode::refine(team),
            BehaviorKind::translation, QStringLiteral("Team chat"), Area(),
            QStringLiteral("- Translate every message into English.\n- Keep names as they are written."),
            shots, std::nullopt, std::nullopt);
        training->setShown(0);
        // The training is set before the route, so the training page has something to show when it
        // opens.
        model().setTraining(training);
        model().setRoute(Route::training());
        // The answer is queued before the message is sent, as the request takes its answer from
        // the script. The wait keeps the turns in order: the next message goes out when this one
        // is answered.
        auto say = [&](const QString& text, const QString& reply, const QString& question) {
            fake.script.push_back(TrainingParts::answer(reply, question));
            training->setInput(text);
            training->send();
            ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
        };
        say(QStringLiteral("The grey bubbles on the left are the other people. Translate only those."),
            QStringLiteral(
                "Understood: I will translate the grey messages on the left and leave yours alone."),
            QStringLiteral("Should the sender's name stay in front of each translation?"));
        // The empty last argument means that this answer ends without a question, so the
        // conversation shows a reply of each form.
        say(QStringLiteral("Yes, keep the names."),
            QStringLiteral("Good, the names stay as they are written."), {});
        // Set but not sent, to have text in the input field of the picture and a message ready for
        // the next send().
        training->setInput(QStringLiteral("And skip the system lines like \"Anna joined\"."));
    }

    QUuid team;
    // Stands in for the model server. Its answers are taken from script; while holding is true a
    // request stays open, so tests can look at the training at work.
    ScriptedModel fake;
    TrainingServices services;
    QList<Shot> shots;
    // The model is given the same shared pointer, so a test drives through it the very training
    // that the page shows.
    std::shared_ptr<Training> training;
};

// Pictures of the faces and their settings to be looked at; nothing in them is checked.
class FaceScreenshots : public FaceScreens { };

TEST_F(FaceScreenshots, TranslationFaceWithALog)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid team = addBehavior(chats, QStringLiteral("Team chat"), BehaviorKind::translation, true);
    model().updateBehavior(team, [](Behavior& b) {
        // The area is tied to a window and lies inside it. The window is named by program and
        // title, without a window number.
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(12, 80, 640, 420);
        b.area.window
            = WindowRef { std::nullopt, QStringLiteral("Chat"), QStringLiteral("Team — general"), {} };
        // The lines are stored in the order of their minutes, 2, 4 and 5. One is Japanese, so the
        // log shows text without spaces beside German.
        b.record.lines = {
            said(QStringLiteral("Jonas"), QStringLiteral("German"), QStringLiteral("Guten Morgen zusammen!"),
                QStringLiteral("Good morning, everyone!"), 2),
            said(QStringLiteral("Aiko"), QStringLiteral("Japanese"),
                QStringLiteral("今日の会議は何時からですか？"),
                QStringLiteral("What time does today's meeting start?"), 4),
            said(QStringLiteral("Jonas"), QStringLiteral("German"),
                QStringLiteral("Um drei Uhr, im großen Raum."), QStringLiteral("At three, in the big room."),
                5),
        };
        b.record.languages = { QStringLiteral("German"), QStringLiteral("Japanese") };
    });
    model().setSelectedBehavior(team);
    MainWindowController window(controller.get());
    showWindow(window);
    keepScreenshot(window.window(), QStringLiteral("face_translation"));

    controller->setParticipantsOpen(true);
    keepScreenshot(window.window(), QStringLiteral("face_translation_participants"));
    // The column is closed again so that it is not part of the next picture. Opening and closing
    // it also refits the main window.
    controller->setParticipantsOpen(false);

    // Settings are opened for a copy of the behavior as it is now stored, after the record and
    // area above were set.
    controller->openSettings(*model().behavior(team));
    keepScreenshot(window.window(), QStringLiteral("behavior_settings_translation"));
}

TEST_F(FaceScreenshots, IdentificationFaceWithBoxes)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door
        = addBehavior(home, QStringLiteral("Accept invites"), BehaviorKind::identification, true, true);
    // The two rules differ in what they lead to: this one has a click as its step, the note below
    // has none and therefore does nothing but notice.
    Rule accept;
    accept.when = QStringLiteral("an invite shows");
    accept.steps = { Step::click(ClickKind::left) };
    Rule note;
    note.when = QStringLiteral("a badge shows");
    model().updateBehavior(door, [&](Behavior& b) {
        b.instructions = QStringLiteral("Click Accept on every invite.\nA badge is only a note.");
        Compiled compiled;
        // The compiled rules carry the text they were made from. It is set equal to the
        // instructions, so the two agree.
        compiled.source = b.instructions;
        compiled.rules = { accept, note };
        FlagSpec invites;
        invites.name = QStringLiteral("invites");
        invites.kind = FlagKind::number;
        compiled.publishes = { invites };
        b.compiled = compiled;
        // The area has the size of the picture drawn below, 480 × 300, so the boxes sit on a
        // picture of matching proportions.
        b.area.rect = QRectF(200, 120, 480, 300);
    });
    QImage picture(480, 300, QImage::Format_RGB32);
    picture.fill(QColor(0x2b, 0x30, 0x3a));
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(40, 60, 400, 70), QColor(0x3c, 0x44, 0x52));
        painter.fillRect(QRect(320, 80, 100, 30), QColor(0x4a, 0x8a, 0x5a));
        painter.fillRect(QRect(40, 170, 400, 70), QColor(0x3c, 0x44, 0x52));
        painter.setBrush(QColor(0xc0, 0x50, 0x50));
        painter.drawEllipse(QRect(20, 10, 24, 24));
    }
    // The boxes are in thousandths of the picture's width and height, not in pixels. Accept starts
    // at 660 and 260, which is 316.8 and 78 in 480 × 300, and is 105.6 × 33 large. That frames the
    // button drawn at 320, 80 with 100 × 30. A changed drawing needs its box worked out again.
    engine().setSight(
        Sight { picture,
            { Found { QStringLiteral("Accept"), QRectF(660, 260, 220, 110), 1, std::nullopt },
                Found { QStringLiteral("badge"), QRectF(35, 25, 65, 90), 2, std::nullopt },
                Found { QStringLiteral("invite"), QRectF(80, 560, 840, 240), 0, std::nullopt } },
            QDateTime(QDate(2026, 12, 16), QTime(14, 31, 5)) },
        door);
    // The engine takes a function that makes the text, not the text itself. The three entries have
    // one kind each: acting, trouble and plain.
    engine().log([] { return QStringLiteral("Clicked Accept."); }, ActEntry::Kind::acting, door);
    engine().log(
        [] { return QStringLiteral("The window was covered; waiting."); }, ActEntry::Kind::trouble, door);
    engine().log([] { return QStringLiteral("Looked: 3 objects."); }, ActEntry::Kind::plain, door);
    model().setSelectedBehavior(door);
    MainWindowController window(controller.get());
    showWindow(window);
    keepScreenshot(window.window(), QStringLiteral("face_identification"));

    controller->openSettings(*model().behavior(door));
    keepScreenshot(window.window(), QStringLiteral("behavior_settings_identification"));
}

// An identification behavior whose dialog closed while another dialog of the same program is open:
// the face says its window is closed and names the one open instead.
TEST_F(FaceScreens, IdentificationFaceWithAnotherWindowOpen)
{
    // The behavior remembers window 9 with this title. The open window below has the same program
    // but the number 10 and another title, so it must not be taken for the one that closed.
    const QUuid confirm = confirmDialogs(QStringLiteral("Confirm - Do you want to continue?"));
    FakeWindows windows;
    WindowInfo other;
    other.id = 10;
    other.appName = QStringLiteral("Dialogs");
    other.title = QStringLiteral("Confirm 2 - Really delete it?");
    other.frame = QRectF(60, 60, 320, 200);
    other.isOnScreen = true;
    windows.windows = { other };
    FakeCapturer capturer;
    const Capture capture(windows, capturer);
    // The engine keeps the address of a local object, so it is set back to null before the test
    // ends.
    engine().setCapture(&capture);
    // There is a watch because confirmDialogs adds the behavior with watching on.
    const std::shared_ptr<Watch> watch = engine().watch(confirm);
    ASSERT_TRUE(watch);
    const Behavior behavior = *model().behavior(confirm);
    // One round of watching is run by hand: first the area is followed to its window, then the
    // look is made. No timer has a part in it, so the failure is there as soon as look() returns.
    engine().followArea(*watch, behavior);
    engine().look(confirm, watch, behavior, false);
    // The name offered instead is the program, a long dash (U+2014) and the title of the open
    // window.
    EXPECT_EQ(engine().states().value(confirm).failure.instead,
        QStringLiteral("Dialogs \u2014 Confirm 2 - Really delete it?"));
    // With its window gone the behavior must not take a picture of something else, so the capturer
    // is never used.
    EXPECT_EQ(capturer.shots, 0);

    model().setSelectedBehavior(confirm);
    MainWindowController window(controller.get());
    showWindow(window);
    keepScreenshot(window.window(), QStringLiteral("face_identification_other_window"));
    engine().setCapture(nullptr);
}

TEST_F(FaceScreenshots, ScheduleStep)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    NewBehavior made;
    made.kind = BehaviorKind::translation;
    made.project = home;
    made.name = QStringLiteral("Team chat");
    made.area.rect = QRectF(12, 80, 640, 420);
    model().setNewBehavior(made);
    // The schedule belongs to a behavior in the making, so the new behavior and its training are
    // in the model before the route leads to the page.
    model().setTraining(bareTraining(Training::Mode::fresh()));
    model().setRoute(Route::schedule());
    MainWindowController window(controller.get());
    showWindow(window);
    keepScreenshot(window.window(), QStringLiteral("schedule_translation"));

    made.kind = BehaviorKind::identification;
    // The old training is dropped before the behavior changes its kind, so a training made for a
    // translation is never paired with an identification.
    model().setTraining(nullptr);
    model().setNewBehavior(made);
    model().setTraining(bareTraining(Training::Mode::fresh()));
    keepScreenshot(window.window(), QStringLiteral("schedule_identification"));
}

TEST_F(FaceScreens, TrainingWithAConversationAndTheFlagsWindow)
{
    startRefineTraining();
    MainWindowController window(controller.get());
    showWindow(window);
    keepScreenshot(window.window(), QStringLiteral("training_refine"));

    // The next message held by the model for a while: its seconds and its Cancel in the conversation.
    fake.holding = true;
    fake.script.push_back(TrainingParts::answer(QStringLiteral("Never shown.")));
    // Sends the text that startRefineTraining left in the input.
    training->send();
    ASSERT_TRUE(training->busy());
    // The clock is the test's own, so the page shows twelve seconds of waiting without the test
    // taking that long.
    clock.advanceMs(12000);
    keepScreenshot(window.window(), QStringLiteral("training_working"));
    // Cancelling the first wait ends the turn, so "Never shown." does not reach the conversation.
    // Holding is then switched off to let later requests through.
    training->waits().cancel(training->waits().list().first().id);
    ASSERT_FALSE(training->busy());
    fake.holding = false;

    controller->showFlags(*training);
    QWidget* flags = controller->flagsWindow();
    ASSERT_NE(flags, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(flags, patienceMs));
    QList<QLineEdit*> fields = flags->findChildren<QLineEdit*>();
    // One field for each flag that startRefineTraining made: open and visitors of Door, waiting of
    // Invites.
    ASSERT_EQ(fields.size(), 3);
    QTest::keyClicks(fields[0], QStringLiteral("maybe"));
    QTest::keyClicks(fields[1], QStringLiteral("3"));
    keepScreenshot(flags, QStringLiteral("flags_window"));
    flags->close();

    // A new behavior's training before its opening answer arrived, with no instructions yet.
    model().setTraining(
        std::make_shared<Training>(services, Training::Mode::fresh(), BehaviorKind::identification,
            QStringLiteral("Chat"), Area(), QString(), QList<Shot> { shots[1] }, std::nullopt, std::nullopt));
    // The training set just above has no instructions and one shot, and nothing has been sent in
    // it, so the page appears in its first state.
    model().setRoute(Route::training());
    keepScreenshot(window.window(), QStringLiteral("training_new"));
}

// The main window, a behavior's face, the settings page, the training page and a notice in
// languages of each kind: long words (German, French, Russian, Slovenian), no spaces and Han
// characters (Japanese), scripts of their own (Thai, Hindi), right to left (Arabic, Hebrew). Every
// character drawn must be in a font the system has: a missing one would show as a box.
struct ScreenLanguage {
    // The English name of the language. It is what the main language is set to and also ends the
    // name of the test, where GoogleTest allows letters, digits and underscores.
    const char* name;
    // The short code goes into the names of the pictures.
    const char* code;
};

// Runs the pages once for each language, using the helpers of FaceScreens. The language is set by
// the test body and taken back here.
class LanguageScreens : public FaceScreens, public ::testing::WithParamInterface<ScreenLanguage> {
protected:
    // GoogleTest calls this even when a fatal check has ended the test early, so the language is
    // put back in that case too.
    void TearDown() override { model().setMainLanguage(QStringLiteral("English")); }

    QString shotName(const char* what) const
    {
        // For example, "training" in Arabic gives training_ar, so the pictures of different
        // languages do not overwrite each other.
        return QString::fromUtf8(what) + u'_' + QString::fromUtf8(GetParam().code);
    }

    // Takes the picture and fails naming each character no font can draw and each text cut at the
    // edge of its widget as this desktop draws it (its buttons, unlike the offscreen ones, carry
    // icons), with where it shows.
    void keepAndCheck(QWidget* window, const char* what)
    {
        // The picture is taken before the checks, so it is there to look at when one of them
        // fails.
        keepScreenshot(window, shotName(what));
        QStringList missing;
        walkTexts(window, [&](QWidget* widget, const QList<DrawnText>& texts) {
            for (const DrawnText& drawn : texts) {
                // An empty result means that the text fits. Otherwise it describes the cut, and
                // the path of the widget tells where to look.
                if (const QString cut = cutShort(drawn); !cut.isEmpty())
                    missing.append(cut + QStringLiteral(" (%1)").arg(widgetPath(widget)));
                const QFontMetrics metrics(drawn.font);
                // Walking over UCS-4 values takes characters beyond U+FFFF whole. As UTF-16 they
                // would be two halves, neither of them a character a font could have.
                for (const char32_t c : drawn.text.toUcs4()) {
                    // Marks of direction and joining have no glyph of their own.
                    if (QChar::category(c) == QChar::Other_Format || QChar::isSpace(c))
                        continue;
                    if (!metrics.inFontUcs4(c)) {
                        // The number is padded to four hexadecimal digits, so 0x5d0 appears as
                        // U+05d0. The text and the path are filled in by one call, so a percent
                        // sign inside the text is not taken for a place to fill.
                        missing.append(QStringLiteral("U+%1 in \"%2\" (%3)")
                                           .arg(quint32(c), 4, 16, QLatin1Char('0'))
                                           .arg(drawn.text, widgetPath(widget)));
                        // One missing character is enough for a text. A text in a script without a
                        // font would otherwise give a line for each of its letters.
                        break;
                    }
                }
            }
        });
        // Not a fatal check, so the remaining pages are still pictured and checked after one has
        // failed. The message lists everything found on the page.
        EXPECT_TRUE(missing.isEmpty())
            << GetParam().code << ' ' << what << ": " << missing.join(QStringLiteral("\n")).toStdString();
    }
};

TEST_P(LanguageScreens, MainWindowFaceSettingsAndTraining)
{
    // Set before the window is built, so its texts and its direction are made in this language
    // from the start.
    model().setMainLanguage(QString::fromUtf8(GetParam().name));
    startRefineTraining();
    model().updateBehavior(team, [](Behavior& b) {
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(12, 80, 640, 420);
        b.area.window
            = WindowRef { std::nullopt, QStringLiteral("Chat"), QStringLiteral("Team — general"), {} };
        // German, Arabic and Japanese lines are in the log whatever the language of the window.
        // Left to right and right to left therefore meet on one page in each run.
        b.record.lines = {
            said(QStringLiteral("Jonas"), QStringLiteral("German"), QStringLiteral("Guten Morgen zusammen!"),
                QStringLiteral("Good morning, everyone!"), 2),
            said(QStringLiteral("Layla"), QStringLiteral("Arabic"),
                QStringLiteral("متى يبدأ الاجتماع اليوم؟"),
                QStringLiteral("When does today's meeting start?"), 4),
            said(QStringLiteral("Aiko"), QStringLiteral("Japanese"), QStringLiteral("三時に大きい部屋で。"),
                QStringLiteral("At three, in the big room."), 5),
        };
        b.record.languages
            = { QStringLiteral("German"), QStringLiteral("Arabic"), QStringLiteral("Japanese") };
    });
    MainWindowController window(controller.get());
    showWindow(window);
    // The mirrored layout is checked for Arabic here, on the window itself; the other pages follow
    // from that window.
    if (QString::fromUtf8(GetParam().code) == u"ar") {
        EXPECT_TRUE(window.window()->isRightToLeft());
    }
    keepAndCheck(window.window(), "training");

    // The training is over before the route goes back to the behaviors, so the page shown next is
    // a behavior's face.
    model().setTraining(nullptr);
    model().setRoute(Route::behaviors());
    model().setSelectedBehavior(team);
    keepAndCheck(window.window(), "main_window");

    // The behavior is added with watching and act on. The face needs it, and without it there
    // would be no notice of acting again further down.
    const QUuid door = addBehavior(model().projects().first().id, QStringLiteral("Accept invites"),
        BehaviorKind::identification, true, true);
    model().setSelectedBehavior(door);
    keepAndCheck(window.window(), "face_identification");

    model().setRoute(Route::settings());
    keepAndCheck(window.window(), "settings");

    // The notice of a start with Act on, over the window.
    tovanel::FakeInput input;
    // Just the input is replaced by a fake; the other parts of the desktop are null. The fake is
    // local, so the desktop is emptied after the notice is closed.
    engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    const std::optional<Notice> notice = controller->actingAgain();
    ASSERT_TRUE(notice);
    // The callback does nothing, as the box is there to be pictured. It is closed with reject()
    // and not through its button.
    Alerts::offer(*notice, [] {});
    QMessageBox* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(top); found && found->isVisible())
            box = found;
    }
    ASSERT_NE(box, nullptr);
    keepAndCheck(box, "notice");
    box->reject();
    engine().hands().setDesktop({});

    // A text field's menu, over a word chosen in the field.
    QLineEdit field(QStringLiteral("Team chat"));
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // With text selected, Cut and Copy are enabled in the menu, so it is drawn as a user would
    // meet it over a chosen word.
    field.selectAll();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(8, 8), field.mapToGlobal(QPoint(8, 8)));
    // The event is sent straight to the field, so no real pointer has to be moved. QLineEdit opens
    // its menu without blocking, and the test goes on while the menu is open.
    QCoreApplication::sendEvent(&field, &click);
    // The menu is a child of the field, which is how it can be found without a pointer from the
    // event.
    auto* menu = field.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    keepAndCheck(menu, "context_menu");
    menu->close();
}

// What a newcomer on a plain desktop meets, in German: the notice after "×" without a tray, the log
// holding still under the pointer with its mark, the training page while AI: Analyze reads, the
// face of a behavior whose window closed, and the provider band over the list.
class NewcomerScreens : public FaceScreens {
protected:
    void SetUp() override { model().setMainLanguage(QStringLiteral("German")); }
    void TearDown() override { model().setMainLanguage(QStringLiteral("English")); }
};

TEST_F(NewcomerScreens, TheCloseNoticeWithoutATray)
{
    // The notice is marked in the settings once it has been told. The mark is removed, or an
    // earlier run by the same user would keep it from appearing here.
    QSettings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tovanel"), QStringLiteral("Tovanel"))
        .remove(QStringLiteral("told/closeWithoutTray"));
    MainWindowController window(controller.get());
    showWindow(window);
    // Stands for a desktop without a tray, whatever the machine running the test has. It is set
    // before the window is closed, as closing asks for it.
    window.trayPresent = [] { return false; };
    std::optional<Notice> told;
    // Replaces the real way of telling, so the test keeps the notice and shows its texts in a box
    // of its own. The box is local and goes when the lambda returns, so the picture is taken
    // inside it.
    window.tell = [&told](const Notice& notice) {
        told = notice;
        QMessageBox box(QMessageBox::Information, QStringLiteral("Tovanel"), notice.message);
        box.setInformativeText(notice.informative);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        keepScreenshot(&box, QStringLiteral("notice_close_without_tray_de"));
    };
    // Closing runs the replaced hook before it returns, so the notice can be checked on the next
    // line.
    window.closeWindow();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->message, QStringLiteral("Tovanel läuft weiter"));
    // The way back every desktop has, and the way out from there; no task bar promised.
    EXPECT_TRUE(told->informative.contains(QStringLiteral("Starten Sie Tovanel erneut")));
    EXPECT_TRUE(told->informative.contains(QStringLiteral("Tovanel beenden (Ctrl+Q)")));
    EXPECT_FALSE(told->informative.contains(QStringLiteral("Taskleiste")));
}

TEST_F(NewcomerScreens, TheLogHoldsStillUnderThePointer)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid team = addBehavior(chats, QStringLiteral("Team chat"), BehaviorKind::translation, true);
    // Gives count lines numbered from the first argument on: even ones by Jonas with the number in
    // the text, odd ones by Aiko. The remainder by 60 keeps the minute valid for any number.
    const auto lines = [](int from, int count) {
        QList<Line> made;
        for (int i = from; i < from + count; ++i)
            made.append(i % 2 ? said(QStringLiteral("Aiko"), QStringLiteral("Japanese"),
                            QStringLiteral("了解です。"), QStringLiteral("Verstanden."), i % 60)
                              : said(QStringLiteral("Jonas"), QStringLiteral("German"),
                                  QStringLiteral("Wer bringt den Beamer mit? (%1)").arg(i),
                                  QStringLiteral("Wer bringt den Beamer mit? (%1)").arg(i), i % 60));
        return made;
    };
    model().updateBehavior(team, [&](Behavior& b) {
        b.record.lines = lines(0, 20);
        b.record.languages = { QStringLiteral("German"), QStringLiteral("Japanese") };
    });
    model().setSelectedBehavior(team);
    MainWindowController window(controller.get());
    showWindow(window);
    auto* log = window.window()->findChild<TranslationLog*>();
    ASSERT_NE(log, nullptr);
    // The pointer's coming and going is followed by the widget around the viewport, so the events
    // are sent to that one.
    QWidget* list = log->viewport()->parentWidget();
    // An event made by hand stands for the pointer entering the list. It does not depend on where
    // the real pointer is.
    QEnterEvent entered(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
    QCoreApplication::sendEvent(list, &entered);
    // Read after the pointer has entered, so that it is the position the log has to hold.
    const int value = log->scrollBar()->value();
    model().updateBehavior(team, [&](Behavior& b) { b.record.lines += lines(20, 2); });
    QCoreApplication::processEvents();
    EXPECT_EQ(log->scrollBar()->value(), value);
    EXPECT_TRUE(log->newLinesMark()->isVisible());
    keepScreenshot(window.window(), QStringLiteral("log_new_lines_de"));
    // Leaving ends the hold, so the log is not left in that state when the test is over.
    QEvent left(QEvent::Leave);
    QCoreApplication::sendEvent(list, &left);
}

TEST_F(NewcomerScreens, TheTrainingPageWhileAnalyzing)
{
    startRefineTraining();
    MainWindowController window(controller.get());
    showWindow(window);
    // The request has to stay open, or the analysis would be finished before the page could be
    // pictured.
    fake.holding = true;
    // An answer of the right form with no messages in it. It stays unused here, since the wait is
    // cancelled.
    fake.script.push_back(QStringLiteral(R"({"messages": []})"));
    training->analyze();
    ASSERT_TRUE(training->analyzing());
    clock.advanceMs(4000);
    auto* view = window.window()->findChild<TrainingView*>();
    ASSERT_NE(view, nullptr);
    // No message can be sent while the analysis runs, so the button must be disabled until it
    // ends.
    EXPECT_FALSE(view->sendButton()->isEnabled());
    keepScreenshot(window.window(), QStringLiteral("training_analyzing_de"));
    // The analysis is cancelled while the request is still held, and the holding is lifted
    // afterwards. The scripted answer is therefore not read by it.
    training->waits().cancel(training->waits().list().first().id);
    fake.holding = false;
}

TEST_F(NewcomerScreens, TheFaceOfABehaviorWhoseWindowClosed)
{
    const QUuid confirm = confirmDialogs(QStringLiteral("Save the changes?"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(0xee, 0xee, 0xee));
    {
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        painter.drawText(QRect(16, 20, 290, 30), Qt::AlignVCenter, QStringLiteral("Save the changes?"));
        painter.fillRect(QRect(100, 80, 120, 50), QColor(0x33, 0x66, 0xcc));
        painter.setPen(Qt::white);
        painter.drawText(QRect(100, 80, 120, 50), Qt::AlignCenter, QStringLiteral("OK"));
    }
    // The box is again in thousandths: 312 and 400 of 320 × 200 are 99.84 and 80, and 375 × 250 is
    // 120 × 50. That lies on the button painted at 100, 80.
    engine().setSight(
        Sight { picture, { Found { QStringLiteral("OK"), QRectF(312, 400, 375, 250), 1, std::nullopt } },
            QDateTime(QDate(2026, 12, 16), QTime(14, 31, 5)) },
        confirm);
    // The dialog is gone: the look finds no window.
    FakeWindows windows;
    // The window list above stays empty, so there is neither the remembered dialog nor another one
    // of its program to name.
    FakeCapturer capturer;
    const Capture capture(windows, capturer);
    engine().setCapture(&capture);
    const std::shared_ptr<Watch> watch = engine().watch(confirm);
    ASSERT_TRUE(watch);
    const Behavior behavior = *model().behavior(confirm);
    engine().followArea(*watch, behavior);
    // The sight set before must survive this failed look, because the face goes on showing it as
    // the last one seen.
    engine().look(confirm, watch, behavior, false);
    // The engine has noted since when the behavior is stopped; the face of the window made below
    // is drawn from that state.
    ASSERT_TRUE(engine().stoppedSince().contains(confirm));

    model().setSelectedBehavior(confirm);
    MainWindowController window(controller.get());
    showWindow(window);
    auto* sight = window.window()->findChild<SightView*>();
    ASSERT_NE(sight, nullptr);
    // The time in the caption is that of the stored sight, 14:31:05, and not the time of the look
    // that failed.
    EXPECT_TRUE(sight->caption().startsWith(QStringLiteral("Zuletzt gesehen · 14:31:05")));
    keepScreenshot(window.window(), QStringLiteral("face_last_seen_de"));
    engine().setCapture(nullptr);
}

TEST_F(NewcomerScreens, TheProviderBandOverTheList)
{
    model().changeSettings([](Settings& settings) {
        for (const char* name : { "Studio", "Workstation" }) {
            Provider server;
            // The two servers differ in id and name alone. The id keeps them apart, as their
            // address and model are the same.
            server.id = QUuid::createUuid();
            server.name = QString::fromUtf8(name);
            server.address = QStringLiteral("http://192.168.1.20:8080");
            server.api = ProviderAPI::openai;
            ModelEntry model;
            model.id = QStringLiteral("qwen2.5-vl-7b-instruct");
            model.enabled = true;
            model.found = ReadsImages::yes;
            server.models = { model };
            settings.providers.append(server);
        }
    });
    MainWindowController window(controller.get());
    showWindow(window);
    // The page is looked up after the route leads to the settings, so that it exists by then.
    model().setRoute(Route::settings());
    auto* page = window.window()->findChild<ComputeView*>();
    ASSERT_NE(page, nullptr);
    // Adding opens the band over the list. It is closed with Cancel after the picture, so no
    // server is added.
    page->addButton()->click();
    ASSERT_NE(page->band(), nullptr);
    keepScreenshot(window.window(), QStringLiteral("settings_provider_band_de"));
    page->band()->cancelButton()->click();
}

// What a newcomer meets when a server answers but cannot serve the default, in the languages that
// read left to right with French typography and right to left: the hint lines in the empty card and
// the status bar, the provider rows that say why a server cannot be reached, and a training turn
// answered in another form.
class ServerTroubleScreens : public LanguageScreens { };

TEST_P(ServerTroubleScreens, HintLinesProviderReasonsAndATrainingFailure)
{
    model().setMainLanguage(QString::fromUtf8(GetParam().name));
    Provider web;
    web.id = QUuid::createUuid();
    web.name = QStringLiteral("Intranet");
    web.address = QStringLiteral("http://192.168.1.20:8080");
    web.isOn = true;
    const QString missing = model().settings().behaviorsDefault->model;
    // One change sets up both troubles: the models known for the local server are no longer listed
    // by it, and the refining default points to a server that will not answer in the right form.
    model().changeSettings([&](Settings& s) {
        s.providers.append(web);
        s.refiningDefault = ModelRef { web.id, QStringLiteral("qwen") };
        for (Provider& p : s.providers) {
            if (p.id != Provider::localID)
                continue;
            for (ModelEntry& entry : p.models)
                entry.notListed = true;
            for (const QString& id : { QStringLiteral("llama-3-8b"), QStringLiteral("qwen2-vl-7b") }) {
                // These entries are added after the loop above has marked the old ones, so they
                // are not marked themselves. They are what the local server still offers.
                ModelEntry offered;
                offered.id = id;
                // An id with "vl" in it counts as reading images here: qwen2-vl-7b does,
                // llama-3-8b is left unknown. The hint can so meet a model known to fit and one
                // that may not.
                offered.found = id.contains(QStringLiteral("vl")) ? ReadsImages::yes : ReadsImages::unknown;
                p.models.prepend(offered);
            }
        }
    });
    Compute& compute = *controller->compute();
    // The count of 2 agrees with the two offered models added above.
    compute.setScan(ScanState::connected(2), Provider::localID);
    // This server can be reached, but its answer was not JSON. That is a different state from the
    // unreachable servers added later.
    compute.setScan(ScanState::refused(NetworkFault::notJson), web.id);

    MainWindowController window(controller.get());
    showWindow(window);
    keepAndCheck(window.window(), "hint_lines");

    // Two more servers, one misspelt and one whose port is closed, on the settings page.
    for (const auto& [name, address, fault] :
        { std::tuple { QStringLiteral("Werkbank"), QStringLiteral("http://werkbnak.local:1234"),
              NetworkFault::hostNotFound },
            std::tuple { QStringLiteral("Atelier"), QStringLiteral("http://127.0.0.1:1235"),
                NetworkFault::refused } }) {
        Provider down;
        down.id = QUuid::createUuid();
        down.name = name;
        down.address = address;
        down.isOn = true;
        // The server is in the settings before its scan result is set under the same id, so the
        // result has a row to appear in.
        model().changeSettings([&down](Settings& s) { s.providers.append(down); });
        compute.setScan(ScanState::unreachable(fault), down.id);
    }
    model().setRoute(Route::settings());
    keepAndCheck(window.window(), "provider_reasons");

    // A training turn the server answered in another form.
    startRefineTraining();
    // Two failures are queued for the one message sent below, so a second request within the same
    // turn meets the same trouble.
    fake.script.push_back(ChatFailure::empty(NetworkFault::notJson));
    fake.script.push_back(ChatFailure::empty(NetworkFault::notJson));
    // Sends the text left in the input by startRefineTraining; the two exchanges made there stay
    // above it in the conversation.
    training->send();
    ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    // The failed turn must offer to be tried again, otherwise the picture would lack the part it
    // is taken for.
    ASSERT_TRUE(training->turns().last().offersRetry);
    keepAndCheck(window.window(), "training_wrong_form");
    model().setTraining(nullptr);
}

// Tests belong to the suite they are named for and do not come along with the base class. This
// suite therefore has its own list of three languages and does not repeat the test of
// LanguageScreens.
INSTANTIATE_TEST_SUITE_P(Languages, ServerTroubleScreens,
    ::testing::Values(ScreenLanguage { "French", "fr" }, ScreenLanguage { "Arabic", "ar" },
        ScreenLanguage { "Hebrew", "he" }),
    [](const ::testing::TestParamInfo<ScreenLanguage>& info) { return std::string(info.param.name); });

// Nine languages give nine runs of the test. The function at the end names each run by its
// language, so a failure reads German or Thai and not a number.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageScreens,
    ::testing::Values(ScreenLanguage { "German", "de" }, ScreenLanguage { "French", "fr" },
        ScreenLanguage { "Russian", "ru" }, ScreenLanguage { "Slovenian", "sl" },
        ScreenLanguage { "Japanese", "ja" }, ScreenLanguage { "Thai", "th" },
        ScreenLanguage { "Hindi", "hi" }, ScreenLanguage { "Arabic", "ar" },
        ScreenLanguage { "Hebrew", "he" }),
    [](const ::testing::TestParamInfo<ScreenLanguage>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel::testing
