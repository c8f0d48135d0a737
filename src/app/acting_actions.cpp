// The application controller's side of acting: the Act switch, stopping and resuming all acting,
// commands told in conversation and the loops that repeat them.
#include "app/app_controller.h"
#include "base/id_hash.h"

#include "acting/commands.h"
#include "acting/hands.h"
#include "base/clock.h"
#include "base/sleep.h"
#include "capture/capture.h"
#include "compute/compute.h"
#include "compute/picture.h"
#include "engine/engine.h"
#include "engine/watch.h"
#include "exploring/exploration.h"
#include "identification/identifier.h"
#include "identification/stop_key.h"
#include "model/app_model.h"
#include "platform/input.h"
#include "rules/sentences.h"
#include "text/l10n.h"
#include "training/training.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

using Report = std::function<void(const QString&, bool)>;

Said said(const L10n::Key& key, const L10n::Values& values = {})
{
    return Said::make([key, values] { return L10n::text(key, values); });
}

Said notDone(const Said& reason)
{
    return Said::make([reason] {
        return L10n::text(
            QStringLiteral("Not done: {reason}"), { { QStringLiteral("reason"), reason.description() } });
    });
}

// Only a result that says everything was done counts as a success; a part done is trouble.
bool success(const Said& result)
{
    return result.english.startsWith(QStringLiteral("Done: "));
}

// The steps an outcome says were acted, one after the other, in the language being made.
QString whatHappened(const QList<Said>& performed)
{
    QStringList texts;
    for (const Said& step : performed)
        texts.append(step.description());
    return texts.join(QStringLiteral(", "));
}

Said doneInPart(const QList<Said>& performed, const Said& stopped)
{
    return Said::make([performed, stopped] {
        return L10n::text(QStringLiteral("Done in part: {what_happened}, then {stopped}"),
            { { QStringLiteral("what_happened"), whatHappened(performed) },
                { QStringLiteral("stopped"), stopped.description() } });
    });
}

// What a command's job came to, as the conversation and the act log say it.
Said result(const Hands::Outcome& outcome)
{
    switch (outcome.kind) {
    case Hands::Outcome::Kind::done:
        if (!outcome.stopped)
            return Said::make([performed = outcome.performed] {
                return L10n::text(QStringLiteral("Done: {what_happened}"),
                    { { QStringLiteral("what_happened"), whatHappened(performed) + u'.' } });
            });
        // Stopped before its first step, nothing was done: saying "in part" would claim otherwise.
        if (outcome.performed.isEmpty())
            return notDone(*outcome.stopped);
        return doneInPart(outcome.performed, *outcome.stopped);
    case Hands::Outcome::Kind::notDone:
        return notDone(outcome.reason.value_or(Said()));
    case Hands::Outcome::Kind::waitForWindow:
        return notDone(outcome.reason ? *outcome.reason : said(QStringLiteral("its window is not in use.")));
    case Hands::Outcome::Kind::gone: {
        const Said gone = said(QStringLiteral("it is no longer where it was found"));
        if (outcome.performed.isEmpty())
            return notDone(gone);
        return doneInPart(outcome.performed, gone);
    }
    case Hands::Outcome::Kind::waitForHands:
        return notDone(said(QStringLiteral("your keyboard and mouse were not still.")));
    }
    return notDone(Said());
}

// How requests for commands are labelled in the traffic log.
QString asker(const Behavior& behavior)
{
    return behavior.name + QStringLiteral(" (") + L10n::text(QStringLiteral("command")) + u')';
}

// A request a person waits for: it goes before every behavior's reading.
QCoro::Task<Result<QString, ChatFailure>> askAsPerson(QPointer<Compute> compute, QString asker, ModelRef ref,
    Thinking thinking, QList<ChatTurn> turns, double timeoutSeconds, std::optional<double> temperature)
{
    if (!compute)
        co_return ChatFailure::unreachable(QString());
    Turn turn = Turn::user(compute->nextSequence());
    co_return co_await compute->ask(std::move(asker), std::move(ref), thinking, std::move(turns),
        timeoutSeconds, std::move(turn), temperature);
}

// The wait before the next run of a repeated command. A timer never waits less than its shortest,
// so that catching up after a long run always ends.
qint64 pickMs(const Every& every)
{
    return qint64(std::llround(std::max(every.pick(), Every::shortest) * 1000.0));
}

} // namespace

