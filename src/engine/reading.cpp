/*
 * Sends a snapshot of a behavior's area to a model and merges the lines it answers with into the
 * behavior's record. take() first waits for the behaviors whose flags this one reads, and may swap
 * in a fresher picture; read() then goes through prepare(), askTwice() and ask(), and either
 * stores the answer, gives the picture up, or backs off and keeps it for another try. The shared
 * Watch carries the gate, the failure count and the waiting snapshot between these steps. Code
 * that goes on after a wait first checks `self` and the token, because the engine may have ended
 * meanwhile.
 */
#include "base/id_hash.h"
#include "engine/engine.h"

#include "base/clock.h"
#include "capture/capture.h"
#include "compute/compute.h"
#include "compute/picture.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "store/store.h"
#include "text/l10n.h"
#include "translation/lines.h"
#include "translation/reader.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace tovanel {

namespace {

// The second capture after a wait for publishers may take this long; after it, the first picture
// is read.
constexpr qint64 secondCaptureMs = 1000;
// Both attempts in askTwice() use this same value.
constexpr double readingTemperature = 0.2;

} // namespace

// Only a refusal that holds() accepts shows the server's detail; one with status 500, say, gets
// the same general text as an unreachable server.
QString Engine::problemText(const ChatFailure& failure)
{
    switch (failure.kind()) {
    case ChatFailure::Kind::refused:
        // The server's own words, untranslated, only where they tell the user what to change.
        if (holds(failure))
            return failure.detail();
        return L10n::text(QStringLiteral("The model can't be reached"));
    case ChatFailure::Kind::timedOut:
        return L10n::text(QStringLiteral("The model did not answer in time"));
    case ChatFailure::Kind::unreachable:
    case ChatFailure::Kind::malformed:
    case ChatFailure::Kind::cancelled:
    case ChatFailure::Kind::refusal:
    case ChatFailure::Kind::empty:
        break;
    }
    return L10n::text(QStringLiteral("The model can't be reached"));
}

// True for failures where the model gave no usable answer. It decides two things: whether
// askTwice() makes its second attempt, and whether read() then drops the picture instead of
// backing off.
bool Engine::asksAgain(const ChatFailure& failure)
{
    return failure.kind() == ChatFailure::Kind::refusal || failure.kind() == ChatFailure::Kind::empty;
}

// True for refusals by HTTP status that backOff() ties to the behavior's fingerprint, and whose
// own words problemText() shows. The kind is tested first, so the status counts only for a
// refusal.
bool Engine::holds(const ChatFailure& failure)
{
    if (failure.kind() != ChatFailure::Kind::refused)
        return false;
    const int status = failure.status();
    return status == 401 || status == 403 || status == 404 || status == 405;
}

// Doubles from 5 s for each earlier failure: 0 gives 5 s, 1 gives 10 s, 3 gives 40 s, and 4
// reaches 80 s, which is cut to 60 s. The loop stops once the limit is reached, so a huge count
// cannot overflow the delay.
qint64 Engine::backOffMs(int failures)
{
    constexpr qint64 firstMs = 5000;
    constexpr qint64 longestMs = 60'000;
    qint64 delay = firstMs;
    for (int i = 0; i < failures && delay < longestMs; ++i)
        delay *= 2;
    return std::min(delay, longestMs);
}

QCoro::Task<void> Engine::take(QUuid id, std::shared_ptr<Watch> watch, Waiting snapshot, CancelToken cancel)
{
    QPointer<Engine> self(this);
    const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!behavior)
        co_return;

    // Stays empty when there is nobody to wait for; otherwise it is handed on to read(), which
    // passes it to flagLines() for the prompt.
    IdSet late;
    const QList<Behavior> waitFor = publishers(*behavior, nullptr);
    if (!waitFor.isEmpty()) {
        const Currency currency = co_await makeCurrent(waitFor, id, {}, cancel);
        if (!self || cancel.isCancelled())
            co_return;
        late = currency.late;
        if (!currency.waitedFor.isEmpty()) {
            QStringList names;
            for (const QUuid& publisher : currency.waitedFor)
                names.append(name(publisher));
            trace(behavior->name + QStringLiteral(": take waited ")
                + QString::number(currency.seconds, 'f', 1) + QStringLiteral(" s for ")
                + names.join(QStringLiteral(", ")));

            // The publishers' new readings may have changed what this area shows. The capture
            // answers without waiting; one that held the thread past the limit is as late as one
            // that never came.
            const qint64 startMs = clock_.monotonicMs();
            // Empty means no capture was made at all; a capture that failed is a value holding a
            // failure. Both leave the first picture in place.
            std::optional<Result<Capture::Snapshot, CaptureFailure>> again;
            if (capture_)
                again.emplace(capture_->snapshot(behavior->area, otherWindow(*behavior)));
            if (!self || cancel.isCancelled())
                co_return;
            if (again && *again && clock_.monotonicMs() - startMs < secondCaptureMs) {
                std::optional<Signature> signature = Signature::of(again->value().image);
                if (signature && !signature->looksLike(snapshot.signature)) {
                    // The watch must describe the picture that is really sent: read() takes its
                    // time from sentTakenMs. The signature is copied to the watch and the gate
                    // before it is moved into the snapshot, while sinceMs stays that of the first
                    // picture.
                    watch->sentTakenMs = clock_.monotonicMs();
                    watch->sentSignature = signature;
                    watch->share = signature->share(watch->shareBase);
                    watch->gate.noteSent(*signature);
                    snapshot.image = std::move(*again).value().image;
                    snapshot.signature = std::move(*signature);
                }
            }
        }
    }
    co_await read(id, watch, std::move(snapshot.image), std::move(snapshot.signature), snapshot.sinceMs,
        std::move(late), cancel);
}

