/*
 * Asks a model about a picture through Scanner::probe and checks where the outcome can show: the
 * entry's tested value in the settings, the probe states in compute, the recorded traffic and the
 * fake server's requests. A test adds a provider with model "m", prepares the server's reply, runs
 * the probe and then reads those places. A verdict goes to the settings and leaves no probe state,
 * while a failure that says nothing about pictures leaves a couldNotTest state and no verdict. The
 * reply has to be queued before the probe starts, or the fixture's 404 fallback answers instead.
 */
#include "scan_fixture.h"

#include <QImage>
#include <QJsonArray>

namespace tovanel {
namespace {

using testing::ScanFixture;
using Server = FakeModelServer;
using Reply = FakeModelServer::Reply;

class Probe : public ScanFixture {
protected:
    // A provider of the fake server with one enabled model "m" of unknown picture reading.
    ModelRef addModel(ProviderAPI api = ProviderAPI::openai, bool onOff = false)
    {
        // The tested value is left unset, so a nullopt after the probe shows that no verdict was
        // stored.
        ModelEntry entry;
        entry.id = QStringLiteral("m");
        entry.enabled = true;
        entry.onOff = onOff;
        const QUuid id = addProvider(api, std::nullopt, std::nullopt, { entry });
        return { id, QStringLiteral("m") };
    }

    // Comes back once the probe has ended, so results can be checked on the next line. Tests that
    // look at the state in between start the probe with runMarking instead.
    void probe(const ModelRef& ref) { testing::runToEnd(Scanner(compute).probe(ref)); }