// ---- The Act switch --------------------------------------------------------------------------------

std::optional<QString> AppController::actingWithheld() const
{
    const Input* input = engine_->hands().desktop().input;
    if (!input)
        return L10n::text(QStringLiteral("Tovanel cannot act here: no X11 desktop session was found."));
    return input->withheld();
}

void AppController::askForAccessibility()
{
    // An X11 session needs no grant, so there is no settings pane to send the user to: the alert
    // only says why acting is not possible in this session.
    Notice notice;
    notice.message = L10n::text(QStringLiteral("Tovanel cannot act in this session"));
    notice.informative = actingWithheld().value_or(QString());
    notice.level = Notice::Level::warning;
    tell_(notice);
}

void AppController::setAct(const Behavior& behavior, bool on)
{
    const QUuid id = behavior.id;
    if (!on) {
        engine_->hands().stop(id);
        if (!model_->behavior(id))
            return;
        model_->updateBehavior(id, [](Behavior& b) { b.act = false; });
        engine_->log(
            [] { return L10n::text(QStringLiteral("Act switched off.")); }, ActEntry::Kind::plain, id);
        return;
    }
    const std::optional<Behavior> now = model_->behavior(id);
    if (!now || !now->watching)
        return;
    if (actingWithheld()) {
        askForAccessibility();
        return;
    }
    switchOn(id);
}

void AppController::switchOn(const QUuid& id)
{
    // The way to stop must be there before anything can act.
    stopKey().install();
    model_->updateBehavior(id, [](Behavior& b) { b.act = true; });
    engine_->log([] { return L10n::text(QStringLiteral("Act switched on - looking again now.")); },
        ActEntry::Kind::acting, id);
    QPointer<AppController> self(this);
    // What is on the screen now is acted on: the next look counts every object it finds as new.
    engine_->ensureRules(id, [self, id] {
        if (self)
            self->engine_->lookAgain(id, true);
    });
}

AppController::ActingItem AppController::actingMenuItem()
{
    QPointer<AppController> self(this);
    if (model_->canResumeActing())
        return { L10n::text(QStringLiteral("Resume acting")), true, [self] {
                    if (self)
                        self->resumeActing();
                } };
    return { L10n::text(QStringLiteral("Stop acting")), model_->actingCount() > 0, [self] {
                if (self)
                    self->stopActing();
            } };
}

std::optional<Notice> AppController::actingAgain()
{
    if (actingWithheld())
        return std::nullopt;
    QStringList names;
    for (const Behavior& behavior : model_->allBehaviors()) {
        if (behavior.kind != BehaviorKind::identification || !behavior.watching || !behavior.act)
            continue;
        names.append(behavior.name);
        engine_->log(
            [] { return L10n::text(QStringLiteral("Acting again since Tovanel started: Act was left on.")); },
            ActEntry::Kind::acting, behavior.id);
    }
    if (names.isEmpty())
        return std::nullopt;
    Notice notice;
    notice.message = L10n::text(QStringLiteral("Acting again since Tovanel started"));
    notice.informative = L10n::text(
        QStringLiteral(
            "Act was left on, so these behaviors click and type in other programs again:\n{behaviors}"),
        { { QStringLiteral("behaviors"), names.join(u'\n') } });
    notice.button = L10n::text(QStringLiteral("Stop acting"));
    notice.level = Notice::Level::warning;
    return notice;
}

void AppController::stopActing()
{
    QList<QUuid> acting;
    for (const Behavior& behavior : model_->allBehaviors()) {
        if (behavior.act)
            acting.append(behavior.id);
    }
    if (!acting.isEmpty()) {
        model_->setStoppedActing(IdSet(acting.cbegin(), acting.cend()));
        for (const QUuid& id : std::as_const(acting)) {
            model_->updateBehavior(id, [](Behavior& b) { b.act = false; });
            engine_->log([] { return L10n::text(QStringLiteral("Stopped: Act is off for every behavior.")); },
                ActEntry::Kind::trouble, id);
        }
    }
    const Said stopped = said(QStringLiteral("Stopped."));
    for (const QUuid& id : refineLoops_.keys())
        endLoop(id, stopped);
    // Switching exploring's Act off needs no permission, and the exploration remembers it.
    if (exploration_)
        exploration_->setAct(false);
    // Commands act without the Act switch: only the queue's own stop ends them.
    engine_->hands().stop(std::nullopt);
}

