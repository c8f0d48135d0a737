// A new translation behavior made the way a person makes it, through the interface of the built
// program: a project from "+", the behavior from the project's "+", its area drawn over another
// program's chat, the training with the model's first answer and one message, the schedule, and
// watching, which keeps the chat's messages sealed on disk.
#include "e2e_support.h"

#include "base/json.h"
#include "fake_input.h"
#include "fake_model_server.h"
#include "model/project.h"
#include "model/settings.h"
#include "store/sealed_file.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace tovanel {
namespace {

const QSize chatSize { 320, 160 };

constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t downKey = 0xff54;
// The identification face's "Act: off" switch, in its header's wide layout.
const QPoint actButton { 712, 93 };

FakeModelServer::Reply streamed(const QString& content)
{
    return FakeModelServer::openAIStream({ content });
}

QString trainingAnswer(const QString& reply, const QString& extra)
{
    return QStringLiteral("{\"user\": \"tells\", \"reply\": \"%1\", \"question\": \"\"%2}").arg(reply, extra);
}

QJsonObject message(
    const QString& name, const QString& language, const QString& original, const QString& translation)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("language"), language },
        { QStringLiteral("original"), original }, { QStringLiteral("translation"), translation },
        { QStringLiteral("rule"), QStringLiteral("one chat") },
        { QStringLiteral("group"), QStringLiteral("chat") } };
}

// The text of every turn of a request, joined.
QString wordsOf(const FakeModelServer::Request& request)
{
    return QString::fromUtf8(request.body);
}

