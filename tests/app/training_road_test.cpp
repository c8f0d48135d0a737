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
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

namespace tovanel {
namespace {

const QSize chatSize { 340, 160 };

constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t downKey = 0xff54;

QString drawChat(const QTemporaryDir& folder)
{
    QImage image(chatSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(12, 40, QStringLiteral("Ana: Hola, ¿cómo estás?"));
    painter.drawText(12, 80, QStringLiteral("Ben: Fine, thanks!"));
    painter.end();
    const QString path = folder.filePath(QStringLiteral("chat.ppm"));
    EXPECT_TRUE(image.save(path, "PPM"));
    return path;
}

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

Provider provider(const QString& name, const QString& address, const QString& model)
{
    Provider made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.address = address;
    made.api = ProviderAPI::openai;
    ModelEntry entry;
    entry.id = model;
    entry.enabled = true;
    entry.found = ReadsImages::yes;
    made.models = { entry };
    return made;
}

// The text of every turn of a request, joined.
QString wordsOf(const FakeModelServer::Request& request)
{
    return QString::fromUtf8(request.body);
}

TEST_F(E2eTest, ANewTranslationBehaviorIsMadeThroughTheInterfaceAndWatches)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    const SymmetricKey& key = *found;
    FakeModelServer reader;
    FakeModelServer trainer;

    // Only the models are set up beforehand; the data folder holds no project.
    const Provider reading = provider(QStringLiteral("Reading"), reader.address(), QStringLiteral("reader"));
    const Provider training
        = provider(QStringLiteral("Training"), trainer.address(), QStringLiteral("trainer"));
    Settings settings;
    settings.providers = { reading, training };
    settings.behaviorsDefault = ModelRef { reading.id, QStringLiteral("reader") };
    settings.refiningDefault = ModelRef { training.id, QStringLiteral("trainer") };
    ASSERT_FALSE(SealedFile { user.dataFolder() + QStringLiteral("/settings.sealed") }
                     .write(encodeJson(settings), key)
                     .has_value());

    trainer.enqueue(streamed(trainingAnswer(QStringLiteral("A chat between Ana and Ben."), {})));
    // Anything else the training asks (the suggestion after each answer) gets no sentence.
    trainer.setFallback(streamed(QString()));
    reader.setFallback(streamed(QString::fromUtf8(QJsonDocument(
        QJsonArray { message(QStringLiteral("Ana"), QStringLiteral("Spanish"),
                         QStringLiteral("Hola, ¿cómo estás?"), QStringLiteral("Hello, how are you?")),
            message(QStringLiteral("Ben"), QStringLiteral("English"), QStringLiteral("Fine, thanks!"),
                QStringLiteral("Fine, thanks!")) })
                                                      .toJson(QJsonDocument::Compact))));

    QProcess* running = user.start();
    std::optional<WindowInfo> main;
    ASSERT_TRUE(eventually([&] { return (main = mainWindowOf(running)).has_value(); }));
    const QPoint origin = main->frame.topLeft().toPoint();
    const QRect mainFrame = main->frame.toRect();

    // The other program's chat, beside the main window.
    QTemporaryDir pictures;
    const QString chatPicture = drawChat(pictures);
    TestWindowProcess chat(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Chat");
    options.windowClass = QStringLiteral("chat,ChatProgram");
    options.size = chatSize;
    options.at = mainFrame.right() + 40 + chatSize.width() < 1920 ? QPoint(mainFrame.right() + 30, 60)
                                                                  : QPoint(20, mainFrame.bottom() + 40);
    if (mainFrame.left() > chatSize.width() + 40)
        options.at = QPoint(10, 60);
    options.fill = QStringLiteral("picture ") + chatPicture;
    ASSERT_TRUE(chat.start(options)) << chat.errors().toStdString();
    std::optional<QRectF> chatFrame;
    ASSERT_TRUE(eventually([&] {
        for (const WindowInfo& window : windows->list(WindowListing::onScreen))
            if (window.id == chat.id())
                chatFrame = window.frame;
        return chatFrame.has_value();
    }));

    testing::FakeInput hands;
    auto click = [&](QPoint at) {
        hands.moveTo(at);
        keepListening(80);
        hands.button(true);
        hands.button(false);
        keepListening(400);
    };
    auto type = [&](const QString& text) {
        for (const QChar c : text)
            hands.key(xcb_keysym_t(c.unicode()));
        keepListening(200);
    };

    // "+" makes a project, whose name is taken as offered.
    click(origin + QPoint(245, 63));
    hands.key(returnKey);
    keepListening(400);
    // The project's own "+" offers the kinds; the first is the translation behavior.
    click(origin + QPoint(241, 101));
    hands.key(downKey);
    hands.key(returnKey);
    keepListening(1500);

    // The area drawn over the chat, then "Next: train".
    const QRect chatArea = chatFrame->toRect().adjusted(8, 8, -8, -8);
    hands.moveTo(chatArea.topLeft());
    keepListening(100);
    hands.button(true);
    for (int step = 1; step <= 10; ++step) {
        hands.moveTo(chatArea.topLeft() + (chatArea.bottomRight() - chatArea.topLeft()) * step / 10);
        keepListening(30);
    }
    hands.button(false);
    keepListening(300);
    hands.key(returnKey);

    // The training opens and asks for its first answer with the picture of the area.
    ASSERT_TRUE(eventually([&] { return trainer.requests().size() >= 1; }))
        << Tovanel::output(running).toStdString();
    EXPECT_TRUE(wordsOf(trainer.requests().first()).contains(QStringLiteral("data:image/png;base64,")));
    // The answer taken, the training asks for a suggestion of what to tell next; the answer to
    // the message is queued only after it, so that the suggestion cannot take it.
    ASSERT_TRUE(eventually([&] { return trainer.requests().size() >= 2; }))
        << Tovanel::output(running).toStdString();
    trainer.enqueue(streamed(trainingAnswer(QStringLiteral("Done: every message is translated."),
        QStringLiteral(
            ", \"requests\": true, \"instructions\": \"- Translate every message into English.\""))));
    keepListening(1000);

    // One message, typed into the conversation's input and sent with Return.
    click(origin + QPoint(790, 632));
    type(QStringLiteral("translate every message"));
    hands.key(returnKey);
    ASSERT_TRUE(eventually([&] { return trainer.requests().size() >= 3; }))
        << Tovanel::output(running).toStdString();
    const QString told = wordsOf(trainer.requests().at(2));
    // The first answer went back with the message: it was taken into the conversation.
    EXPECT_TRUE(told.contains(QStringLiteral("A chat between Ana and Ben.")));
    EXPECT_TRUE(told.contains(QStringLiteral("translate every message")));
    keepListening(1500);

    // "Next: schedule and languages", then "Start watching".
    click(origin + QPoint(1077, 736));
    keepListening(800);
    click(origin + QPoint(1128, 736));

    // Watching reads the chat and keeps its messages.
    const SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_TRUE(eventually([&] { return !reader.requests().isEmpty(); }))
        << Tovanel::output(running).toStdString();
    ASSERT_TRUE(eventually([&] {
        const auto stored = storedProjects(projects, key);
        return stored && !stored->isEmpty() && !stored->first().behaviors.isEmpty()
            && stored->first().behaviors.first().record.lines.size() == 2;
    }));
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const auto stored = storedProjects(projects, key);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1);
    ASSERT_EQ(stored->first().behaviors.size(), 1);
    const Behavior& made = stored->first().behaviors.first();
    EXPECT_EQ(made.kind, BehaviorKind::translation);
    EXPECT_TRUE(made.watching);
    EXPECT_EQ(made.instructions, QStringLiteral("- Translate every message into English."));
    EXPECT_EQ(made.area.basis, Area::Basis::window);
    ASSERT_EQ(made.record.lines.size(), 2);
    EXPECT_EQ(made.record.lines.at(0).translation, QStringLiteral("Hello, how are you?"));
    EXPECT_EQ(made.record.lines.at(1).original, QStringLiteral("Fine, thanks!"));
}

} // namespace
} // namespace tovanel
