// The whole road of a translation behavior, as a user meets it: Tovanel watches another program's
// window, a model reads what it shows, and the messages are kept, sealed on disk.
#include "e2e_support.h"

#include "base/json.h"
#include "base/uuid_text.h"
#include "compute/picture.h"
#include "fake_model_server.h"
#include "model/project.h"
#include "model/settings.h"
#include "store/sealed_file.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

namespace tovanel {
namespace {

const QSize windowSize { 360, 200 };

QJsonObject message(const QString& name, const QString& language, const QString& original,
    const QString& translation, const QString& group)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("language"), language },
        { QStringLiteral("original"), original }, { QStringLiteral("translation"), translation },
        { QStringLiteral("rule"), QStringLiteral("one chat") }, { QStringLiteral("group"), group } };
}

FakeModelServer::Reply answer(const QJsonArray& messages)
{
    return FakeModelServer::openAITokens(
        QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)));
}

// The PNG pictures of one request, as the client sent them.
QList<QImage> picturesOf(const FakeModelServer::Request& request)
{
    QList<QImage> pictures;
    const QString prefix = QStringLiteral("data:image/png;base64,");
    for (const QJsonValue& turn : request.json().value(QStringLiteral("messages")).toArray()) {
        for (const QJsonValue& part : turn.toObject().value(QStringLiteral("content")).toArray()) {
            const QString url = part.toObject()
                                    .value(QStringLiteral("image_url"))
                                    .toObject()
                                    .value(QStringLiteral("url"))
                                    .toString();
            if (!url.startsWith(prefix))
                continue;
            QImage image;
            image.loadFromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
            pictures.append(image);
        }
    }
    return pictures;
}

// The share of pixels that differ clearly between a picture sent enlarged and the one drawn. The
// enlargement smooths edges, so equal pictures still differ a little along the letters.
double unlikeShare(const QImage& sent, const QImage& drawn)
{
    const QImage a = sent.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    const QImage b = drawn.convertToFormat(QImage::Format_Grayscale8);
    qint64 unlike = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            unlike += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])) > 96 ? 1 : 0;
    return double(unlike) / double(b.width() * b.height());
}

std::optional<TranslationRecord> storedRecord(const SealedFile& file, const SymmetricKey& key)
{
    const auto plain = file.read(key);
    if (!plain)
        return std::nullopt;
    const auto projects = decodeJsonBytes<QList<Project>>(plain.value());
    if (!projects || projects.value().isEmpty() || projects.value().first().behaviors.isEmpty())
        return std::nullopt;
    return projects.value().first().behaviors.first().record;
}

