/*
 * Drives a snapshot from being queued to being recorded, with scripted model answers, and checks
 * the state left behind by successes, failures, cancellations and waits. A test scripts its
 * answers first, then send() queues a picture and sends it; an answer without delay ends inside
 * that call, a delayed one inside clock.advanceMs(). The Watch shared with the engine carries the
 * state between steps: `request` while an ask is in flight, `waiting` for a queued snapshot,
 * `failures` and `nextTryMs` for the back-off. Parameterized suites run the same steps over tables
 * of cases.
 */
#include "engine/engine.h"

#include "base/detached.h"
#include "capture/capture.h"
#include "compute/picture.h"
#include "engine_fixture.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "reading_fakes.h"
#include "store/debug_log.h"
#include "store/store.h"
#include "store/symmetric_key.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace tovanel {
namespace {

template <typename T> Detached into(QCoro::Task<T> task, std::optional<T>& out)
{
    out = co_await std::move(task);
}

// The engine's own reading, with a fake model and fake identification; every snapshot is queued
// and sent by hand, and time passes only on the fake clock.
class ReadingTest : public ::testing::Test {
protected:
    ReadingTest()
    {
        // The fakes are wired in before there is a behavior, so the first sync() in add() already
        // meets them.
        readThrough(engine, capture, ask);
        capturer.picture = picture(0);
        project = model.addProject().id;
    }

    // Syncs the engine before returning the id, because the tests take the behavior's Watch
    // straight afterwards.
    QUuid add(const QString& name = QStringLiteral("Chat"), BehaviorKind kind = BehaviorKind::translation)
    {
        const QUuid id = model.addBehavior(watchingBehavior(name, kind), project)->id;
        engine.sync();
        return id;
    }
    // Returns a copy as of this call, so a check after a later change needs a new call. The id
    // must belong to a behavior in the model.
    Behavior behavior(const QUuid& id) const { return *model.behavior(id); }
    std::shared_ptr<Watch> watch(const QUuid& id) const { return engine.watch(id); }

    // Queues a picture as a look does and sends it when it is due.
    Signature send(const QUuid& id, int band = 1) { return sendPicture(engine, id, band); }
    // sendPicture() notes the signature in the gate before it sends, so false after a failed ask
    // means that the engine took it out again. The match is by looksLike, not by equality.
    bool gateSent(const QUuid& id, const Signature& signature) const
    {
        for (const Signature& sent : watch(id)->gate.sent) {
            if (sent.looksLike(signature))
                return true;
        }
        return false;
    }
    // Text of the first user turn of that ask, or an empty string if it has none. The ask must
    // exist, which is why tests assert the number of calls first.
    QString userText(qsizetype call) const
    {
        for (const ChatTurn& turn : ask.calls.at(call).turns) {
            if (turn.role == ChatTurn::Role::user)
                return turn.text;
        }
        return {};
    }
    // The first image found in the turns of that ask, as the encoded bytes, so that it can be
    // compared with Picture::png() of the expected picture.
    QByteArray sentPng(qsizetype call) const
    {
        for (const ChatTurn& turn : ask.calls.at(call).turns) {
            if (!turn.images.isEmpty())
                return turn.images.first();
        }
        return {};
    }

