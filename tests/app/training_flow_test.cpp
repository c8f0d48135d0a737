#include "app/app_controller.h"

#include "capture/capture.h"
#include "compute/compute.h"
#include "compute/picture.h"
#include "engine/engine.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "fake_screen.h"
#include "model/app_model.h"
#include "no_model.h"
#include "run_on_loop.h"
#include "store/aes_gcm.h"
#include "store/sealed_file.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "training/training.h"
#include "ui/area_picker/area_picker.h"
#include "ui/area_picker/screen_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace tovanel::flow {
namespace {

using testing::spinUntil;

QByteArray pngOf(int band)
{
    return *Picture::png(picture(band));
}

Area screenArea(QRectF rect = QRectF(0, 0, 200, 100))
{
    Area area;
    area.basis = Area::Basis::screen;
    area.rect = rect;
    return area;
}

Area windowArea(const QString& title, const QString& app)
{
    Area area;
    area.basis = Area::Basis::window;
    area.rect = QRectF(10, 10, 200, 100);
    area.windowSize = QSizeF(800, 600);
    area.window = WindowRef { QStringLiteral("org.example.chat"), app, title, std::nullopt };
    return area;
}

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The controller over a real store in a fresh folder, its engine on a fake screen and clock, and
// the behaviors' default model on a fake server on 127.0.0.1, which answers every re-sort with
// nothing to move. No refining model is chosen, so a training asks nothing. Every question and
// every notice is recorded; questions are answered from a script (No once it has run out). The
// area picker sees the same fake screen.
class TrainingFlowTest : public ::testing::Test {
protected:
    TrainingFlowTest()
    {
        clock.setWall(at(1'760'000'000'000));
        AppController::Parts parts;
        parts.store = std::make_unique<Store>(folder.path(), key, clock);
        parts.model = std::make_unique<AppModel>(parts.store.get());
        parts.compute = std::make_unique<Compute>(parts.model.get(), clock);
        parts.engine = std::make_unique<Engine>(parts.model.get(), parts.compute.get(), clock);
        controller = std::make_unique<AppController>(
            std::move(parts),
            [this](const Question& question) {
                asked.append(question);
                if (onQuestion)
                    onQuestion();
                return answers.isEmpty() ? false : answers.takeFirst();
            },
            [this](const Notice& notice) {
                told.append(notice);
                if (onNotice)
                    onNotice();
            });
        controller->showMainWindow = [this] { ++shown; };
        controller->hideMainWindow = [this] { ++hidden; };
        engine().setLooping(false);
        engine().setAsk(testing::noModel());
        engine().setCapture(&capture);
        capturer.picture = picture(3);

        server.setFallback(FakeModelServer::openAIStream({ QStringLiteral("[]") }));
        const Provider provider = server.provider();
        model().changeSettings([&provider](Settings& settings) {
            settings.providers.append(provider);
            settings.behaviorsDefault = ModelRef { provider.id, QStringLiteral("m") };
            settings.refiningDefault.reset();
        });
        project = model().addProject().id;
        model().rename(project, QStringLiteral("Home"));

        screens = ScreenServices::installed();
        ScreenServices::install({ &windows, &capturer, nullptr, [] { return true; } });
    }

    ~TrainingFlowTest() override
    {
        ScreenServices::install(screens);
        // Pickers that finished go on the next turn of the loop.
        QCoreApplication::processEvents();
        spinUntil([this] { return controller->compute()->inFlight() == 0; });
    }

    AppModel& model() { return controller->model(); }
    Engine& engine() { return controller->engine(); }
    Store& store() { return *model().store(); }
    std::shared_ptr<Training> training() { return model().training(); }

    // A stored translation behavior of the project, with one kept message so that changed
    // instructions re-sort it.
    Behavior stored(const QString& name = QStringLiteral("Chat"))
    {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = name;
        behavior.area = screenArea();
        behavior.instructions = QStringLiteral("Tabs are groups.");
        Line line;
        line.id = QUuid::createUuid();
        line.language = QStringLiteral("English");
        line.original = QStringLiteral("hello");
        line.translation = line.original;
        behavior.record.lines.append(line);
        return *model().addBehavior(behavior, project);
    }