// A person at the built program: the models set up beforehand, an empty data folder otherwise,
// and hands on the real X server. Places are taken in the main window, from its top left corner.
class TrainingRoad : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        if (HasFatalFailure())
            return;
        hands.emplace();
    }

    // Only the models are set up beforehand: behaviors read with the reader, training talks to the
    // trainer. The data folder holds no project.
    void setUpModels(bool debugLogging)
    {
        const auto named = [](Provider made, const QString& name) {
            made.name = name;
            made.models.first().found = ReadsImages::yes;
            return made;
        };
        const Provider reading = named(reader.provider(QStringLiteral("reader")), QStringLiteral("Reading"));
        const Provider training
            = named(trainer.provider(QStringLiteral("trainer")), QStringLiteral("Training"));
        Settings settings;
        settings.providers = { reading, training };
        settings.behaviorsDefault = ModelRef { reading.id, QStringLiteral("reader") };
        settings.refiningDefault = ModelRef { training.id, QStringLiteral("trainer") };
        settings.debugLogging = debugLogging;
        ASSERT_TRUE(user.sealSettings(settings, *key));
    }

    // Starts the program and waits for its main window.
    void startProgram()
    {
        running = user.start();
        std::optional<WindowInfo> main;
        ASSERT_TRUE(eventually([&] { return (main = mainWindowOf(running)).has_value(); }));
        origin = main->frame.topLeft().toPoint();
        mainFrame = main->frame.toRect();
    }

    // Another program's window showing a picture, beside the main window; gives where its content
    // is on the screen.
    QRect showBeside(TestWindowProcess& window, const QString& title, const QString& windowClass,
        const QSize& size, const QString& picture)
    {
        TestWindowProcess::Options options;
        options.title = title;
        options.windowClass = windowClass;
        options.size = size;
        options.fill = QStringLiteral("picture ") + picture;
        // Beside the main window where there is room, else below it; wholly on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        if (screen.right() - mainFrame.right() >= size.width() + 20)
            options.at = QPoint(mainFrame.right() + 10, mainFrame.top());
        else if (mainFrame.left() - screen.left() >= size.width() + 20)
            options.at = QPoint(mainFrame.left() - size.width() - 10, mainFrame.top());
        else
            options.at = QPoint(
                screen.left() + 10, std::min(mainFrame.bottom() + 30, screen.bottom() - size.height() - 30));
        EXPECT_TRUE(window.start(options)) << window.errors().toStdString();
        std::optional<QRectF> frame;
        EXPECT_TRUE(eventually([&] {
            for (const WindowInfo& shown : windows->list(WindowListing::onScreen))
                if (shown.id == window.id())
                    frame = shown.frame;
            return frame.has_value();
        }));
        return frame.value_or(QRectF()).toRect();
    }

    void click(QPoint inMain)
    {
        hands->moveTo(origin + inMain);
        keepListening(80);
        hands->button(true);
        hands->button(false);
        keepListening(400);
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            hands->key(xcb_keysym_t(c.unicode()));
        keepListening(200);
    }

    // "+" makes a project, whose name is taken as offered; the project's own "+" offers the kinds
    // in their order, and the one at `kindIndex` is chosen.
    void addBehavior(int kindIndex)
    {
        click(QPoint(245, 63));
        hands->key(returnKey);
        keepListening(400);
        click(QPoint(241, 101));
        for (int down = 0; down <= kindIndex; ++down)
            hands->key(downKey);
        hands->key(returnKey);
        keepListening(1500);
    }

    // The area dragged out on the screen, then "Next: train".
    void drawArea(const QRect& area)
    {
        hands->moveTo(area.topLeft());
        keepListening(100);
        hands->button(true);
        for (int step = 1; step <= 10; ++step) {
            hands->moveTo(area.topLeft() + (area.bottomRight() - area.topLeft()) * step / 10);
            keepListening(30);
        }
        hands->button(false);
        keepListening(300);
        hands->key(returnKey);
    }

    // The training opens and asks for its first answer with the picture of the area; once the
    // answer is taken it asks for a suggestion of what to tell next. Whatever the test queues
    // after this is not taken by that suggestion.
    void openTraining()
    {
        ASSERT_TRUE(eventually([&] { return trainer.requestsTo(FakeModelServer::chatPath).size() >= 1; }))
            << Tovanel::output(running).toStdString();
        EXPECT_TRUE(wordsOf(trainer.requestsTo(FakeModelServer::chatPath).first())
                        .contains(QStringLiteral("data:image/png;base64,")));
        ASSERT_TRUE(eventually([&] { return trainer.requestsTo(FakeModelServer::chatPath).size() >= 2; }))
            << Tovanel::output(running).toStdString();
    }

    // One message, typed into the conversation's input and sent with Return; gives the request
    // that took it.
    FakeModelServer::Request tell(const QString& message)
    {
        keepListening(1000);
        const qsizetype before = trainer.requestsTo(FakeModelServer::chatPath).size();
        click(QPoint(790, 632));
        type(message);
        hands->key(returnKey);
        EXPECT_TRUE(eventually([&] { return trainer.requestsTo(FakeModelServer::chatPath).size() > before; }))
            << Tovanel::output(running).toStdString();
        return trainer.requestsTo(FakeModelServer::chatPath).value(before);
    }

    // "Next: schedule and languages", then "Start watching".
    void startWatching()
    {
        click(QPoint(1077, 736));
        keepListening(800);
        click(QPoint(1128, 736));
    }

    std::optional<QList<Project>> stored() const { return storedProjects(projects, *key); }

    FakeModelServer reader;
    FakeModelServer trainer;
    std::optional<testing::FakeInput> hands;
    QProcess* running = nullptr;
    QPoint origin;
    QRect mainFrame;
    SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
};