QCoro::Task<void> Engine::read(QUuid id, std::shared_ptr<Watch> watch, QImage image, Signature signature,
    qint64 sinceMs, IdSet late, CancelToken cancel)
{
    QPointer<Engine> self(this);
    std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!behavior)
        co_return;
    if (behavior->kind == BehaviorKind::identification) {
        co_await identify(
            id, watch, std::move(image), std::move(signature), sinceMs, std::move(late), cancel);
        co_return;
    }

    const std::optional<Asking> asking = prepare(id, watch, *behavior, image, signature, sinceMs);
    if (!asking)
        co_return;
    const QByteArray& png = asking->png;
    const QString mainLanguage = model_->settings().mainLanguage;
    // Copied before the ask, since the watch is shared and may hold another time by the end of it.
    const qint64 takenMs = watch->sentTakenMs;
    const QList<Line>& lines = behavior->record.lines;
    // With fewer lines than the limit the start is clamped to 0 and all are sent. `lines` refers
    // into `behavior`, which is assigned anew after the ask, so it must not be used past that
    // point.
    const QList<Line> recent = lines.mid(std::max<qsizetype>(0, lines.size() - Reader::recentLines));
    const QList<FlagSpec> publishes = behavior->compiled ? behavior->compiled->publishes : QList<FlagSpec>();
    const QList<ChatTurn> turns = Reader::turns(
        behavior->instructions, recent, mainLanguage, png, flagLines(*behavior, late), publishes);
    const QString asker
        = behavior->name + QStringLiteral(" (") + L10n::text(QStringLiteral("reading")) + u')';
    const Area area = behavior->area;

    std::optional<ReaderAnswer> answer;
    const std::optional<ChatFailure> failure = co_await askTwice(
        asker, *asking, turns,
        [&answer](const QString& text) {
            // Kept outside the callback so that the parsed answer outlives askTwice(). From here
            // on, no failure means that `answer` holds a value, which the dereference of `failure`
            // below relies on.
            answer = Reader::parseWithFlags(text);
            return answer.has_value();
        },
        cancel);
    if (!self || cancel.isCancelled())
        co_return;

    // What the behavior watches now may not be what was read.
    behavior = model_->behavior(id);
    if (!behavior || !behavior->watching || !behavior->area.measuresSame(area))
        co_return;

    if (answer) {
        answered(id, *watch);
        read(*watch, signature, takenMs);
        const QString main = mainLanguage;
        const QDateTime now = clock_.wallNow();
        const QList<ReadLine> messages = answer->lines;
        Lines::KeptForms& forms = watch->keptForms;
        model_->updateBehavior(id, [&messages, &main, &now, &forms](Behavior& changed) {
            Lines::merge(messages, changed.record, main, now, &forms);
        });
        if (!self)
            co_return;
        // Worked out from the monotonic time of the capture, so the flags and the kept picture are
        // dated by when the picture was taken, not by when the model answered.
        const QDateTime taken = wallAt(takenMs);
        publish(id, publishes, answer->flags, taken);
        if (!self)
            co_return;
        keep(id, png, taken);
        co_return;
    }

    if (asksAgain(*failure)) {
        // Given up on this picture; the gate keeps it as sent, so the same picture is not asked
        // about again.
        setProblem(id, std::nullopt);
        const QDateTime now = clock_.wallNow();
        lastSent_.change([&](auto& sent) { sent.insert(id, now); });
        addNote(L10n::text(QStringLiteral("A snapshot could not be translated.")), id);
        co_return;
    }

    backOff(id, *watch, *behavior, *failure, std::move(image), signature, sinceMs);
}