    void newBehavior(const Area& area = screenArea(), const QByteArray& png = pngOf(1),
        BehaviorKind kind = BehaviorKind::translation)
    {
        controller->areaChosen(kind, *model().project(project), area, png);
    }

    QList<QByteArray> keptPictures(const QUuid& behavior)
    {
        QList<QByteArray> pictures;
        for (const QString& path : store().keptSnapshotFiles(behavior))
            pictures.append(store().openKeptSnapshot(path)->png);
        return pictures;
    }

    bool anySnapshotFolder() const
    {
        return !QDir(folder.path() + QStringLiteral("/snapshots"))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty();
    }

    QTemporaryDir folder;
    SymmetricKey key = *SymmetricKey::random();
    FakeClock clock;
    FakeWindows windows;
    FakeCapturer capturer;
    Capture capture { windows, capturer };
    FakeModelServer server;
    ScreenServices screens;
    std::unique_ptr<AppController> controller;
    QUuid project;
    QList<Question> asked;
    QList<bool> answers;
    std::function<void()> onQuestion;
    QList<Notice> told;
    std::function<void()> onNotice;
    int shown = 0;
    int hidden = 0;
};

// ---- A new behavior -------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    Area area;
    QString expected;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class FirstNameTest : public TrainingFlowTest, public ::testing::WithParamInterface<NameCase> { };

TEST_P(FirstNameTest, NamesTheNewBehaviorAfterWhatItWatches)
{
    newBehavior(GetParam().area);
    ASSERT_TRUE(model().newBehavior());
    EXPECT_EQ(model().newBehavior()->name, GetParam().expected);
    EXPECT_EQ(training()->name(), GetParam().expected);
}

Area withoutWindow()
{
    Area area = windowArea({}, {});
    area.window.reset();
    return area;
}

Area screenOverWindow()
{
    Area area = windowArea(QStringLiteral("Inbox"), QStringLiteral("Mail"));
    area.basis = Area::Basis::screen;
    return area;
}

INSTANTIATE_TEST_SUITE_P(Areas, FirstNameTest,
    ::testing::Values(NameCase { "screen", screenArea(), QStringLiteral("Screen area") },
        NameCase { "screenOverAWindow", screenOverWindow(), QStringLiteral("Screen area") },
        NameCase { "titledWindow", windowArea(QStringLiteral("Inbox"), QStringLiteral("Mail")),
            QStringLiteral("Inbox") },
        NameCase { "untitledWindow", windowArea({}, QStringLiteral("Mail")), QStringLiteral("Mail") },
        NameCase { "noWindow", withoutWindow(), QStringLiteral("Window") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrainingFlowTest, TheChosenAreaOpensANewBehaviorsTrainingOnItsPicture)
{
    const Area area = windowArea(QStringLiteral("Inbox"), QStringLiteral("Mail"));
    newBehavior(area, pngOf(1), BehaviorKind::identification);

    const std::optional<NewBehavior> made = model().newBehavior();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kind, BehaviorKind::identification);
    EXPECT_EQ(made->project, project);
    EXPECT_EQ(made->area, area);
    EXPECT_EQ(made->minSeconds, 3);
    EXPECT_EQ(made->maxSeconds, 3);
    EXPECT_EQ(model().route(), Route::training());

    const std::shared_ptr<Training> t = training();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mode(), Training::Mode::fresh());
    EXPECT_EQ(t->kind(), BehaviorKind::identification);
    EXPECT_EQ(t->area(), area);
    EXPECT_EQ(t->instructions(), QString());
    ASSERT_EQ(t->shots().size(), 1);
    EXPECT_EQ(t->shots()[0].png, pngOf(1));
    EXPECT_EQ(t->shots()[0].time, clock.wallNow());
    EXPECT_EQ(t->shown(), 0);
    EXPECT_FALSE(t->openingArrived());
    // The opening went out with the picture: without a refining model it ends in a note at once.
    ASSERT_FALSE(t->turns().isEmpty());
    EXPECT_EQ(t->turns()[0].kind, TrainTurn::Kind::hidden);
    EXPECT_EQ(t->turns()[0].image, pngOf(1));
    EXPECT_TRUE(t->shots()[0].sentHere);
}

// A training's first turn against a real server that answers, but cannot serve it: the note names
// the server, says it answered (never that it did not), and offers what may mend it.
struct ServerAnswerCase {
    const char* name;
    FakeModelServer::Reply reply;
    // After "Fake at <address> ".
    const char* words;
    bool retry;
};

class ServerAnswerTest : public TrainingFlowTest, public ::testing::WithParamInterface<ServerAnswerCase> { };

TEST_P(ServerAnswerTest, TheFailedTurnNamesTheServerAndWhatItAnswered)
{
    server.setFallback(GetParam().reply);
    model().changeSettings([](Settings& settings) { settings.refiningDefault = settings.behaviorsDefault; });
    newBehavior();
    const std::shared_ptr<Training> t = training();
    ASSERT_TRUE(t);
    ASSERT_TRUE(spinUntil([&] { return !t->busy(); }));
    ASSERT_FALSE(t->turns().isEmpty());
    const TrainTurn& note = t->turns().last();
    EXPECT_EQ(note.kind, TrainTurn::Kind::noteWith(true));
    EXPECT_EQ(note.text,
        QStringLiteral("Fake at ") + server.address() + u' ' + QString::fromUtf8(GetParam().words));
    EXPECT_FALSE(note.text.contains(QStringLiteral("did not answer")));
    EXPECT_EQ(note.offersRetry, GetParam().retry);
    EXPECT_EQ(note.offersSettings, !GetParam().retry);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerAnswerTest,
    ::testing::Values(ServerAnswerCase { "webPage",
                          FakeModelServer::whole(200, "<html><body>Router</body></html>", "text/html"),
                          "answered, but not in the form asked.", true },
        ServerAnswerCase { "modelNotThere",
            FakeModelServer::whole(404, R"({"error": {"message": "model 'm' not found"}})"),
            "refused the request: HTTP 404: model 'm' not found", false },
        ServerAnswerCase { "wrongKey",
            FakeModelServer::whole(401, R"({"error": {"message": "Invalid API key"}})"),
            "refused the request: HTTP 401: Invalid API key", false }),
    [](const ::testing::TestParamInfo<ServerAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(TrainingFlowTest, APictureThatCouldNotBeEncodedOpensATrainingWithoutShotsOrOpening)
{
    newBehavior(screenArea(), QByteArray());
    ASSERT_TRUE(training());
    EXPECT_TRUE(training()->shots().isEmpty());
    EXPECT_EQ(training()->shown(), 0);
    EXPECT_TRUE(training()->turns().isEmpty());
}

// ---- Starting to watch ----------------------------------------------------------------------------

class StartWatchingTest : public TrainingFlowTest, public ::testing::WithParamInterface<bool> { };

TEST_P(StartWatchingTest, StoresTheBehaviorAndKeepsItsPicturesInOrder)
{
    const bool compiledMatches = GetParam();
    const Area area = windowArea(QStringLiteral("Game"), QStringLiteral("Game"));
    newBehavior(area, pngOf(1), BehaviorKind::identification);
    const std::shared_ptr<Training> t = training();
    t->add(Shot { QUuid::createUuid(), pngOf(2), clock.wallNow().addSecs(5), false });
    t->add(Shot { QUuid::createUuid(), pngOf(4), clock.wallNow().addSecs(9), false });
    t->setInstructions(QStringLiteral("- click OK"));
    Compiled compiled;
    compiled.source = compiledMatches ? QStringLiteral("- click OK") : QStringLiteral("- click Cancel");
    compiled.sentences = QStringLiteral("When OK shows, click it.");
    t->setCompiled(compiled);
    const ModelRef chosen { QUuid::createUuid(), QStringLiteral("big") };
    t->chooseRefining(chosen, Thinking::high);
    // The schedule step left the longest time below the shortest.
    model().changeNewBehavior([](NewBehavior& made) {
        made.name = QStringLiteral("Clicker");
        made.minSeconds = 5;
        made.maxSeconds = 2;
    });

    controller->startWatching();

    const QList<Behavior> behaviors = model().project(project)->behaviors;
    ASSERT_EQ(behaviors.size(), 1);
    const Behavior& got = behaviors[0];
    Behavior expected;
    expected.id = got.id;
    expected.name = QStringLiteral("Clicker");
    expected.kind = BehaviorKind::identification;
    expected.area = area;
    expected.minSeconds = 5;
    expected.maxSeconds = 5;
    expected.watching = true;
    expected.instructions = QStringLiteral("- click OK");
    expected.refineModel = chosen;
    expected.refineThinking = Thinking::high;
    expected.act = false;
    expected.notInUse = NotInUse::bringForward;
    if (compiledMatches)
        expected.compiled = compiled;
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(got.id.isNull());

    EXPECT_EQ(keptPictures(got.id), (QList<QByteArray> { pngOf(1), pngOf(2), pngOf(4) }));
    EXPECT_EQ(
        store().openKeptSnapshot(store().keptSnapshotFiles(got.id).last())->time, clock.wallNow().addSecs(9));
    EXPECT_FALSE(training());
    EXPECT_FALSE(model().newBehavior());
    EXPECT_EQ(model().route(), Route::behaviors());
    EXPECT_EQ(model().selectedBehavior(), got.id);
    EXPECT_TRUE(engine().watch(got.id));
    EXPECT_TRUE(told.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Compiled, StartWatchingTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "compiledFromTheseInstructions" : "editedSince");
});

TEST_F(TrainingFlowTest, StartWatchingRefusesSilentlyWhileReferencesHaveProblemsOrTheUserStays)
{
    newBehavior();
    // A reference to a flag of the behavior itself, by its own name.
    training()->setInstructions(QStringLiteral("Only when {{Screen area}}.{{open}} is yes."));
    controller->startWatching();
    EXPECT_TRUE(training());
    EXPECT_TRUE(asked.isEmpty());

    training()->setInstructions(QStringLiteral("Tabs are groups."));
    training()->setUntold(true);
    answers = { false };
    controller->startWatching();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message,
        QStringLiteral("This conversation has things that aren't in the instructions yet."));
    EXPECT_TRUE(training());
    EXPECT_TRUE(model().project(project)->behaviors.isEmpty());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(anySnapshotFolder());
}

TEST_F(TrainingFlowTest, StartWatchingWithoutItsProjectKeepsTheTrainingAndSaysWhy)
{
    newBehavior();
    model().setRoute(Route::schedule());
    training()->setInstructions(QStringLiteral("Tabs are groups."));
    model().removeProject(project);

    controller->startWatching();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Screen area cannot start watching"));
    EXPECT_EQ(told[0].informative,
        QStringLiteral("Its project was removed while it was being made, so there is nowhere to keep it."));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(training());
    EXPECT_TRUE(model().newBehavior());
    EXPECT_EQ(model().route(), Route::schedule());
    EXPECT_TRUE(model().allBehaviors().isEmpty());
    EXPECT_FALSE(anySnapshotFolder());
}

TEST_F(TrainingFlowTest, AProjectRemovedDuringTheLeaveQuestionKeepsTheTrainingToo)
{
    newBehavior();
    training()->setUntold(true);
    answers = { true };
    onQuestion = [this] { model().removeProject(project); };

    controller->startWatching();
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(training());
    EXPECT_TRUE(model().allBehaviors().isEmpty());
    EXPECT_FALSE(anySnapshotFolder());
}

// ---- Back to the picker ---------------------------------------------------------------------------

TEST_F(TrainingFlowTest, BackPicksAnotherAreaAndKeepsTheConversation)
{
    newBehavior(screenArea(), pngOf(1));
    model().changeNewBehavior([](NewBehavior& made) { made.name = QStringLiteral("Chat"); });
    const QList<TrainTurn> turns = training()->turns();
    training()->setInstructions(QStringLiteral("Tabs are groups."));

    controller->trainingBack();
    AreaPicker* picker = controller->pickerAgain();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(picker->heading(), QStringLiteral("New behavior"));
    EXPECT_EQ(picker->step().value_or(QString()), QStringLiteral("1 of 3 · Choose the area"));
    EXPECT_EQ(picker->nextLabel(), QStringLiteral("Next: train"));
    // It starts on the area chosen before.
    EXPECT_EQ(picker->rect().value_or(QRectF()), QRectF(0, 0, 200, 100));

    const int shownBefore = shown;
    picker->update(QRectF(20, 10, 150, 80));
    picker->next();
    ASSERT_TRUE(spinUntil([this] { return controller->pickerAgain() == nullptr; }));
    EXPECT_EQ(shown, shownBefore + 1);

    const std::shared_ptr<Training> t = training();
    ASSERT_TRUE(t);
    EXPECT_EQ(model().newBehavior()->area.rect, QRectF(20, 10, 150, 80));
    EXPECT_EQ(model().newBehavior()->name, QStringLiteral("Chat"));
    EXPECT_EQ(t->area().rect, QRectF(20, 10, 150, 80));
    ASSERT_EQ(t->shots().size(), 2);
    EXPECT_EQ(t->shown(), 1);
    EXPECT_EQ(t->turns(), turns);
    EXPECT_EQ(t->instructions(), QStringLiteral("Tabs are groups."));
    EXPECT_EQ(model().route(), Route::training());
}

TEST_F(TrainingFlowTest, CancellingThePickerAfterBackAsksOnlyWhenSomethingWouldBeLost)
{
    newBehavior();
    training()->setUntold(true);
    const std::shared_ptr<Training> before = training();

    controller->trainingBack();
    answers = { false };
    controller->pickerAgain()->cancel();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].change, QStringLiteral("Leave anyway"));
    EXPECT_EQ(training(), before);
    EXPECT_EQ(model().route(), Route::training());
    ASSERT_TRUE(spinUntil([this] { return controller->pickerAgain() == nullptr; }));

    training()->setUntold(false);
    controller->trainingBack();
    controller->pickerAgain()->cancel();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(training());
    EXPECT_FALSE(model().newBehavior());
    EXPECT_EQ(model().route(), Route::behaviors());
}

