// The model settings page and the traffic window on a real display, filled with a few providers
// and requests. With TOVANEL_SCREENSHOT_DIR set, each is saved there as a PNG to look at.
#include "page_fixture.h"
#include "eventually.h"
#include "screenshots.h"

#include "compute/picture.h"
#include "compute/traffic_log.h"
#include "fake_model_server.h"
#include "run_on_loop.h"
#include "ui/settings/compute_view.h"
#include "ui/settings/provider_band.h"
#include "ui/settings/provider_row.h"
#include "ui/theme.h"
#include "ui/traffic/traffic_view.h"
#include "ui/traffic/traffic_window_controller.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace tovanel::testing {
namespace {

class ScreensTest : public PageTest {
protected:
    void fill()
    {
        Provider cloud = provider(QStringLiteral("Anthropic"), ProviderAPI::anthropic,
            { entry(QStringLiteral("claude-sonnet-4-5")), entry(QStringLiteral("claude-opus-4-1")),
                entry(QStringLiteral("claude-3-haiku"), false) });
        cloud.address = QStringLiteral("https://api.anthropic.com");
        cloud.key = QStringLiteral("sk-ant-secret");
        cloud.models[0].found = ReadsImages::yes;
        cloud.models[1].marked = ReadsImages::no;
        cloud.models[2].tested = ReadsImages::unknown;
        Provider router = provider(QStringLiteral("Router"), ProviderAPI::openai,
            { entry(QStringLiteral("openai/gpt-5")), entry(QStringLiteral("google/gemini-2.5-pro")) });
        router.address = QStringLiteral("https://openrouter.example/api/v1");
        router.lastScan = clock.wallNow().addDays(-3);
        router.models[1].notListed = true;
        Provider off
            = provider(QStringLiteral("Old box"), ProviderAPI::openai, { entry(QStringLiteral("llama")) });
        off.address = QStringLiteral("192.168.1.20:8080");
        off.isOn = false;
        settle([&](Settings& s) {
            s.providers << cloud << router << off;
            s.refiningDefault = ModelRef { cloud.id, QStringLiteral("claude-sonnet-4-5") };
            s.refiningThinking.insert(s.refiningDefault->key(), Thinking::high);
        });
        compute->setScan(ScanState::connected(2), Provider::localID);
        compute->setScan(ScanState::connected(3), cloud.id);
        compute->setScan(ScanState::unreachable(), off.id);
        compute->setProbe(
            ModelRef { cloud.id, QStringLiteral("claude-opus-4-1") }.key(), ProbeState::testing());
        compute->setProbe(ModelRef { router.id, QStringLiteral("openai/gpt-5") }.key(),
            ProbeState::couldNotTest(QStringLiteral("HTTP 500")));
    }
};

TEST_F(ScreensTest, ModelSettingsPage)
{
    fill();
    QWidget host;
    host.setAutoFillBackground(true);
    host.setWindowTitle(QStringLiteral("Compute"));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* view = new ComputeView(model.get(), compute.get(), recorded.actions(), clock, &host);
    layout->addWidget(view);
    host.resize(1180, 820);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, patienceMs));
    keepScreenshot(&host, QStringLiteral("model_settings"));

    view->setSearch(QStringLiteral("  CLAUDE "));
    view->providerRows()[1]->editButton()->click();
    recorded.saveAnswer = QStringLiteral("This address cannot be read.");
    view->band()->save();
    keepScreenshot(&host, QStringLiteral("model_settings_band"));
}

// The providers in German, after a switch of language without a scan: the states kept from before
// it are worded anew, and the built-in provider's name, which is its address, is shown once.
TEST_F(ScreensTest, ModelSettingsPageInGerman)
{
    fill();
    Provider silent
        = provider(QStringLiteral("Werkbank"), ProviderAPI::openai, { entry(QStringLiteral("qwen")) });
    silent.address = QStringLiteral("192.168.1.30:1234");
    settle([&](Settings& s) { s.providers << silent; });
    compute->setServer(silent.id, ServerState::silent);
    compute->setScan(ScanState::refused(NetworkFault::notJson), Provider::localID);
    // The page is made anew after a switch, as the main window makes its pages; the states were
    // kept from before it.
    model->setMainLanguage(QStringLiteral("German"));
    QWidget host;
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* view = new ComputeView(model.get(), compute.get(), recorded.actions(), clock, &host);
    layout->addWidget(view);
    host.resize(1180, 820);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(view->providerRows()[3]->shownState().text, QStringLiteral("Nicht erreichbar"));
    EXPECT_TRUE(view->providerRows()[0]->addressText().isEmpty());
    keepScreenshot(&host, QStringLiteral("model_settings_german"));
    model->setMainLanguage(QStringLiteral("English"));
}

QByteArray screenPicture(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(height / 6);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("%1 x %2").arg(width).arg(height));
    return *Picture::png(image);
}

// Real requests through model access to the fake model server on 127.0.0.1: one answered with
// pictures sent, one refused by the server, and one still waiting for its answer.
TEST_F(ScreensTest, TrafficWindow)
{
    FakeModelServer server;
    Provider box = provider(QStringLiteral("Box"), ProviderAPI::openai, { entry(QStringLiteral("reader")) });
    box.address = server.address();
    settle([&](Settings& s) { s.providers << box; });
    const ModelRef reader { box.id, QStringLiteral("reader") };

    const ChatTurn system { ChatTurn::Role::system, QStringLiteral("You read chat messages in a picture."),
        {} };
    const ChatTurn user { ChatTurn::Role::user, QStringLiteral("Read the new messages."),
        { screenPicture(1440, 900, QColor(40, 80, 120)), screenPicture(320, 200, QColor(120, 40, 80)) } };
    server.enqueue(
        FakeModelServer::openAIStream({ QStringLiteral("[{\"name\": \"Ana\", \"original\": \"Olá\"}]") }));
    server.enqueue(FakeModelServer::whole(400, R"({"error": {"message": "The picture is too large."}})"));
    server.enqueue(FakeModelServer::ofKind(FakeModelServer::Reply::Kind::silent));
    const auto answered = finished(compute->ask(
        QStringLiteral("Inbox (reading)"), reader, Thinking::none, { system, user }, 30, Turn::user(1)));
    ASSERT_TRUE(answered.ok());
    const auto refused = finished(compute->ask(
        QStringLiteral("Shop (looking)"), reader, Thinking::none, { system, user }, 30, Turn::user(2)));
    ASSERT_FALSE(refused.ok());
    // Markup from a server or a name is shown as it stands.
    CancelToken stop;
    auto waiting = std::make_shared<std::optional<Result<QString, ChatFailure>>>();
    const ChatTurn question { ChatTurn::Role::user, QStringLiteral("What does the <i>tab</i> show?"), {} };
    keepResult(compute->ask(QStringLiteral("<b>Training</b>"), reader, Thinking::none, { system, question },
                   30, Turn::user(3), std::nullopt, stop),
        waiting);
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 3; }));

    TrafficWindowController controller(&compute->traffic());
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window(), patienceMs));
    // Entries are kept newest first.
    const QUuid first = compute->traffic().entries().last().id;
    controller.view()->choose(first);
    controller.view()->nextPicture();
    keepScreenshot(controller.window(), QStringLiteral("traffic"));

    stop.cancel();
    ASSERT_TRUE(spinUntil([&] { return waiting->has_value(); }));
}

} // namespace
} // namespace tovanel::testing