    std::optional<ReadsImages> tested(const ModelRef& ref) const
    {
        // Neither lookup is checked, so the provider and the model must still be in the settings.
        // The test that removes the provider compares whole settings for that reason.
        return model.settings().provider(ref.provider)->model(ref.model)->tested;
    }
};

TEST_F(Probe, AsksWithThePictureAsAPersonWaitingAndJudgesNo)
{
    const ModelRef ref = addModel();
    // A reply without a digit can't match the number in the picture, whichever number was drawn.
    server.enqueue(Server::openAIStream({ "I see no number." }));
    probe(ref);
    EXPECT_EQ(tested(ref), ReadsImages::no);
    EXPECT_TRUE(compute.probes().isEmpty());
    EXPECT_EQ(compute.sequence(), 1);

    // An ASSERT, because at(0) below needs the request to exist.
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonArray messages = server.requests().at(0).json().value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role"), "system");
    EXPECT_EQ(
        messages[0].toObject().value("content"), "Answer with exactly what is asked for and nothing else.");
    const QJsonArray content = messages[1].toObject().value("content").toArray();
    ASSERT_EQ(content.size(), 2);
    EXPECT_EQ(content[0].toObject().value("text"),
        "What number is written in this picture? Answer with its digits alone.");
    const QString url = content[1].toObject().value("image_url").toObject().value("url").toString();
    ASSERT_TRUE(url.startsWith("data:image/png;base64,"));
    QImage sent;
    // The prefix checked above is 22 characters long, so mid(22) starts at the first base64
    // character.
    ASSERT_TRUE(sent.loadFromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG"));
    // 320 x 120 drawn three times as large.
    EXPECT_EQ(sent.size(), QSize(960, 360));

    ASSERT_EQ(compute.traffic().entries().size(), 1);
    EXPECT_EQ(compute.traffic().entries().at(0).asker, "Probe");
    EXPECT_EQ(compute.traffic().entries().at(0).thinking, Thinking::none);
}

struct ThinkingCase {
    const char* name;
    ProviderAPI api;
    // True for a model whose thinking can just be switched, false for one with graded levels.
    bool onOff;
    Thinking expected;
};

class ProbeThinking : public Probe, public ::testing::WithParamInterface<ThinkingCase> { };

TEST_P(ProbeThinking, IsTheLeastTheModelOffersWhateverTheUserChose)
{
    const ThinkingCase& c = GetParam();
    const ModelRef ref = addModel(c.api, c.onOff);
    // The user's choice for this very model is set to on, a value that no row expects, so a probe
    // that followed the choice would fail in each row.
    model.changeSettings([&ref](Settings& settings) {
        settings.behaviorsDefault = ref;
        settings.behaviorsThinking.insert(ref.key(), Thinking::on);
    });
    // A failing reply is enough here, because the traffic entry with its thinking is recorded even
    // when the model gives no answer.
    server.setFallback(Server::whole(500, R"({"error":{"message":"down"}})"));
    probe(ref);
    ASSERT_EQ(compute.traffic().entries().size(), 1);
    EXPECT_EQ(compute.traffic().entries().at(0).thinking, c.expected);
}

// The least differs by provider for graded models, none for OpenAI and low for Anthropic, while a
// model that can just be switched gets off with both.
INSTANTIATE_TEST_SUITE_P(Models, ProbeThinking,
    ::testing::Values(ThinkingCase { "openAIGraded", ProviderAPI::openai, false, Thinking::none },
        ThinkingCase { "anthropicGraded", ProviderAPI::anthropic, false, Thinking::low },
        ThinkingCase { "openAIOnOff", ProviderAPI::openai, true, Thinking::off },
        ThinkingCase { "anthropicOnOff", ProviderAPI::anthropic, true, Thinking::off }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Probe, ImageRefusalMeansTextOnly)
{
    const ModelRef ref = addModel();
    // A 400 whose message turns down image input counts as a verdict, so it is stored as no and
    // not shown as a failed test.
    server.enqueue(Server::whole(400, R"({"error":{"message":"Image input is not supported"}})"));
    probe(ref);
    EXPECT_EQ(tested(ref), ReadsImages::no);
    EXPECT_FALSE(compute.probes().contains(ref.key()));
}

TEST_F(Probe, OtherFailureCouldNotTestAndStoresNothing)
{
    const ModelRef ref = addModel();
    // This message also has the word "image" in it, yet the failure is not about reading pictures.
    // Storing no here would mark a model as text only because of a wrong route.
    server.enqueue(Server::whole(404, R"({"error":{"message":"image models live elsewhere"}})"));
    probe(ref);
    EXPECT_EQ(tested(ref), std::nullopt);
    EXPECT_EQ(
        compute.probes().value(ref.key()), ProbeState::couldNotTest("HTTP 404: image models live elsewhere"));
}

TEST_F(Probe, StateIsTestingWhileTheModelThinks)
{
    const ModelRef ref = addModel();
    // The server takes the request and stays silent, so nothing but the time limit can end this
    // probe.
    server.enqueue(Server::ofKind(Reply::Kind::silent));
    auto ended = std::make_shared<bool>(false);
    testing::runMarking(Scanner(compute).probe(ref), ended);
    // Waiting for the request makes sure that the state check and the jump of the clock both
    // happen while the probe is waiting for its answer.
    ASSERT_TRUE(testing::spinUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(compute.probes().contains(ref.key()));
    EXPECT_EQ(compute.probes().value(ref.key()), ProbeState::testing());
    // The test's own time limit, on the program's clock.
    clock.advanceMs(120'000);
    // Moving the clock does not by itself finish the probe; the event loop has to run before the
    // flag is set.
    ASSERT_TRUE(testing::spinUntil([&] { return *ended; }));
    EXPECT_EQ(compute.probes().value(ref.key()), ProbeState::couldNotTest("No answer before the time limit"));
}

TEST_F(Probe, ANewTestReplacesCouldNotTest)
{
    const ModelRef ref = addModel();
    // An old failure is put in place first, so the check below shows that a verdict removes it.
    compute.setProbe(ref.key(), ProbeState::couldNotTest("earlier"));
    server.enqueue(Server::openAIStream({ "none" }));
    probe(ref);
    EXPECT_FALSE(compute.probes().contains(ref.key()));
    EXPECT_EQ(tested(ref), ReadsImages::no);
}

struct NotOfferedCase {
    const char* name;
    // Applied to the settings before the probe, with the id of the provider that addModel made.
    std::function<void(Settings&, const QUuid&)> change;
    // The model asked for, which need not be the "m" that was added.
    QString modelID;
};

class ProbeNotOffered : public Probe, public ::testing::WithParamInterface<NotOfferedCase> { };

TEST_P(ProbeNotOffered, LeavesEverythingAlone)
{
    const ModelRef ref = addModel();
    model.changeSettings([&](Settings& settings) { GetParam().change(settings, ref.provider); });
    // Taken after the row's change, so the comparison at the end sees just what the probe itself
    // did.
    const Settings before = model.settings();
    probe({ ref.provider, GetParam().modelID });
    EXPECT_TRUE(compute.probes().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(compute.traffic().entries().isEmpty());
    EXPECT_EQ(model.settings(), before);
}

// Gives a reference into the list, so the rows change the settings in place. The list must not be
// empty; addModel has appended the provider under test by then.
Provider& last(Settings& settings)
{
    return settings.providers.last();
}

// The row unknownModel changes nothing and asks for "other", so the missing model is the sole
// reason to decline.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeNotOffered,
    ::testing::Values(NotOfferedCase { "disabledModel",
                          [](Settings& s, const QUuid&) { last(s).models[0].enabled = false; }, "m" },
        NotOfferedCase {
            "providerSwitchedOff", [](Settings& s, const QUuid&) { last(s).isOn = false; }, "m" },
        NotOfferedCase { "unknownModel", [](Settings&, const QUuid&) {}, "other" },
        NotOfferedCase { "providerGone",
            [](Settings& s, const QUuid& id) {
                s.providers.removeIf([&id](const Provider& p) { return p.id == id; });
            },
            "m" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Probe, ProviderRemovedWhileTestingStoresNothing)
{
    const ModelRef ref = addModel();
    server.enqueue(Server::openAIStream({ "no number" }));
    auto ended = std::make_shared<bool>(false);
    testing::runMarking(Scanner(compute).probe(ref), ended);
    // The probe has started and is still waiting for its answer, so the removal below falls in the
    // middle of it. No event loop runs between the two, so the answer can't slip in first.
    ASSERT_FALSE(*ended);
    model.changeSettings([&ref](Settings& settings) {
        settings.providers.removeIf([&ref](const Provider& p) { return p.id == ref.provider; });
    });
    const Settings before = model.settings();
    ASSERT_TRUE(testing::spinUntil([&] { return *ended; }));
    // The question did go out, so the unchanged settings come from dropping the answer and not
    // from declining to ask.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(model.settings(), before);
    EXPECT_TRUE(compute.probes().isEmpty());
}

} // namespace
} // namespace tovanel