TEST_F(TrainingRoad, ANewTranslationBehaviorIsMadeThroughTheInterfaceAndWatches)
{
    setUpModels(false);
    trainer.enqueue(streamed(trainingAnswer(QStringLiteral("A chat between Ana and Ben."), {})));
    // Anything else the training asks (the suggestion after each answer) gets no sentence.
    trainer.setFallback(streamed(QString()));
    reader.setFallback(streamed(QString::fromUtf8(QJsonDocument(
        QJsonArray { message(QStringLiteral("Ana"), QStringLiteral("Spanish"),
                         QStringLiteral("Hola, ¿cómo estás?"), QStringLiteral("Hello, how are you?")),
            message(QStringLiteral("Ben"), QStringLiteral("English"), QStringLiteral("Fine, thanks!"),
                QStringLiteral("Fine, thanks!")) })
                                                      .toJson(QJsonDocument::Compact))));
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // The other program's chat, beside the main window.
    QTemporaryDir pictures;
    TestWindowProcess chat(QStringLiteral(TEST_WINDOW));
    const QRect chatFrame
        = showBeside(chat, QStringLiteral("Chat"), QStringLiteral("chat,ChatProgram"), chatSize,
            drawChat(pictures, QStringLiteral("chat"), chatSize,
                { QStringLiteral("Ana: Hola, ¿cómo estás?"), QStringLiteral("Ben: Fine, thanks!") }));
    ASSERT_FALSE(chatFrame.isEmpty());

    // The first kind offered is the translation behavior.
    addBehavior(0);
    drawArea(chatFrame.adjusted(8, 8, -8, -8));
    ASSERT_NO_FATAL_FAILURE(openTraining());
    trainer.enqueue(streamed(trainingAnswer(QStringLiteral("Done: every message is translated."),
        QStringLiteral(
            ", \"requests\": true, \"instructions\": \"- Translate every message into English.\""))));

    const QString told = wordsOf(tell(QStringLiteral("translate every message")));
    // The first answer went back with the message: it was taken into the conversation.
    EXPECT_TRUE(told.contains(QStringLiteral("A chat between Ana and Ben.")));
    EXPECT_TRUE(told.contains(QStringLiteral("translate every message")));
    keepListening(1500);
    startWatching();

    // Watching reads the chat and keeps its messages.
    ASSERT_TRUE(eventually([&] { return !reader.requestsTo(FakeModelServer::chatPath).isEmpty(); }))
        << Tovanel::output(running).toStdString();
    ASSERT_TRUE(eventually([&] {
        const auto all = stored();
        return all && !all->isEmpty() && !all->first().behaviors.isEmpty()
            && all->first().behaviors.first().record.lines.size() == 2;
    }));
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const auto all = stored();
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1);
    ASSERT_EQ(all->first().behaviors.size(), 1);
    const Behavior& made = all->first().behaviors.first();
    EXPECT_EQ(made.kind, BehaviorKind::translation);
    EXPECT_TRUE(made.watching);
    EXPECT_EQ(made.instructions, QStringLiteral("- Translate every message into English."));
    EXPECT_EQ(made.area.basis, Area::Basis::window);
    ASSERT_EQ(made.record.lines.size(), 2);
    EXPECT_EQ(made.record.lines.at(0).translation, QStringLiteral("Hello, how are you?"));
    EXPECT_EQ(made.record.lines.at(1).original, QStringLiteral("Fine, thanks!"));
}