    // The order matters: the store, model, capture, engine and ask are each built from members
    // declared above them.
    FakeClock clock;
    QTemporaryDir folder;
    Store store { folder.path(), *SymmetricKey::random(), clock };
    AppModel model { &store };
    FakeWindows windows;
    FakeCapturer capturer;
    Capture capture { windows, capturer };
    // Compute is null because readThrough() gives the engine FakeAsk's function to ask with.
    Engine engine { &model, nullptr, clock };
    FakeAsk ask { clock };
    QUuid project;
};

// ---- Failures ---------------------------------------------------------------------------------------

struct FailureCase {
    // Becomes part of the test's name, so it must be unique in its table and hold no spaces or
    // dashes.
    const char* name;
    ChatFailure failure;
    QString problem;
    // Whether the watch must keep the behavior's fingerprint in heldFor. In the table that is so
    // for the statuses 401, 403, 404 and 405, but not for 429, 500 or a failure without a status.
    bool holds;
};

class ReadingFailureTest : public ReadingTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(ReadingFailureTest, AHardFailureIsToldBacksOffAndGivesTheSnapshotBack)
{
    const QUuid id = add();
    ask.answer(GetParam().failure);
    const Signature signature = send(id);

    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(engine.problems().value(id), GetParam().problem);
    const std::shared_ptr<Watch> held = watch(id);
    if (GetParam().holds)
        EXPECT_EQ(held->heldFor, engine.fingerprint(behavior(id)));
    else
        EXPECT_FALSE(held->heldFor);
    EXPECT_EQ(held->failures, 1);
    EXPECT_EQ(held->nextTryMs, clock.monotonicMs() + 5000);
    // The snapshot left `waiting` when it was sent. The failure puts the same one back and takes
    // its signature out of the gate, so it can be sent again after the back-off.
    ASSERT_TRUE(held->waiting);
    EXPECT_TRUE(held->waiting->signature.looksLike(signature));
    EXPECT_FALSE(gateSent(id, signature));
    EXPECT_FALSE(held->request);
    EXPECT_FALSE(engine.lastSent().contains(id));
    EXPECT_FALSE(engine.latestPictures().contains(id));
    EXPECT_TRUE(engine.notes().value(id).isEmpty());
}

// The text for failures whose own detail is not passed on, such as the "slow down" of a 429. A
// refusal that holds is told as its status and the server's words instead, or as the status alone
// if there are no words.
const QString unreachableText = QStringLiteral("The model can't be reached");

// In the last case, "let_go", the ask itself ends as `cancelled` while the watch's own token was
// never cancelled. That counts as a hard failure like the others, with a problem and a back-off.
INSTANTIATE_TEST_SUITE_P(Failures, ReadingFailureTest,
    ::testing::Values(FailureCase { "unreachable", ChatFailure::unreachable(QStringLiteral("refused")),
                          unreachableText, false },
        FailureCase { "key_refused", ChatFailure::refused(401, QStringLiteral("bad key")),
            QStringLiteral("HTTP 401: bad key"), true },
        FailureCase {
            "refused_silently", ChatFailure::refused(401, QString()), QStringLiteral("HTTP 401"), true },
        FailureCase { "forbidden", ChatFailure::refused(403, QStringLiteral("no")),
            QStringLiteral("HTTP 403: no"), true },
        FailureCase { "no_model", ChatFailure::refused(404, QStringLiteral("model not found")),
            QStringLiteral("HTTP 404: model not found"), true },
        FailureCase {
            "wrong_method", ChatFailure::refused(405, QString()), QStringLiteral("HTTP 405"), true },
        FailureCase {
            "too_many", ChatFailure::refused(429, QStringLiteral("slow down")), unreachableText, false },
        FailureCase {
            "server_error", ChatFailure::refused(500, QStringLiteral("oops")), unreachableText, false },
        FailureCase { "malformed", ChatFailure::malformed(QStringLiteral("The address cannot be read")),
            unreachableText, false },
        FailureCase {
            "timed_out", ChatFailure::timedOut(), QStringLiteral("The model did not answer in time"), false },
        FailureCase { "let_go", ChatFailure::cancelled(), unreachableText, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingTest, HardFailuresBackOffFiveTenTwentyFortyThenSixtySeconds)
{
    const QUuid id = add();
    const std::shared_ptr<Watch> held = watch(id);
    ask.answer(ChatFailure::unreachable(QStringLiteral("down")));
    send(id);
    EXPECT_EQ(held->nextTryMs - clock.monotonicMs(), 5000);
    for (const qint64 delayMs : { 10'000, 20'000, 40'000, 60'000, 60'000 }) {
        // The snapshot given back is sent again once the back-off has passed, not before.
        clock.advanceMs(held->nextTryMs - clock.monotonicMs() - 1);
        // With the first failure at 0 ms and nextTryMs at 5000, this try comes at 4999 and must
        // ask nothing; the one below comes at 5000 and must ask. The bound itself is already due.
        const qsizetype before = ask.calls.size();
        engine.sendIfDue(id, held);
        EXPECT_EQ(ask.calls.size(), before);
        clock.advanceMs(1);
        ask.answer(ChatFailure::unreachable(QStringLiteral("down")));
        engine.sendIfDue(id, held);
        EXPECT_EQ(ask.calls.size(), before + 1);
        EXPECT_EQ(held->nextTryMs - clock.monotonicMs(), delayMs);
    }
    // One failure before the loop and five in it; the count goes on rising after the delay has
    // reached its cap.
    EXPECT_EQ(held->failures, 6);

    clock.advanceMs(60'000);
    ask.answer(messages({ QStringLiteral("Bonjour") }));
    engine.sendIfDue(id, held);
    EXPECT_EQ(held->failures, 0);
    // One success undoes the whole back-off: the next snapshot has nothing to wait out, and a
    // later failure starts at five seconds again.
    EXPECT_EQ(held->nextTryMs, distantPastMs);
    EXPECT_FALSE(engine.problems().contains(id));
}

// The argument is the number of failures before this one. The delay is 5000 ms doubled for each of
// them and capped: 3 gives 5000 * 8 = 40,000, while 4 would give 80,000 and becomes 60,000. A
// negative count is taken as 0. The huge counts would overflow a plain doubling, so they show that
// the cap holds without it.
TEST(BackOff, StaysAtSixtySecondsHoweverLongTheServerStaysDown)
{
    EXPECT_EQ(Engine::backOffMs(-1), 5000);
    EXPECT_EQ(Engine::backOffMs(0), 5000);
    EXPECT_EQ(Engine::backOffMs(3), 40'000);
    for (const int failures : { 4, 5, 64, 1'000'000, std::numeric_limits<int>::max() })
        EXPECT_EQ(Engine::backOffMs(failures), 60'000) << failures;
}

TEST_F(ReadingTest, TheFailureCountStopsAtItsLargestValue)
{
    const QUuid id = add();
    const std::shared_ptr<Watch> held = watch(id);
    // One more failure would overflow the int, which is undefined for a signed type, so the count
    // has to stay where it is while the delay stays at its cap.
    held->failures = std::numeric_limits<int>::max();
    ask.answer(ChatFailure::unreachable(QStringLiteral("down")));
    send(id);
    EXPECT_EQ(held->failures, std::numeric_limits<int>::max());
    EXPECT_EQ(held->nextTryMs - clock.monotonicMs(), 60'000);
}

TEST_F(ReadingTest, AFailureWhileANewerSnapshotWaitsDropsTheFailedOne)
{
    const QUuid id = add();
    ask.answer(ChatFailure::unreachable(QStringLiteral("down")), 2000);
    const Signature failed = send(id, 1);
    const std::shared_ptr<Watch> held = watch(id);
    ASSERT_TRUE(held->request);
    const QImage newer = picture(5);
    // Queued without sendIfDue(), so band 5 waits while band 1 is still in flight. When the
    // failure comes in at 2000 ms, `waiting` is already taken, and the older snapshot must not
    // replace the newer one.
    engine.ready(*held, newer, *Signature::of(newer));
    clock.advanceMs(2000);

    ASSERT_TRUE(held->waiting);
    EXPECT_TRUE(held->waiting->signature.looksLike(*Signature::of(newer)));
    EXPECT_FALSE(held->waiting->signature.looksLike(failed));
    EXPECT_EQ(held->failures, 1);
}

// ---- Asking again ------------------------------------------------------------------------------------

struct ReAskCase {
    const char* name;
    // Their number is also the number of asks expected. An ask too many would get FakeAsk's "no
    // answer scripted" failure and show in the count.
    QList<Result<QString, ChatFailure>> answers;
    // `read` means that an answer was usable, `note` that both were unusable and the snapshot was
    // given up with a log note, and `backOff` that an ask failed hard, be it the first or the
    // second.
    enum { read, note, backOff } outcome;
};

class ReadingReAskTest : public ReadingTest, public ::testing::WithParamInterface<ReAskCase> { };

TEST_P(ReadingReAskTest, ADeclinedOrEmptyAnswerIsAskedOnceMore)
{
    const QUuid id = add();
    for (const auto& answer : GetParam().answers)
        ask.answer(answer);
    // Put there so that `read` and `note` have to clear a problem, not merely avoid setting one,
    // and `backOff` has to replace it.
    engine.setProblem(id, QStringLiteral("an earlier problem"));
    const Signature signature = send(id);
    const std::shared_ptr<Watch> held = watch(id);

    ASSERT_EQ(ask.calls.size(), GetParam().answers.size());
    // The same question both times.
    for (const FakeAsk::Call& call : ask.calls) {
        EXPECT_EQ(call.asker, QStringLiteral("Chat (reading)"));
        EXPECT_EQ(call.turns, ask.calls.first().turns);
        EXPECT_EQ(call.temperature, 0.2);
    }
    switch (GetParam().outcome) {
    case ReAskCase::read:
        EXPECT_FALSE(engine.problems().contains(id));
        EXPECT_TRUE(engine.latestPictures().contains(id));
        EXPECT_TRUE(engine.notes().value(id).isEmpty());
        EXPECT_EQ(held->failures, 0);
        break;
    case ReAskCase::note: {
        const QList<LogNote> notes = engine.notes().value(id);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes.first().text, QStringLiteral("A snapshot could not be translated."));
        EXPECT_FALSE(engine.problems().contains(id));
        // The model did answer, so the time of sending is noted although no text came of it. After
        // a hard failure lastSent stays unset.
        EXPECT_EQ(engine.lastSent().value(id), clock.wallNow());
        // Given up, not backed off: the picture stays sent and nothing waits.
        EXPECT_EQ(held->failures, 0);
        EXPECT_EQ(held->nextTryMs, distantPastMs);
        EXPECT_FALSE(held->waiting);
        EXPECT_TRUE(gateSent(id, signature));
        EXPECT_FALSE(engine.latestPictures().contains(id));
        break;
    }
    case ReAskCase::backOff:
        EXPECT_EQ(engine.problems().value(id), unreachableText);
        EXPECT_EQ(held->nextTryMs, clock.monotonicMs() + 5000);
        EXPECT_TRUE(engine.notes().value(id).isEmpty());
        break;
    }
}

const Result<QString, ChatFailure> goodAnswer = messages({ QStringLiteral("Bonjour") });
// As a result this is a success; only parsing shows that it is not the JSON a reading needs. The
// engine must then treat it like a refusal or an empty answer and ask once more.
const Result<QString, ChatFailure> notTheShape = QStringLiteral("I see a chat window.");

// "empty_then_unreachable" shows that the second ask is judged by its own outcome: a hard failure
// there backs off, although the first answer alone would have led towards a note.
INSTANTIATE_TEST_SUITE_P(Answers, ReadingReAskTest,
    ::testing::Values(ReAskCase { "read_at_once", { goodAnswer }, ReAskCase::read },
        ReAskCase { "declined_then_read", { ChatFailure::refusal(QStringLiteral("no")), goodAnswer },
            ReAskCase::read },
        ReAskCase { "empty_then_read", { ChatFailure::empty(QStringLiteral("nothing")), goodAnswer },
            ReAskCase::read },
        ReAskCase { "wrong_shape_then_read", { notTheShape, goodAnswer }, ReAskCase::read },
        ReAskCase { "empty_twice",
            { ChatFailure::empty(QStringLiteral("nothing")), ChatFailure::empty(QStringLiteral("nothing")) },
            ReAskCase::note },
        ReAskCase { "declined_twice",
            { ChatFailure::refusal(QStringLiteral("no")), ChatFailure::refusal(QStringLiteral("no")) },
            ReAskCase::note },
        ReAskCase { "wrong_shape_twice", { notTheShape, notTheShape }, ReAskCase::note },
        ReAskCase { "empty_then_unreachable",
            { ChatFailure::empty(QStringLiteral("nothing")),
                ChatFailure::unreachable(QStringLiteral("down")) },
            ReAskCase::backOff },
        ReAskCase { "unreachable_is_not_asked_again", { ChatFailure::unreachable(QStringLiteral("down")) },
            ReAskCase::backOff }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Success -------------------------------------------------------------------------------------

TEST_F(ReadingTest, ASuccessIsRecordedInItsOrder)
{
    const QUuid id = add();
    model.updateBehavior(id, [](Behavior& changed) { changed.compiled = recording(QStringLiteral("busy")); });
    // Gives the success a problem to clear, and that clearing is what sends problemsChanged as the
    // first mark in the order.
    engine.setProblem(id, QStringLiteral("an earlier problem"));
    QStringList order;
    // Connected only after the setup above, so the signals of the setup itself stay out of the
    // list.
    QObject::connect(&engine, &Engine::problemsChanged, [&] { order.append(QStringLiteral("answered")); });
    QObject::connect(&model, &AppModel::projectsChanged, [&] { order.append(QStringLiteral("merged")); });
    QObject::connect(&engine, &Engine::flagValuesChanged, [&] { order.append(QStringLiteral("published")); });
    // Both start at the value the checks below reject, so the test also fails if the callback
    // never runs.
    bool keptBeforeSent = false;
    bool latestBeforeSent = true;
    engine.setOnSent([&](const QUuid& behavior, const QByteArray& png) {
        EXPECT_EQ(behavior, id);
        EXPECT_EQ(png, Picture::png(picture(1)));
        order.append(QStringLiteral("sent"));
        // Read inside the callback because the moment counts: the snapshot file must already be in
        // the store, while latestPictures() gets its entry only after the callback, as the end of
        // the test shows.
        keptBeforeSent = store.keptSnapshotFiles(id).size() == 1;
        latestBeforeSent = engine.latestPictures().contains(id);
    });
    // The object form is used here because it can carry flags beside the messages. The plain array
    // that the other tests answer with is accepted too, but holds messages only.
    const QString answer = QStringLiteral("{\"messages\": ")
        + messages({ QStringLiteral("Bonjour"), QStringLiteral("Merci") })
        + QStringLiteral(", \"flags\": {\"busy\": true}}");
    ask.answer(answer, 1500);
    const Signature signature = send(id);
    const std::shared_ptr<Watch> held = watch(id);
    // Saved before the clock moves, since the two times must stay apart. The reading, the flag and
    // the latest picture carry the time the picture was taken, while lastSent carries the time of
    // the answer, 1500 ms later.
    const qint64 takenMs = held->sentTakenMs;
    const QDateTime taken = clock.wallNow();
    clock.advanceMs(1500);

    EXPECT_EQ(order,
        QStringList({ QStringLiteral("answered"), QStringLiteral("merged"), QStringLiteral("published"),
            QStringLiteral("sent") }));
    EXPECT_TRUE(keptBeforeSent);
    EXPECT_FALSE(latestBeforeSent);
    EXPECT_EQ(engine.lastSent().value(id), clock.wallNow());
    EXPECT_TRUE(held->readSignature && held->readSignature->looksLike(signature));
    EXPECT_EQ(held->readAtMs, takenMs);
    EXPECT_EQ(behavior(id).record.lines.size(), 2);
    EXPECT_EQ(engine.flagValues().value(id),
        (QHash<QString, FlagReading> {
            { QStringLiteral("busy"), FlagReading { FlagValue::yes(), taken } } }));
    ASSERT_TRUE(engine.latestPictures().contains(id));
    EXPECT_EQ(engine.latestPictures().value(id).png, Picture::png(picture(1)));
    EXPECT_EQ(engine.latestPictures().value(id).time, taken);
    EXPECT_FALSE(held->request);
}

TEST_F(ReadingTest, TheQuestionCarriesTheNewestFortyLinesAndTheReadingsLimits)
{
    const QUuid id = add();
    model.updateBehavior(id, [](Behavior& changed) {
        changed.maxSeconds = 10;
        for (int i = 1; i <= 41; ++i) {
            Line line;
            line.id = QUuid::createUuid();
            line.name = QStringLiteral("Ann");
            line.language = QStringLiteral("French");
            // Padded to two digits so that a search for one line cannot hit another: an unpadded
            // "m1" would also be found in "m10". Of the 41 lines the newest forty are m02 to m41,
            // so m01 alone must be missing from the question.
            line.original = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            line.translation = line.original;
            changed.record.lines.append(line);
        }
    });
    ask.answer(goodAnswer);
    send(id);

    ASSERT_EQ(ask.calls.size(), 1);
    const FakeAsk::Call& call = ask.calls.first();
    EXPECT_EQ(call.asker, QStringLiteral("Chat (reading)"));
    EXPECT_EQ(call.ref, *model.settings().behaviorsDefault);
    EXPECT_EQ(call.thinking, model.settings().thinking(model.settings().behaviorsDefault, false));
    EXPECT_DOUBLE_EQ(call.timeoutSeconds, engine.timeLimit(behavior(id)));
    EXPECT_EQ(call.temperature, 0.2);
    EXPECT_FALSE(call.turn.isUser());
    EXPECT_EQ(sentPng(0), Picture::png(picture(1)));
    const QString text = userText(0);
    EXPECT_TRUE(text.contains(QStringLiteral("m41")));
    EXPECT_TRUE(text.contains(QStringLiteral("m02")));
    EXPECT_FALSE(text.contains(QStringLiteral("m01")));
}

TEST_F(ReadingTest, AnIdentificationSnapshotGoesToItsPass)
{
    const QUuid id = add(QStringLiteral("Buttons"), BehaviorKind::identification);
    // An empty list is a usable answer, not an empty one: it is asked for once, and sights() still
    // gets an entry for the behavior.
    ask.answer(QStringLiteral("[]"));
    send(id);
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls.first().asker, QStringLiteral("Buttons (identifying)"));
    EXPECT_EQ(userText(0), QStringLiteral("Find the objects in this picture."));
    EXPECT_TRUE(engine.sights().contains(id));
    EXPECT_FALSE(watch(id)->request);
}

// ---- What no longer counts -----------------------------------------------------------------------

struct DroppedCase {
    const char* name;
    // Runs 1000 ms into an ask that takes 3000 ms. It changes the model only and leaves the token
    // of the request alone.
    std::function<void(AppModel&, const QUuid&)> meanwhile;
    bool succeeds;
};

class ReadingDroppedTest : public ReadingTest, public ::testing::WithParamInterface<DroppedCase> { };

TEST_P(ReadingDroppedTest, AnAnswerForWhatTheBehaviorNoLongerWatchesIsDropped)
{
    const QUuid id = add();
    ask.answer(
        GetParam().succeeds ? goodAnswer : Result<QString, ChatFailure>(ChatFailure::timedOut()), 3000);
    send(id);
    const std::shared_ptr<Watch> held = watch(id);
    clock.advanceMs(1000);
    GetParam().meanwhile(model, id);
    // Brings the clock to 3000 ms, when the answer ends. A dropped success must leave no lines and
    // no picture, a dropped failure no problem and no back-off, so one set of checks serves both.
    clock.advanceMs(2000);

    EXPECT_EQ(ask.calls.size(), 1);
    EXPECT_FALSE(engine.problems().contains(id));
    EXPECT_FALSE(engine.lastSent().contains(id));
    EXPECT_FALSE(engine.latestPictures().contains(id));
    EXPECT_TRUE(behavior(id).record.lines.isEmpty());
    EXPECT_TRUE(engine.flagValues().isEmpty());
    EXPECT_EQ(held->failures, 0);
    EXPECT_EQ(held->nextTryMs, distantPastMs);
    EXPECT_FALSE(held->readSignature);
    EXPECT_FALSE(held->request);
}

const auto moveArea = [](AppModel& model, const QUuid& id) {
    model.updateBehavior(id, [](Behavior& changed) { changed.area.rect = QRectF(10, 0, 200, 100); });
};
const auto stopWatching = [](AppModel& model, const QUuid& id) {
    model.updateBehavior(id, [](Behavior& changed) { changed.watching = false; });
};

INSTANTIATE_TEST_SUITE_P(Meanwhile, ReadingDroppedTest,
    ::testing::Values(DroppedCase { "area_moved_read", moveArea, true },
        DroppedCase { "area_moved_failed", moveArea, false },
        DroppedCase { "stopped_watching_read", stopWatching, true },
        DroppedCase { "stopped_watching_failed", stopWatching, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingTest, ACancelledReadingRecordsNothing)
{
    const QUuid id = add();
    ask.answer(goodAnswer, 3000);
    send(id);
    const std::shared_ptr<Watch> held = watch(id);
    // As the look loop does when the area moves.
    held->request->cancel();
    // Time still runs to the moment the answer was due, so a reading that outlived its cancelling
    // would show in the checks below.
    clock.advanceMs(3000);
    EXPECT_FALSE(held->request);
    EXPECT_FALSE(engine.lastSent().contains(id));
    EXPECT_FALSE(engine.problems().contains(id));
    EXPECT_FALSE(engine.latestPictures().contains(id));
    // Cancelling through the watch's own token is no failure: nothing is counted, and the snapshot
    // is not put back, unlike in the "let_go" case above.
    EXPECT_EQ(held->failures, 0);
    EXPECT_FALSE(held->waiting);
}

// ---- Nothing to ask with -----------------------------------------------------------------------------

TEST_F(ReadingTest, WithoutAModelTheSnapshotWaitsAndTheBehaviorSaysWhy)
{
    model.changeSettings([](Settings& settings) { settings.behaviorsDefault.reset(); });
    const QUuid id = add();
    const Signature signature = send(id);
    const std::shared_ptr<Watch> held = watch(id);

    EXPECT_TRUE(ask.calls.isEmpty());
    EXPECT_EQ(engine.problems().value(id), QStringLiteral("No model for behaviors is chosen"));
    ASSERT_TRUE(held->waiting);
    EXPECT_TRUE(held->waiting->signature.looksLike(signature));
    // Without a model the snapshot gets the same treatment as after a failed ask: it waits again
    // and is no longer noted as sent, although no ask was made.
    EXPECT_FALSE(gateSent(id, signature));
    EXPECT_FALSE(held->request);

    // Once a model is chosen, the next try reads the same snapshot.
    model.changeSettings([](Settings& settings) { settings.behaviorsDefault = Settings().behaviorsDefault; });
    ask.answer(goodAnswer);
    // The clock has not moved since the first try, so this works only if the missing model left no
    // back-off behind.
    engine.sendIfDue(id, held);
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(sentPng(0), Picture::png(picture(1)));
    EXPECT_FALSE(engine.problems().contains(id));
}

TEST_F(ReadingTest, APictureThatCannotBeEncodedWaitsAndTheBehaviorSaysWhy)
{
    const QUuid id = add();
    const std::shared_ptr<Watch> held = watch(id);
    const Signature signature = *Signature::of(picture(1));
    // The steps of sendPicture() by hand, because the signature has to come from a real picture
    // while the image queued with it is a null QImage, which cannot be encoded as PNG.
    held->gate.noteSent(signature);
    engine.ready(*held, QImage(), signature);
    engine.sendIfDue(id, held);

    EXPECT_TRUE(ask.calls.isEmpty());
    EXPECT_EQ(
        engine.problems().value(id), QStringLiteral("The snapshot could not be made into a picture to send"));
    ASSERT_TRUE(held->waiting);
    EXPECT_TRUE(held->waiting->signature.looksLike(signature));
    EXPECT_FALSE(gateSent(id, signature));
}

// ---- Waiting for publishers and the second capture --------------------------------------------------

class ReadingAfterAWaitTest : public ReadingTest {
protected:
    ReadingAfterAWaitTest()
    {
        // The reader's compiled instructions read the flag "open" of "Door", and the door's
        // publish it. This link makes a send of the reader wait for the door, so the names have to
        // match on both sides.
        reader = add(QStringLiteral("Chat"));
        door = add(QStringLiteral("Door"));
        model.updateBehavior(reader, [](Behavior& changed) {
            changed.compiled = readingOf(QStringLiteral("Door"), QStringLiteral("open"));
        });
        model.updateBehavior(
            door, [](Behavior& changed) { changed.compiled = recording(QStringLiteral("open")); });
    }

    // Sends the reader's snapshot while the door is busy with a reading that comes in 150 ms later;
    // the wait sees it at its next check, 0.2 s after it began.
    void sendWhileTheDoorReads()
    {
        const std::shared_ptr<Watch> publisher = watch(door);
        // A live token is enough to make the door look busy. No ask is made for it, so ask.calls
        // holds the reader's asks alone.
        publisher->request = CancelToken();
        ask.answer(goodAnswer);
        send(reader, 1);
        clock.advanceMs(150);
        EXPECT_TRUE(ask.calls.isEmpty());
        publisher->request.reset();
        // The wait began at 0 ms, so a reading at 150 is newer than its start. Both fields are set
        // before the clock reaches 200, when the wait checks again and lets the reader go on.
        publisher->readAtMs = clock.monotonicMs();
        clock.advanceMs(50);
    }

    QUuid reader;
    QUuid door;
};

TEST_F(ReadingAfterAWaitTest, ADifferentSecondPictureIsReadInstead)
{
    const std::shared_ptr<Watch> held = watch(reader);
    capturer.picture = picture(7);
    QTemporaryDir data;
    // The log is one instance for the whole process. It is switched off again before the first
    // assertion, so a failing one cannot leave it on for later tests.
    DebugLog::instance().set(true, data.path());
    sendWhileTheDoorReads();
    DebugLog::instance().set(false, data.path());

    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(capturer.shots, 1);
    EXPECT_EQ(sentPng(0), Picture::png(picture(7)));
    const Signature second = *Signature::of(picture(7));
    EXPECT_TRUE(held->sentSignature->looksLike(second));
    // The swap replaces everything kept about the sent picture, not just its bytes: the time
    // becomes 200 ms instead of 0, and the share is worked out again from the second signature.
    EXPECT_EQ(held->sentTakenMs, clock.monotonicMs());
    EXPECT_DOUBLE_EQ(held->share, second.share(held->shareBase));
    EXPECT_TRUE(gateSent(reader, second));
    EXPECT_TRUE(held->readSignature->looksLike(second));
    EXPECT_EQ(engineTrace(data.path(), { QStringLiteral("Chat:") }),
        QStringList({ QStringLiteral("Chat: take waited 0.2 s for Door") }));
}

struct SecondCaptureCase {
    const char* name;
    // Called before the reader's picture is sent, so it only sets up the shot that the engine
    // takes once the wait is over.
    std::function<void(FakeCapturer&, FakeClock&)> prepare;
};

class ReadingFirstPictureTest : public ReadingAfterAWaitTest,
                                public ::testing::WithParamInterface<SecondCaptureCase> { };

TEST_P(ReadingFirstPictureTest, TheFirstPictureIsReadWhenTheSecondIsNoBetter)
{
    const std::shared_ptr<Watch> held = watch(reader);
    GetParam().prepare(capturer, clock);
    sendWhileTheDoorReads();

    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(capturer.shots, 1);
    EXPECT_EQ(sentPng(0), Picture::png(picture(1)));
    EXPECT_TRUE(held->sentSignature->looksLike(*Signature::of(picture(1))));
    // Still when it was queued, at the start.
    EXPECT_EQ(held->sentTakenMs, 0);
    EXPECT_TRUE(held->readSignature->looksLike(*Signature::of(picture(1))));
    // A second capture that fails is not told as a problem, since the first picture could still be
    // read.
    EXPECT_FALSE(engine.problems().contains(reader));
}

INSTANTIATE_TEST_SUITE_P(SecondCaptures, ReadingFirstPictureTest,
    ::testing::Values(SecondCaptureCase { "alike",
                          [](FakeCapturer& capturer, FakeClock&) { capturer.picture = picture(1); } },
        SecondCaptureCase { "failed",
            [](FakeCapturer& capturer, FakeClock&) {
                capturer.fails = CaptureFailure::failed(QStringLiteral("gone"));
            } },
        SecondCaptureCase { "over_a_second",
            [](FakeCapturer& capturer, FakeClock& clock) {
                capturer.picture = picture(7);
                // The clock moves during the shot, so the capture itself takes 1.5 s. Band 7 does
                // differ from band 1 and would replace it, as in the test above, so only the delay
                // can rule it out.
                capturer.onShot = [&clock] { clock.advanceMs(1500); };
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingAfterAWaitTest, AnAlreadyCurrentPublisherIsNotWaitedForAndNothingIsTakenAgain)
{
    // The door's last look found its picture unchanged since its last reading.
    const std::shared_ptr<Watch> publisher = watch(door);
    // currentAtMs alone makes the door current, with no new reading. The reader then asks at once
    // and takes no second shot, although the capturer holds a picture that differs.
    publisher->currentAtMs = clock.monotonicMs();
    capturer.picture = picture(7);
    ask.answer(goodAnswer);
    send(reader, 1);

    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(capturer.shots, 0);
    EXPECT_EQ(sentPng(0), Picture::png(picture(1)));
}

TEST_F(ReadingAfterAWaitTest, ALatePublisherIsMarkedInThePrompt)
{
    ask.answer(goodAnswer);
    const std::shared_ptr<Watch> publisher = watch(door);
    publisher->request = CancelToken();
    send(reader, 1);
    // The reader waits at most as long as the door's own time limit, given in seconds and turned
    // into milliseconds here; the extra 50 ms carry the clock past it. The door's request never
    // ends, so only the limit can end the wait.
    clock.advanceMs(qint64(engine.timeLimit(behavior(door)) * 1000) + 50);

    ASSERT_EQ(ask.calls.size(), 1);
    // A wait that runs out is not followed by a second shot, unlike one that ends with a new
    // reading from the door.
    EXPECT_EQ(capturer.shots, 0);
    EXPECT_TRUE(userText(0).contains(QStringLiteral("\n- {{Door}}.{{open}}: unknown — not read yet (not "
                                                    "current: Door's newest reading did not come in time)")));
}

} // namespace
} // namespace tovanel