void AppController::resumeActing()
{
    QList<QUuid> again;
    for (const Behavior& behavior : model_->allBehaviors()) {
        if (model_->stoppedActing().contains(behavior.id) && behavior.watching)
            again.append(behavior.id);
    }
    if (again.isEmpty())
        return;
    if (actingWithheld()) {
        // The set stays, so the menu goes on offering to resume.
        askForAccessibility();
        return;
    }
    model_->setStoppedActing({});
    for (const QUuid& id : std::as_const(again))
        switchOn(id);
}

void AppController::instructionsSaved(const QUuid& id)
{
    const std::optional<Behavior> behavior = model_->behavior(id);
    if (!behavior || behavior->kind != BehaviorKind::identification)
        return;
    QPointer<AppController> self(this);
    engine_->ensureRules(id, [self, id] {
        if (!self)
            return;
        const std::optional<Behavior> now = self->model_->behavior(id);
        if (now && now->act)
            self->engine_->lookAgain(id, true);
    });
}

// ---- Commands --------------------------------------------------------------------------------------

void AppController::doCommand(const QString& text, const QUuid& id, Report report)
{
    const std::optional<Behavior> behavior = model_->behavior(id);
    if (!behavior)
        return;
    if (actingWithheld()) {
        askForAccessibility();
        report(L10n::text(QStringLiteral("Not done: Tovanel cannot act in this session.")), true);
        return;
    }
    stopKey().install();
    const std::optional<ModelRef> ref = engine_->refiningRef(*behavior);
    if (!ref) {
        report(L10n::text(QStringLiteral("Not done: no model for refining is chosen.")), true);
        return;
    }
    const Thinking thinking = engine_->refiningThinking(*behavior, *ref);
    // Started from the event loop, so that no report reaches the caller before this returns.
    QMetaObject::invokeMethod(
        this,
        [this, text, behavior = *behavior, ref = *ref, thinking, report = std::move(report)] {
            takeCommand(text, behavior, ref, thinking, report);
        },
        Qt::QueuedConnection);
}

Detached AppController::takeCommand(
    QString text, Behavior behavior, ModelRef ref, Thinking thinking, Report report)
{
    QPointer<AppController> self(this);
    const QUuid id = behavior.id;
    // The model learns only what the user's words name; compiled sentences say it most plainly.
    const QString instructions = behavior.compiled ? behavior.compiled->sentences : behavior.instructions;
    // Every argument of an awaited call is a named value: GCC 12 may destroy a temporary made
    // inside an awaited expression twice.
    QPointer<Compute> compute = compute_.get();
    QString label = asker(behavior);
    QList<ChatTurn> turns = Commands::turns(text, instructions);
    const double limitSeconds = Sentences::timeLimitSeconds(thinking);
    const std::optional<double> temperature = Sentences::temperature(thinking);
    const Result<QString, ChatFailure> answer
        = co_await askAsPerson(compute, label, ref, thinking, turns, limitSeconds, temperature);
    if (!self)
        co_return;
    if (!answer) {
        const ChatFailure failure = answer.failure();
        finishCommand(notDone(Said::make([failure] { return failure.detail(); })), id, report);
        co_return;
    }
    std::variant<Commands::Parsed, CompileFailure> read = Commands::parse(answer.value());
    if (const auto* refused = std::get_if<CompileFailure>(&read)) {
        finishCommand(notDone(refused->why), id, report);
        co_return;
    }
    const Commands::Parsed command = std::get<Commands::Parsed>(std::move(read));

    QString doing = L10n::text(QStringLiteral("Doing it…"));
    if (command.waitsForHands)
        doing = L10n::text(QStringLiteral("Doing it - once your keyboard and mouse are still…"));
    report(doing, false);
    const qint64 startMs = engine_->clock().monotonicMs();
    Said suffix;
    if (command.every)
        suffix = Said::make([every = *command.every] {
            return u' '
                + L10n::text(QStringLiteral("Again {every}, until you leave Refine."),
                    { { QStringLiteral("every"), every.shown() } });
        });
    std::function<void(const Said&)> finish = [self, id, report, suffix](const Said& result) {
        if (self)
            self->finishCommand({ result.shown + suffix.shown, result.english + suffix.english }, id, report);
    };
    co_await runCommand(command, behavior, ref, finish);
    if (!self || !command.every)
        co_return;
    // The training may have been left while the command ran: then it is not repeated.
    const std::shared_ptr<Training>& training = model_->training();
    if (training && training->mode() == Training::Mode::refine(id))
        repeatCommand(command, *command.every, startMs, id, ref);
}