// Gathers what an ask needs, or returns nothing after giving the snapshot back and setting the
// problem, so the caller has only to stop.
std::optional<Engine::Asking> Engine::prepare(const QUuid& id, const std::shared_ptr<Watch>& watch,
    const Behavior& behavior, const QImage& image, const Signature& signature, qint64 sinceMs)
{
    const Settings settings = model_->settings();
    // A snapshot that cannot be asked about is not lost: it waits, and the user is told why.
    if (!settings.behaviorsDefault) {
        giveBack(*watch, image, signature, sinceMs);
        setProblem(id, L10n::text(QStringLiteral("No model for behaviors is chosen")));
        return std::nullopt;
    }
    std::optional<QByteArray> png = Picture::png(image);
    if (!png) {
        giveBack(*watch, image, signature, sinceMs);
        setProblem(id, L10n::text(QStringLiteral("The snapshot could not be made into a picture to send")));
        return std::nullopt;
    }
    const ModelRef ref = *settings.behaviorsDefault;
    return Asking { ref, settings.thinking(ref, false), timeLimit(behavior),
        readingTurn(watch, sinceMs, behavior), std::move(*png) };
}

// Returns nothing on success, else the last failure. An answer that `read` rejects is turned into
// an `empty` failure and so earns the second attempt, while a timeout on the first attempt is
// returned at once.
QCoro::Task<std::optional<ChatFailure>> Engine::askTwice(QString asker, Asking asking, QList<ChatTurn> turns,
    std::function<bool(const QString&)> read, CancelToken cancel)
{
    QPointer<Engine> self(this);
    std::optional<ChatFailure> failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Result<QString, ChatFailure> asked = co_await ask(asker, asking.ref, asking.thinking, turns,
            asking.limitSeconds, asking.turn, readingTemperature, cancel);
        if (!self || cancel.isCancelled())
            co_return ChatFailure::cancelled();
        // `read` is the callback parameter here, not the member function of that name.
        if (asked && read(asked.value()))
            co_return std::nullopt;
        failure = asked ? ChatFailure::empty(L10n::text(QStringLiteral("not in the shape asked")))
                        : asked.failure();
        if (!asksAgain(*failure))
            break;
    }
    co_return failure;
}

void Engine::keep(const QUuid& id, const QByteArray& png, const QDateTime& taken)
{
    QPointer<Engine> self(this);
    if (Store* store = model_->store())
        store->keepSnapshot(png, id, clock_.wallNow());
    if (onSent_)
        onSent_(id, png);
    // What was called may have ended the engine.
    if (self)
        latestPictures_.insert(id, LatestPicture { png, taken });
}

// Makes the gate forget the signature, so the picture no longer counts as sent. A snapshot already
// waiting is left as it is, and this one is then dropped.
void Engine::giveBack(Watch& watch, QImage image, const Signature& signature, qint64 sinceMs)
{
    watch.gate.forget(signature);
    if (!watch.waiting)
        watch.waiting = Waiting { std::move(image), signature, sinceMs };
}

void Engine::backOff(const QUuid& id, Watch& watch, const Behavior& behavior, const ChatFailure& failure,
    QImage image, const Signature& signature, qint64 sinceMs)
{
    setProblem(id, problemText(failure));
    if (holds(failure))
        watch.heldFor = fingerprint(behavior);
    // Taken before the count goes up, so the first failure waits 5 s and the second 10 s.
    const qint64 delayMs = backOffMs(watch.failures);
    // A server may stay down for as long as the program runs; the count stops rather than wraps.
    if (watch.failures < std::numeric_limits<int>::max())
        ++watch.failures;
    watch.nextTryMs = clock_.monotonicMs() + delayMs;
    giveBack(watch, std::move(image), signature, sinceMs);
}

QCoro::Task<Result<QString, ChatFailure>> Engine::ask(QString asker, ModelRef ref, Thinking thinking,
    QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
    CancelToken cancel)
{
    // A set `ask_` takes the place of `compute_` entirely; with neither, the ask fails as
    // unreachable and goes through the usual back-off.
    if (ask_)
        co_return co_await ask_(std::move(asker), std::move(ref), thinking, std::move(turns), timeoutSeconds,
            std::move(turn), temperature, std::move(cancel));
    if (!compute_)
        co_return ChatFailure::unreachable(QString());
    co_return co_await compute_->ask(std::move(asker), std::move(ref), thinking, std::move(turns),
        timeoutSeconds, std::move(turn), temperature, std::move(cancel));
}

// Shifts the present wall time by the distance between the two monotonic times: a moment at 7000
// ms, asked for at 10000 ms, gives three seconds ago. The distantPastMs marker becomes the epoch
// instead of entering that sum.
QDateTime Engine::wallAt(qint64 monotonicMs) const
{
    if (monotonicMs == distantPastMs)
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return clock_.wallNow().addMSecs(monotonicMs - clock_.monotonicMs());
}

} // namespace tovanel