TEST_F(E2eTest, ATranslationBehaviorReadsItsWindowAndKeepsTheMessages)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    const SymmetricKey& key = *found;
    FakeModelServer server;

    QTemporaryDir pictures;
    const QString before = drawChat(pictures, QStringLiteral("before"), windowSize,
        { QStringLiteral("Ana: Hola, ¿cómo estás?"), QStringLiteral("Ben: Fine, thanks!") });
    const QString after = drawChat(pictures, QStringLiteral("after"), windowSize,
        { QStringLiteral("Ana: Hola, ¿cómo estás?"), QStringLiteral("Ben: Fine, thanks!"),
            QStringLiteral("Ana: ¡Qué bien! Nos vemos mañana.") });
    TestWindowProcess chat(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Chat");
    options.windowClass = QStringLiteral("chat,ChatProgram");
    options.size = windowSize;
    options.at = QPoint(60, 60);
    options.fill = QStringLiteral("picture ") + before;
    ASSERT_TRUE(chat.start(options)) << chat.errors().toStdString();

    Provider fake;
    fake.id = QUuid::createUuid();
    fake.name = QStringLiteral("Fake");
    fake.address = server.address();
    fake.api = ProviderAPI::openai;
    ModelEntry reader;
    reader.id = QStringLiteral("reader");
    reader.enabled = true;
    reader.found = ReadsImages::yes;
    fake.models = { reader };
    Settings settings;
    settings.providers.append(fake);
    settings.behaviorsDefault = ModelRef { fake.id, reader.id };
    ASSERT_TRUE(user.sealSettings(settings, key));

    Behavior translation;
    translation.id = QUuid::createUuid();
    translation.name = QStringLiteral("Chat");
    translation.kind = BehaviorKind::translation;
    translation.watching = true;
    translation.instructions = QStringLiteral("Every message belongs to the group \"chat\".");
    WindowRef window;
    window.bundleID = QStringLiteral("ChatProgram");
    window.appName = QStringLiteral("ChatProgram");
    window.title = QStringLiteral("Chat");
    translation.area.basis = Area::Basis::window;
    translation.area.window = window;
    translation.area.rect = QRectF(QPointF(0, 0), QSizeF(windowSize));
    translation.area.windowSize = QSizeF(windowSize);
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    project.behaviors = { translation };
    const SealedFile projects { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_FALSE(projects.write(encodeJson(QList<Project> { project }), key).has_value());

    server.enqueue(answer({
        message(QStringLiteral("Ana"), QStringLiteral("Spanish"), QStringLiteral("Hola, ¿cómo estás?"),
            QStringLiteral("Hello, how are you?"), QStringLiteral("chat")),
        message(QStringLiteral("Ben"), QStringLiteral("English"), QStringLiteral("Fine, thanks!"),
            QStringLiteral("Fine, thanks!"), QStringLiteral("chat")),
    }));
    QProcess* running = user.start();

    // The first reading carries the picture of the watched area.
    const auto readings = [&server] { return server.requestsTo(FakeModelServer::chatPath); };
    ASSERT_TRUE(eventually([&] { return readings().size() >= 1; })) << Tovanel::output(running).toStdString();
    const FakeModelServer::Request first = readings().first();
    EXPECT_EQ(first.json().value(QStringLiteral("model")).toString(), QStringLiteral("reader"));
    const QList<QImage> sent = picturesOf(first);
    ASSERT_EQ(sent.size(), 1);
    // Small pictures go out enlarged by a whole factor, which keeps every pixel of the area.
    EXPECT_EQ(sent.first().size(), Picture::sentSize(windowSize.width(), windowSize.height()));
    // And it is the chat itself, not the window's frame or a neighbour.
    EXPECT_LT(unlikeShare(sent.first(), QImage(before)), 0.02);

    // Several looks go by with nothing new to read.
    ASSERT_TRUE(eventually([&] {
        const auto record = storedRecord(projects, key);
        return record && record->lines.size() == 2;
    }));
    keepListening(4000);
    EXPECT_EQ(readings().size(), 1);

    // A new message shows: it is read, and only it is added.
    server.enqueue(answer({
        message(QStringLiteral("Ana"), QStringLiteral("Spanish"), QStringLiteral("Hola, ¿cómo estás?"),
            QStringLiteral("Hello, how are you?"), QStringLiteral("chat")),
        message(QStringLiteral("Ben"), QStringLiteral("English"), QStringLiteral("Fine, thanks!"),
            QStringLiteral("Fine, thanks!"), QStringLiteral("chat")),
        message(QStringLiteral("Ana"), QStringLiteral("Spanish"),
            QStringLiteral("¡Qué bien! Nos vemos mañana."), QStringLiteral("Great! See you tomorrow."),
            QStringLiteral("chat")),
    }));
    ASSERT_TRUE(chat.command(QStringLiteral("fill picture ") + after));
    ASSERT_TRUE(eventually([&] { return readings().size() >= 2; }));
    ASSERT_TRUE(eventually([&] {
        const auto record = storedRecord(projects, key);
        return record && record->lines.size() == 3;
    }));

    EXPECT_EQ(Tovanel::terminate(running), 0);
    EXPECT_EQ(readings().size(), 2);

    // The picture last read is kept, sealed, for training and exploring, also when the program
    // ended right after the reading.
    const QDir kept(user.dataFolder() + QStringLiteral("/snapshots/") + uuidText(translation.id));
    const QStringList keptNames = kept.entryList({ QStringLiteral("*.sealed") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(keptNames.isEmpty());
    const auto newest = SealedFile { kept.filePath(keptNames.last()) }.read(key);
    ASSERT_TRUE(newest.ok());
    const QImage keptPicture = QImage::fromData(newest.value(), "PNG");
    EXPECT_EQ(keptPicture.size(), windowSize);
    EXPECT_LT(unlikeShare(keptPicture, QImage(after)), 0.02);

    const std::optional<TranslationRecord> record = storedRecord(projects, key);
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->lines.size(), 3);
    EXPECT_EQ(record->lines.at(0).name, QStringLiteral("Ana"));
    EXPECT_EQ(record->lines.at(0).language, QStringLiteral("Spanish"));
    EXPECT_EQ(record->lines.at(0).translation, QStringLiteral("Hello, how are you?"));
    EXPECT_EQ(record->lines.at(1).original, QStringLiteral("Fine, thanks!"));
    EXPECT_EQ(record->lines.at(2).translation, QStringLiteral("Great! See you tomorrow."));
    for (const Line& line : record->lines)
        EXPECT_EQ(line.group, QStringLiteral("chat"));
    EXPECT_EQ(record->languages, QStringList { QStringLiteral("Spanish") });
    QStringList participants;
    for (const Participant& participant : record->participants)
        participants.append(participant.name);
    EXPECT_EQ(participants, (QStringList { QStringLiteral("Ana"), QStringLiteral("Ben") }));
    ASSERT_EQ(record->groups.size(), 1);
    EXPECT_EQ(record->groups.first().name, QStringLiteral("chat"));
    EXPECT_EQ(record->groups.first().count, 3);
}

} // namespace
} // namespace tovanel