void AppController::finishCommand(const Said& result, const QUuid& behavior, const Report& report)
{
    // A behavior removed while its command ran keeps no log.
    if (model_->behavior(behavior))
        engine_->log(
            [result] {
                return L10n::text(QStringLiteral("Told in Refine: {result}"),
                    { { QStringLiteral("result"), result.description() } });
            },
            success(result) ? ActEntry::Kind::acting : ActEntry::Kind::trouble, behavior);
    report(result.shown, !success(result));
}

QCoro::Task<void> AppController::runCommand(
    Commands::Parsed command, Behavior behavior, ModelRef ref, std::function<void(const Said&)> finish)
{
    QPointer<AppController> self(this);
    Hands::Job job;
    job.behavior = behavior.id;
    job.steps = command.steps;
    job.waitsForHands = command.waitsForHands;
    job.command = true;

    // Clicks that name what they click need one look at the area as it is now; others need none.
    const QStringList targets = command.targets();
    if (!targets.isEmpty()) {
        std::optional<QImage> image;
        std::optional<QByteArray> png;
        if (const Capture* capture = engine_->capture()) {
            // What a command clicks is looked for in the behavior's own window only, as it acts.
            const Result<Capture::Snapshot, CaptureFailure> shot
                = capture->snapshot(behavior.area, OtherWindow::refused);
            if (shot) {
                image = shot.value().image;
                png = Picture::png(*image);
            }
        }
        if (!png) {
            finish(notDone(said(QStringLiteral("no snapshot of its area could be taken."))));
            co_return;
        }
        const Said notLooked = notDone(said(QStringLiteral("what it names could not be looked for.")));
        QStringList lines;
        for (const QString& name : targets)
            lines.append(QStringLiteral("Find ") + name + u'.');
        const Settings settings = model_->settings();
        const ModelRef lookRef = settings.behaviorsDefault.value_or(ref);
        const Thinking thinking = settings.thinking(lookRef, false);
        // A look takes half the time a command's request may: it only finds things, it plans nothing.
        QPointer<Compute> compute = compute_.get();
        QString label = asker(behavior);
        QList<ChatTurn> turns = Identifier::turns(lines.join(u'\n'), *png, {}, {});
        const double limitSeconds = Sentences::timeLimitSeconds(thinking) / 2;
        const std::optional<double> temperature = 0.2;
        const Result<QString, ChatFailure> answer
            = co_await askAsPerson(compute, label, lookRef, thinking, turns, limitSeconds, temperature);
        if (!self)
            co_return;
        std::optional<IdentifierAnswer> read;
        if (answer)
            read = Identifier::parseWithFlags(answer.value());
        if (read && read->leftOut > 0)
            Engine::trace(label
                + QStringLiteral(": the answer held more objects than the %1 read; %2 more were left out")
                      .arg(Identifier::mostObjects)
                      .arg(read->leftOut));
        if (!read) {
            finish(notLooked);
            co_return;
        }
        for (const QString& name : targets) {
            const std::optional<Found> object = Commands::match(name, read->found);
            if (!object) {
                finish(notDone(said(QStringLiteral("{object} was not found in the area."),
                    { { QStringLiteral("object"), name } })));
                co_return;
            }
            job.targets.insert(name, *object);
        }
        job.picture = image;
    }

    const std::optional<Hands::Outcome> outcome = co_await engine_->hands().act(std::move(job));
    if (!self)
        co_return;
    if (!outcome) {
        finish(notDone(said(QStringLiteral("three sequences are already waiting."))));
        co_return;
    }
    finish(result(*outcome));
}