TEST_F(TrainingRoad, ANewIdentificationBehaviorIsMadeThroughTheInterfaceAndClicksOnceActIsOn)
{
    setUpModels(true);
    trainer.enqueue(streamed(
        trainingAnswer(QStringLiteral("A dialog asking to save the changes, with an OK button."), {})));
    trainer.setFallback(streamed(QString()));
    // Until the area is drawn, the model sees nothing in it.
    reader.setFallback(streamed(QStringLiteral("[]")));
    ASSERT_NO_FATAL_FAILURE(startProgram());

    QTemporaryDir pictures;
    TestWindowProcess dialog(QStringLiteral(TEST_WINDOW));
    const QRect dialogFrame = showBeside(dialog, QStringLiteral("Save"),
        QStringLiteral("dialog,DialogProgram"), dialogSize, drawDialog(pictures));
    ASSERT_FALSE(dialogFrame.isEmpty());

    // The second kind offered is the identification behavior.
    addBehavior(1);
    const QRect area = dialogFrame.adjusted(8, 8, -8, -8);
    drawArea(area);
    // Where the model finds the OK button, in the picture of the area drawn.
    reader.setFallback(streamed(foundAnswer(
        QStringLiteral("OK button"), okButton, QRectF(area.translated(-dialogFrame.topLeft())), 1)));
    ASSERT_NO_FATAL_FAILURE(openTraining());

    // The message's answer rewrites the instructions, which the training puts into rules at once;
    // whatever asks after it (the rules, the next suggestion, in either order) gets the rules.
    trainer.enqueue(streamed(trainingAnswer(QStringLiteral("Done: the OK button is clicked."),
        QStringLiteral(", \"requests\": true, \"instructions\": \"Click the OK button.\""))));
    trainer.setFallback(streamed(QStringLiteral(
        R"({"descriptions": [], "records": [], "rules": [{"every": null, "when": "the OK button appears", )"
        R"("only_if": "", "requires": [], "from_flag": false, "hands": false, "steps": ["click it"]}], )"
        R"("unplaced": []})")));
    const auto rulesAsked = [&] {
        const QList<FakeModelServer::Request> asked = trainer.requestsTo(FakeModelServer::chatPath);
        return std::count_if(asked.cbegin(), asked.cend(), [](const FakeModelServer::Request& request) {
            return wordsOf(request).contains(
                QStringLiteral("A line that cannot be carried into a rule or a description"));
        });
    };
    const QString told = wordsOf(tell(QStringLiteral("click the ok button")));
    EXPECT_TRUE(told.contains(QStringLiteral("A dialog asking to save the changes")));
    EXPECT_TRUE(told.contains(QStringLiteral("click the ok button")));
    ASSERT_TRUE(eventually([&] { return rulesAsked() >= 1; })) << Tovanel::output(running).toStdString();
    keepListening(1500);
    startWatching();

    // The behavior watches with its rules, and looks at the dialog with Act off.
    std::optional<Behavior> made;
    ASSERT_TRUE(eventually([&] {
        const auto all = stored();
        if (all && !all->isEmpty() && !all->first().behaviors.isEmpty())
            made = all->first().behaviors.first();
        return made && made->watching;
    })) << Tovanel::output(running).toStdString();
    EXPECT_FALSE(made->act);
    ASSERT_TRUE(eventually([&] { return !reader.requestsTo(FakeModelServer::chatPath).isEmpty(); }))
        << actLines(user.dataFolder()).join(u'\n').toStdString();
    keepListening(1000);
    EXPECT_TRUE(clicksOn(dialog).isEmpty());

    // "Act: off" in the behavior's face switches Act on: the button found is clicked.
    click(actButton);
    ASSERT_TRUE(eventually([&] {
        const auto all = stored();
        return all && !all->isEmpty() && !all->first().behaviors.isEmpty()
            && all->first().behaviors.first().act;
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    QList<QPoint> clicks;
    ASSERT_TRUE(eventually([&] {
        clicks += clicksOn(dialog);
        return !clicks.isEmpty();
    })) << actLines(user.dataFolder()).join(u'\n').toStdString();
    EXPECT_TRUE(okButton.contains(clicks.first())) << clicks.first().x() << "," << clicks.first().y();
    EXPECT_TRUE(
        actLines(user.dataFolder()).contains(QStringLiteral("Save log: OK button - rule 1: click it.")))
        << actLines(user.dataFolder()).join(u'\n').toStdString();
    // One click: the button, seen again unchanged, is not new and is not clicked again. Nothing
    // announces a click that does not come, so the program is given a while to make one.
    keepListening(2000);
    clicks += clicksOn(dialog);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const auto all = stored();
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1);
    ASSERT_EQ(all->first().behaviors.size(), 1);
    made = all->first().behaviors.first();
    EXPECT_EQ(made->kind, BehaviorKind::identification);
    EXPECT_TRUE(made->watching);
    EXPECT_TRUE(made->act);
    EXPECT_EQ(made->area.basis, Area::Basis::window);
    // The rules the training made are the ones kept: nothing asked for them again.
    ASSERT_TRUE(made->compiled.has_value());
    EXPECT_EQ(made->compiled->source, made->instructions);
    ASSERT_EQ(made->compiled->rules.size(), 1);
    EXPECT_EQ(rulesAsked(), 1);
}

} // namespace
} // namespace tovanel