// ---- Saving and cancelling ------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    bool changed;
    bool compiledMatches;
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefineSaveTest : public TrainingFlowTest, public ::testing::WithParamInterface<SaveCase> { };

TEST_P(RefineSaveTest, StoresTheInstructionsAndReSortsOnlyWhenTheyChanged)
{
    const SaveCase& c = GetParam();
    Behavior chat = stored();
    Compiled old;
    old.source = chat.instructions;
    model().updateBehavior(chat.id, [&old](Behavior& b) { b.compiled = old; });
    controller->refineInstructions(chat, false);
    ASSERT_TRUE(training());
    const QString text = c.changed ? QStringLiteral("Tabs are groups, the bot is not.") : chat.instructions;
    training()->setInstructions(text);
    Compiled made;
    made.source = c.compiledMatches ? text : QStringLiteral("something else");
    made.sentences = QStringLiteral("new");
    training()->setCompiled(made);

    controller->trainingSave();
    const Behavior after = *model().behavior(chat.id);
    EXPECT_EQ(after.instructions, text);
    EXPECT_EQ(after.compiled, c.compiledMatches ? made : old);
    EXPECT_FALSE(training());
    EXPECT_EQ(model().route(), Route::behaviors());
    // A re-sort is a request a person waits for, numbered as it starts.
    EXPECT_EQ(controller->compute()->sequence(), c.changed ? 1 : 0);
    if (c.changed) {
        ASSERT_TRUE(spinUntil([this] { return server.requests().size() == 1; }));
        EXPECT_TRUE(server.requests()[0].messageText(0).contains(text));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefineSaveTest,
    ::testing::Values(SaveCase { "changed", true, true }, SaveCase { "changedCompiledEdited", true, false },
        SaveCase { "unchanged", false, true }, SaveCase { "unchangedCompiledEdited", false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrainingFlowTest, DoneInADraftTrainingPutsTheInstructionsIntoTheDraftAndStoresNothing)
{
    const Behavior chat = stored();
    BehaviorDraft draft;
    draft.id = chat.id;
    draft.name = QStringLiteral("Chat room");
    draft.area = chat.area;
    draft.instructions = QStringLiteral("Tabs are groups.");
    model().setBehaviorDraft(draft);
    model().setRoute(Route::behaviorSettings(chat.id));

    controller->refineInstructions(chat, true);
    ASSERT_TRUE(training());
    EXPECT_EQ(training()->mode(), Training::Mode::draft(chat.id));
    EXPECT_EQ(training()->name(), QStringLiteral("Chat room"));
    training()->setInstructions(QStringLiteral("Tabs are rooms."));
    Compiled made;
    made.source = QStringLiteral("Tabs are rooms.");
    training()->setCompiled(made);

    controller->trainingSave();
    EXPECT_EQ(model().behaviorDraft()->instructions, QStringLiteral("Tabs are rooms."));
    EXPECT_EQ(model().behaviorDraft()->compiled, made);
    EXPECT_EQ(*model().behavior(chat.id), chat);
    EXPECT_FALSE(training());
    EXPECT_EQ(model().route(), Route::behaviorSettings(chat.id));
    EXPECT_EQ(controller->compute()->sequence(), 0);
}

TEST_F(TrainingFlowTest, CancelLeavesADraftAsItWasAndARefinementUnsaved)
{
    const Behavior chat = stored();
    BehaviorDraft draft;
    draft.id = chat.id;
    draft.area = chat.area;
    draft.instructions = QStringLiteral("Tabs are groups.");
    model().setBehaviorDraft(draft);

    controller->refineInstructions(chat, true);
    training()->setInstructions(QStringLiteral("Tabs are rooms."));
    controller->trainingCancel();
    EXPECT_EQ(model().behaviorDraft(), draft);
    EXPECT_FALSE(training());
    EXPECT_EQ(model().route(), Route::behaviorSettings(chat.id));

    controller->refineInstructions(chat, false);
    training()->setInstructions(QStringLiteral("Tabs are rooms."));
    training()->setUntold(true);
    answers = { false, true };
    controller->trainingCancel();
    EXPECT_TRUE(training());
    controller->trainingCancel();
    EXPECT_FALSE(training());
    EXPECT_EQ(model().route(), Route::behaviors());
    EXPECT_EQ(*model().behavior(chat.id), chat);
}

TEST_F(TrainingFlowTest, SaveDoesNothingWithReferenceProblemsOrInANewBehaviorsTraining)
{
    const Behavior chat = stored();
    controller->refineInstructions(chat, false);
    training()->setInstructions(QStringLiteral("When {{Chat}}.{{open}} is yes."));
    controller->trainingSave();
    EXPECT_TRUE(training());
    EXPECT_EQ(*model().behavior(chat.id), chat);
    controller->endTraining();

    newBehavior();
    controller->trainingSave();
    EXPECT_TRUE(training());
    EXPECT_TRUE(model().newBehavior());
}

// ---- Refining a stored behavior -------------------------------------------------------------------

TEST_F(TrainingFlowTest, OpensOnTheKeptSnapshotsThatOpenThenOneTakenNow)
{
    Behavior chat = stored();
    Compiled rules;
    rules.source = chat.instructions;
    const ModelRef own { QUuid::createUuid(), QStringLiteral("own") };
    model().updateBehavior(chat.id, [&](Behavior& b) {
        b.compiled = rules;
        b.refineModel = own;
        b.refineThinking = Thinking::low;
    });
    chat = *model().behavior(chat.id);
    store().keepSnapshot(pngOf(1), chat.id, at(1'700'000'000'000));
    store().keepSnapshot(pngOf(2), chat.id, at(1'700'000'060'000));
    store().waitForWrites();
    const QString folderPath = store().snapshotFolder(chat.id);
    // Too short to be a sealed box, sealed with another key, and a name that is no number.
    QFile shortFile(folderPath + QStringLiteral("/1700000030000.sealed"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(aesGcmOverheadBytes - 1, 'x'));
    shortFile.close();
    ASSERT_FALSE(SealedFile { folderPath + QStringLiteral("/1700000040000.sealed") }.write(
        pngOf(5), *SymmetricKey::random()));
    ASSERT_FALSE(SealedFile { folderPath + QStringLiteral("/snapshot.sealed") }.write(pngOf(6), key));
    EXPECT_FALSE(store().openKeptSnapshot(folderPath + QStringLiteral("/1700000090000.sealed")));

    controller->refineInstructions(chat, false);
    const std::shared_ptr<Training> t = training();
    ASSERT_TRUE(t);
    QList<QByteArray> pictures;
    QList<QDateTime> times;
    for (const Shot& shot : t->shots()) {
        pictures.append(shot.png);
        times.append(shot.time);
        EXPECT_FALSE(shot.sentHere);
    }
    EXPECT_EQ(pictures, (QList<QByteArray> { pngOf(1), pngOf(2), pngOf(6), pngOf(3) }));
    EXPECT_EQ(
        times, (QList<QDateTime> { at(1'700'000'000'000), at(1'700'000'060'000), at(0), clock.wallNow() }));
    EXPECT_EQ(t->shown(), 3);
    EXPECT_EQ(t->mode(), Training::Mode::refine(chat.id));
    EXPECT_EQ(t->instructions(), chat.instructions);
    EXPECT_TRUE(t->openingArrived());
    EXPECT_TRUE(t->turns().isEmpty());
    EXPECT_FALSE(t->compiled());
    EXPECT_EQ(t->refineModel(), own);
    EXPECT_EQ(t->refineThinking(), Thinking::low);
    EXPECT_EQ(t->takeProblem(), std::nullopt);
    EXPECT_EQ(model().route(), Route::training());
    // The picture taken now joins the kept ones at once.
    EXPECT_EQ(store().keptSnapshotFiles(chat.id).size(), 6);
    EXPECT_EQ(store().openKeptSnapshot(folderPath + u'/' + Store::snapshotFileName(clock.wallNow()))->png,
        pngOf(3));
}

TEST_F(TrainingFlowTest, AClosedWindowOpensOnTheKeptSnapshotsAndSaysWhy)
{
    const Behavior chat = stored();
    store().keepSnapshot(pngOf(1), chat.id, at(1'700'000'000'000));
    capturer.fails = CaptureFailure::windowClosed();

    controller->refineInstructions(chat, false);
    ASSERT_TRUE(training());
    EXPECT_EQ(training()->shots().size(), 1);
    EXPECT_EQ(training()->shown(), 0);
    EXPECT_EQ(training()->takeProblem(), QStringLiteral("Take snapshot can't: Its window is closed"));
    EXPECT_TRUE(told.isEmpty());
}

struct NothingCase {
    const char* name;
    std::optional<CaptureFailure> fails;
    QString informative;
};

void PrintTo(const NothingCase& c, std::ostream* out)
{
    *out << c.name;
}

class NothingToTrainOnTest : public TrainingFlowTest, public ::testing::WithParamInterface<NothingCase> { };

TEST_P(NothingToTrainOnTest, TellsWhyAndOpensNoTraining)
{
    const Behavior chat = stored();
    capturer.fails = GetParam().fails;
    // A picture that cannot be encoded.
    capturer.picture = QImage();

    controller->refineInstructions(chat, false);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("There is nothing to train on"));
    EXPECT_EQ(told[0].informative, GetParam().informative);
    EXPECT_EQ(told[0].button, QString());
    EXPECT_FALSE(training());
    EXPECT_EQ(model().route(), Route::behaviors());
    EXPECT_FALSE(anySnapshotFolder());
}

INSTANTIATE_TEST_SUITE_P(Reasons, NothingToTrainOnTest,
    ::testing::Values(
        NothingCase { "windowClosed", CaptureFailure::windowClosed(),
            QStringLiteral("This behavior has no snapshot kept, and none can be taken: Its window "
                           "is closed.") },
        NothingCase { "notEncodable", std::nullopt,
            QStringLiteral(
                "This behavior has no snapshot kept, and none can be taken: The snapshot could not be "
                "encoded as PNG.") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrainingFlowTest, ARefineRequestWhileATrainingIsOpenOrOpeningIsIgnored)
{
    const Behavior chat = stored();
    const Behavior other = stored(QStringLiteral("Other"));

    // While the snapshot is taken.
    int opened = 0;
    capturer.onShot = [&] {
        if (opened++ == 0)
            controller->refineInstructions(other, false);
    };
    controller->refineInstructions(chat, false);
    EXPECT_EQ(capturer.shots, 1);
    ASSERT_TRUE(training());
    EXPECT_EQ(training()->mode(), Training::Mode::refine(chat.id));

    // While one is open.
    const std::shared_ptr<Training> first = training();
    controller->refineInstructions(other, false);
    EXPECT_EQ(training(), first);
    EXPECT_EQ(capturer.shots, 1);
    controller->endTraining();

    // While the alert that nothing can be trained on is up.
    capturer.onShot = nullptr;
    capturer.fails = CaptureFailure::windowHidden();
    onNotice = [&] { controller->refineInstructions(chat, false); };
    controller->refineInstructions(other, false);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(capturer.shots, 2);
    EXPECT_FALSE(training());
    // And once it is done, a request is heard again.
    onNotice = nullptr;
    capturer.fails.reset();
    controller->refineInstructions(other, false);
    EXPECT_TRUE(training());
}

TEST_F(TrainingFlowTest, PicturesOfADraftsUnsavedAreaAreNotKeptForTheBehavior)
{
    const Behavior chat = stored();
    BehaviorDraft draft;
    draft.id = chat.id;
    draft.name = chat.name;
    draft.area = screenArea(QRectF(300, 200, 120, 60));
    draft.instructions = chat.instructions;
    model().setBehaviorDraft(draft);

    controller->refineInstructions(chat, true);
    ASSERT_TRUE(training());
    EXPECT_EQ(training()->area(), draft.area);
    EXPECT_EQ(training()->shots().size(), 1);
    training()->takeSnapshot();
    EXPECT_EQ(training()->shots().size(), 2);
    EXPECT_FALSE(anySnapshotFolder());
    controller->trainingCancel();

    // A draft that still watches the behavior's own area keeps them as refining does.
    model().changeBehaviorDraft([&chat](BehaviorDraft& d) { d.area = chat.area; });
    controller->refineInstructions(chat, true);
    clock.advanceMs(1000);
    training()->takeSnapshot();
    EXPECT_EQ(keptPictures(chat.id), (QList<QByteArray> { pngOf(3), pngOf(3) }));
}

TEST_F(TrainingFlowTest, EndingARefinementStopsItsWork)
{
    const Behavior chat = stored();
    controller->refineInstructions(chat, false);
    const std::shared_ptr<Training> t = training();
    const CancelToken work = t->startWork();
    controller->endTraining();
    EXPECT_TRUE(work.isCancelled());
    EXPECT_FALSE(training());
}

} // namespace
} // namespace tovanel::flow