void AppController::runExploring(
    const Commands::Parsed& command, const Behavior& behavior, std::function<void(const Said&)> finish)
{
    if (actingWithheld()) {
        askForAccessibility();
        finish(said(QStringLiteral("Not done: Tovanel cannot act in this session.")));
        return;
    }
    stopKey().install();
    const std::optional<ModelRef> ref = engine_->refiningRef(behavior);
    if (!ref) {
        finish(said(QStringLiteral("Not done: no model for refining is chosen.")));
        return;
    }
    // Started from the event loop, so that `finish` never runs before this returns.
    QMetaObject::invokeMethod(
        this,
        [this, command, behavior, ref = *ref, finish = std::move(finish)] {
            startRun(command, behavior, ref, finish);
        },
        Qt::QueuedConnection);
}

Detached AppController::startRun(
    Commands::Parsed command, Behavior behavior, ModelRef ref, std::function<void(const Said&)> finish)
{
    co_await runCommand(std::move(command), std::move(behavior), std::move(ref), std::move(finish));
}

// ---- Repeating commands ----------------------------------------------------------------------------

void AppController::repeatCommand(const Commands::Parsed& command, const Every& every, qint64 fromMs,
    const QUuid& behavior, const ModelRef& ref)
{
    if (const auto earlier = refineLoops_.constFind(behavior); earlier != refineLoops_.cend())
        earlier->cancel();
    const CancelToken token;
    refineLoops_.insert(behavior, token);
    repeat(command, every, fromMs, behavior, ref, token);
}

Detached AppController::repeat(
    Commands::Parsed command, Every every, qint64 fromMs, QUuid id, ModelRef ref, CancelToken token)
{
    QPointer<AppController> self(this);
    // Everything is timed on the monotonic clock: setting the wall clock, or a suspend, must neither
    // skip runs that were not missed nor make the loop sleep for hours.
    Clock& clock = engine_->clock();
    qint64 lastStartMs = fromMs;
    while (!token.isCancelled()) {
        qint64 nextMs = lastStartMs + pickMs(every);
        int skipped = 0;
        // Runs that fell due while the last one was under way are dropped, not piled up.
        for (const qint64 nowMs = clock.monotonicMs(); nextMs < nowMs; ++skipped)
            nextMs += pickMs(every);
        co_await SleepAwaiter(clock, nextMs, token);
        // Cancelled first: a controller being destroyed cancels its loops before it is gone.
        if (token.isCancelled() || !self)
            co_return;
        const std::optional<Behavior> behavior = model_->behavior(id);
        if (!behavior) {
            // Its entry goes with it, so that no later stop writes to the log of a behavior that
            // is gone.
            if (const auto mine = refineLoops_.constFind(id); mine != refineLoops_.cend() && *mine == token)
                refineLoops_.erase(mine);
            co_return;
        }
        if (skipped > 0)
            engine_->log(
                [skipped] {
                    return L10n::counted(
                        QStringLiteral("Told in Refine: {count} times skipped while the last was under way."),
                        skipped);
                },
                ActEntry::Kind::plain, id);
        lastStartMs = clock.monotonicMs();
        std::function<void(const Said&)> finish = [self, id](const Said& result) {
            // A loop ended while its run went on says nothing of that run, nor does one whose
            // behavior went meanwhile.
            if (!self || !self->refineLoops_.contains(id) || !self->model_->behavior(id))
                return;
            self->engine_->log(
                [result] {
                    return L10n::text(QStringLiteral("Told in Refine, again: {result}"),
                        { { QStringLiteral("result"), result.description() } });
                },
                success(result) ? ActEntry::Kind::acting : ActEntry::Kind::trouble, id);
        };
        const Behavior current = *behavior;
        co_await runCommand(command, current, ref, finish);
        if (!self)
            co_return;
    }
}

void AppController::endLoop(const std::optional<QUuid>& behavior, const std::optional<Said>& why)
{
    if (!behavior)
        return;
    const auto loop = refineLoops_.constFind(*behavior);
    if (loop == refineLoops_.cend())
        return;
    const CancelToken token = *loop;
    refineLoops_.erase(loop);
    token.cancel();
    engine_->log(
        [why] {
            return L10n::text(QStringLiteral("The command told in Refine stops repeating: {reason}"),
                { { QStringLiteral("reason"),
                    why ? why->description() : L10n::text(QStringLiteral("Refine was left.")) } });
        },
        ActEntry::Kind::plain, *behavior);
}

} // namespace tovanel
