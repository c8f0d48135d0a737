#include "training/training.h"

#include "base/clock.h"
#include "base/id_hash.h"
#include "compute/compute.h"
#include "compute/picture.h"
#include "engine/engine.h"
#include "exploring/explore_level.h"
#include "exploring/records.h"
#include "flags/flag_value.h"
#include "model/app_model.h"
#include "store/store.h"
#include "text/l10n.h"
#include "text/references.h"
#include "text/times.h"
#include "text/white_space.h"
#include "training/training_services.h"

#include <QRegularExpression>

#include <algorithm>

namespace tovanel {

Training::Training(TrainingServices services, Mode mode, BehaviorKind kind, QString name, Area area,
    QString instructions, QList<Shot> shots, std::optional<ModelRef> refineModel,
    std::optional<Thinking> refineThinking, QObject* parent)
    : QObject(parent)
    , services_(std::make_unique<TrainingServices>(std::move(services)))
    , mode_(mode)
    , kind_(kind)
{
    name_.set(std::move(name));
    area_.set(std::move(area));
    instructions_.set(std::move(instructions));
    const int last = int(shots.size()) - 1;
    shots_.set(std::move(shots));
    shown_.set(std::max(last, 0));
    openingArrived_.set(mode_.kind != Mode::Kind::fresh);
    refineModel_.set(std::move(refineModel));
    refineThinking_.set(std::move(refineThinking));
}

Training::~Training() = default;

bool Training::commandable() const
{
    return kind_ == BehaviorKind::identification && mode_.kind == Mode::Kind::refine;
}

CancelToken Training::startWork()
{
    // The replaced task is not cancelled: a rewrite or compile still running clears `updating` when
    // it ends, and one whose instructions changed meanwhile writes nothing back.
    work_ = leaving_.child();
    return *work_;
}

CancelToken Training::startSuggesting()
{
    if (suggesting_)
        suggesting_->cancel();
    suggesting_ = leaving_.child();
    return *suggesting_;
}

Waits::Held Training::wait(const QString& what, const CancelToken& cancel, std::function<void()> undo)
{
    return waits_.begin(what, clock().monotonicMs(), cancel, std::move(undo));
}

void Training::beginUpdating()
{
    ++updaters_;
    updating_.set(true);
}

void Training::endUpdating()
{
    updaters_ = std::max(updaters_ - 1, 0);
    updating_.set(updaters_ > 0);
}

const Clock& Training::clock() const
{
    if (services_->clock)
        return *services_->clock;
    if (services_->compute)
        return services_->compute->clock();
    return Clock::system();
}

// ---- Shots and leaving ------------------------------------------------------------------------

void Training::keep(Shot shot, bool show)
{
    QList<Shot> shots = shots_.get();
    int shown = shown_.get();
    const qsizetype before = shots.size();
    shots.append(std::move(shot));
    if (show || shown >= before - 1)
        shown = int(shots.size()) - 1;

    // A refined behavior hands over every picture it reads; only pictures that went out with a
    // message are replayed, so the others are kept to the newest few. The one on screen stays.
    qsizetype unsent = std::count_if(shots.cbegin(), shots.cend(), [](const Shot& s) { return !s.sentHere; });
    for (qsizetype i = 0; i < shots.size() && unsent > unsentKept;) {
        if (shots[i].sentHere || i == shown) {
            ++i;
            continue;
        }
        shots.removeAt(i);
        --unsent;
        if (i < shown)
            --shown;
    }
    shots_.set(std::move(shots));
    shown_.set(shown);
}

void Training::add(Shot shot)
{
    keep(std::move(shot), false);
}

void Training::takeSnapshot()
{
    takeProblem_.set(std::nullopt);
    if (!services_->snapshot)
        return;
    const Result<QImage, CaptureFailure> taken = services_->snapshot(area_.get());
    if (!taken) {
        takeProblem_.set(taken.failure().reason());
        return;
    }
    const std::optional<QByteArray> png = Picture::png(taken.value());
    if (!png)
        return;
    const Shot shot { QUuid::createUuid(), *png, clock().wallNow(), false };
    keep(shot, true);
    keepForBehavior(shot);
}

std::optional<QUuid> Training::keptUnder() const
{
    const std::optional<QUuid> id = mode_.behaviorID();
    if (!id || !services_->model)
        return std::nullopt;
    const std::optional<Behavior> stored = services_->model->behavior(*id);
    if (!stored || !stored->area.measuresSame(area_.get()))
        return std::nullopt;
    return id;
}

void Training::keepForBehavior(const Shot& shot) const
{
    const std::optional<QUuid> id = keptUnder();
    if (!id)
        return;
    if (Store* store = services_->model->store())
        store->keepSnapshot(shot.png, *id, shot.time);
}

bool Training::confirmLeave()
{
    if (!untold_.get())
        return true;
    if (!services_->confirm)
        return false;
    return services_->confirm(L10n::text(QStringLiteral("This conversation has things that aren't in the "
                                                        "instructions yet.")),
        L10n::text(QStringLiteral("Leaving loses them.")), L10n::text(QStringLiteral("Go back")),
        L10n::text(QStringLiteral("Leave anyway")));
}

std::optional<Shot> Training::shownShot() const
{
    const int index = shown_.get();
    if (index < 0 || index >= shots_.get().size())
        return std::nullopt;
    return shots_.get()[index];
}

void Training::stop()
{
    if (work_)
        work_->cancel();
    if (suggesting_)
        suggesting_->cancel();
    // Also the tasks that `work` no longer holds.
    leaving_.cancel();
    if (mode_.kind == Mode::Kind::refine && services_->endLoop)
        services_->endLoop(mode_.behavior);
}

// ---- Derived views ----------------------------------------------------------------------------

std::optional<QUuid> Training::projectID() const
{
    const AppModel* model = services_->model;
    if (const std::optional<QUuid> id = mode_.behaviorID(); id && services_->engine)
        if (const std::optional<Project> project = services_->engine->project(*id))
            return project->id;
    if (model && model->newBehavior())
        return model->newBehavior()->project;
    return std::nullopt;
}

QList<Training::Readable> Training::readable() const
{
    QList<Readable> result;
    if (!services_->model)
        return result;
    const std::optional<QUuid> me = mode_.behaviorID();
    for (const Behavior& behavior : services_->model->allBehaviors()) {
        if (me && behavior.id == *me)
            continue;
        if (!behavior.compiled || behavior.compiled->publishes.isEmpty())
            continue;
        result.append({ behavior, behavior.compiled->publishes });
    }
    return result;
}

QHash<QString, FlagValue> Training::asIf() const
{
    QHash<QString, FlagValue> values;
    if (!services_->engine)
        return values;
    for (const Readable& pair : readable()) {
        for (const FlagSpec& spec : pair.specs) {
            const QString key = services_->engine->asIfKey(pair.behavior, spec);
            const auto typed = asIfText_.get().constFind(key);
            if (typed == asIfText_.get().cend() || trimmedSpacesTabs(*typed).isEmpty())
                continue;
            if (const std::optional<FlagValue> value = FlagValue::typed(*typed, spec))
                values.insert(key, *value);
        }
    }
    return values;
}

bool Training::setByHand() const
{
    return std::any_of(asIfText_.get().cbegin(), asIfText_.get().cend(),
        [](const QString& text) { return !trimmedSpacesTabs(text).isEmpty(); });
}

QString Training::reference(const Behavior& behavior, const QString& flag) const
{
    const std::optional<Project> theirs
        = services_->engine ? services_->engine->project(behavior.id) : std::optional<Project>();
    const std::optional<QUuid> ours = projectID();
    const std::optional<QUuid> theirID = theirs ? std::optional<QUuid>(theirs->id) : std::nullopt;
    if (theirID == ours)
        return FlagRef::write({ behavior.name, flag });
    return FlagRef::write({ theirs ? theirs->name : QString(), behavior.name, flag });
}

QStringList Training::flagLines(const QHash<QString, FlagValue>& asIf) const
{
    QStringList lines;
    const Engine* engine = services_->engine;
    for (const Readable& pair : readable()) {
        for (const FlagSpec& spec : pair.specs) {
            const QString written = reference(pair.behavior, spec.name);
            const QString key = engine ? engine->asIfKey(pair.behavior, spec) : QString();
            if (const auto byHand = asIf.constFind(key); engine && byHand != asIf.cend()) {
                lines.append(QStringLiteral("- ") + written + QStringLiteral(": ") + byHand->text()
                    + QStringLiteral(" (as if, set by hand)"));
                continue;
            }
            QString value = QStringLiteral("unknown — not read yet");
            if (engine) {
                const auto readings = engine->flagValues().constFind(pair.behavior.id);
                if (readings != engine->flagValues().cend())
                    if (const auto reading = readings->constFind(spec.name); reading != readings->cend())
                        value = reading->value.text();
            }
            QString line = QStringLiteral("- ") + written + QStringLiteral(" (") + spec.kindText()
                + QStringLiteral("): ") + value;
            if (engine)
                if (const auto since = engine->stoppedSince().constFind(pair.behavior.id);
                    since != engine->stoppedSince().cend())
                    line += QStringLiteral(" (") + pair.behavior.name
                        + QStringLiteral(" is not watching, since ")
                        + Times::shortText(
                            *since, services_->compute ? services_->compute->clock() : Clock::system())
                        + u')';
            lines.append(line);
        }
    }
    return lines;
}

QStringList Training::asIfNote() const
{
    const QHash<QString, FlagValue> values = asIf();
    if (values.isEmpty())
        return {};
    QStringList keys = values.keys();
    std::sort(keys.begin(), keys.end());
    QStringList items;
    for (const QString& key : keys)
        items.append(
            QString(key).replace(u'|', QStringLiteral(" · ")) + QStringLiteral(" = ") + values[key].text());
    return { L10n::text(QStringLiteral("Taken as if: {values}"),
        { { QStringLiteral("values"), items.join(QStringLiteral("; ")) } }) };
}

QList<FlagSpec> Training::publishesNow() const
{
    if (compiled_.get() && compiled_.get()->source == instructions_.get())
        return compiled_.get()->publishes;
    if (services_->model)
        if (const std::optional<Behavior> stored = services_->model->behavior(mode_.behaviorID());
            stored && stored->compiled && stored->compiled->source == instructions_.get())
            return stored->compiled->publishes;
    return {};
}

std::optional<QString> Training::status() const
{
    if (kind_ != BehaviorKind::identification || !services_->model)
        return std::nullopt;
    const std::optional<Behavior> b = services_->model->behavior(mode_.behaviorID());
    if (!b)
        return std::nullopt;
    QString text = QStringLiteral("- ")
        + (b->watching ? QStringLiteral("It is watching.") : QStringLiteral("It is paused.")) + u'\n';
    text += QStringLiteral("- Act is ")
        + (b->act ? QStringLiteral("on: it acts on what meets its rules.")
                  : QStringLiteral("off: it acts on nothing."))
        + u'\n';
    if (!b->compiled || b->compiled->source != b->instructions) {
        text += QStringLiteral("- Its rules are not ready: it acts on nothing.\n");
    } else if (b->compiled->rules.isEmpty()) {
        text += QStringLiteral("- It runs no rules.\n");
    } else {
        QStringList lines;
        for (qsizetype i = 0; i < b->compiled->rules.size(); ++i)
            lines.append(QStringLiteral("  ") + QString::number(i + 1) + QStringLiteral(". ")
                + b->compiled->rules[i].description());
        text += QStringLiteral("- The rules it runs:\n") + lines.join(u'\n') + u'\n';
    }
    const QList<ActEntry> log
        = services_->engine ? services_->engine->actLog().value(b->id) : QList<ActEntry>();
    if (log.isEmpty()) {
        text += QStringLiteral("- Its log is empty.");
    } else {
        QStringList lines;
        for (const ActEntry& entry : log.first(std::min<qsizetype>(statusLogLines, log.size())))
            lines.append(QStringLiteral("  ") + entry.time.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                + u' ' + entry.said.english);
        text += QStringLiteral("- Its log, newest first:\n") + lines.join(u'\n');
    }
    return text;
}

std::optional<QString> Training::recordsNow() const
{
    if (!services_->records)
        return std::nullopt;
    QList<std::pair<ExploreLevel, QString>> levels;
    if (const std::optional<QUuid> id = mode_.behaviorID())
        levels.append({ ExploreLevel::behavior(*id), name_.get() });
    if (const std::optional<QUuid> project = projectID()) {
        const std::optional<Project> found
            = services_->model ? services_->model->project(*project) : std::nullopt;
        levels.append({ ExploreLevel::project(*project), found ? found->name : QString() });
    }
    levels.append({ ExploreLevel::system(), QStringLiteral("Tovanel") });
    const QString text = services_->records->sent(levels);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QStringList Training::problems() const
{
    QString project;
    if (const std::optional<QUuid> id = projectID(); id && services_->model)
        if (const std::optional<Project> found = services_->model->project(*id))
            project = found->name;
    return References::problems(instructions_.get(), name_.get(), project);
}

QStringList Training::stubs() const
{
    if (!services_->engine)
        return {};
    return services_->engine->stubs(instructions_.get(), projectID(), mode_.behaviorID());
}

QStringList Training::offered(const QStringList& before) const
{
    std::optional<NamedProject> project;
    QList<NamedProject> projects;
    IdHash<Behavior> behaviors;
    if (services_->model) {
        const std::optional<QUuid> ours = projectID();
        for (const Project& p : services_->model->projects()) {
            NamedProject named { p.id, p.name, {} };
            for (const Behavior& b : p.behaviors) {
                named.behaviors.append({ b.id, b.name });
                behaviors.insert(b.id, b);
            }
            if (ours && p.id == *ours)
                project = named;
            projects.append(named);
        }
    }
    const auto published = [behaviors](const NamedBehavior& named) {
        const Behavior b = behaviors.value(named.id);
        if (!b.compiled)
            return References::own(b.instructions);
        QStringList names;
        for (const FlagSpec& spec : b.compiled->publishes)
            names.append(spec.name);
        return names;
    };
    return References::offered(
        before, References::own(instructions_.get()), project, projects, mode_.behaviorID(), published);
}

int Training::instructionCount() const
{
    int count = 0;
    for (const QString& line : instructions_.get().split(u'\n'))
        if (!trimmedSpacesTabs(line).isEmpty())
            ++count;
    return count;
}

bool Training::isCompile(const QString& text)
{
    QString folded = text.toLower().trimmed();
    while (folded.endsWith(u'.'))
        folded.chop(1);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return folded.split(space, Qt::SkipEmptyParts).join(u' ') == QStringLiteral("compile instructions");
}

// ---- Refining model ---------------------------------------------------------------------------

namespace {

// The training's choice in the shape the engine works the refining model out from.
Behavior choosing(const std::optional<ModelRef>& model, const std::optional<Thinking>& level)
{
    Behavior b;
    b.refineModel = model;
    b.refineThinking = level;
    return b;
}

} // namespace

std::optional<ModelRef> Training::ref() const
{
    if (!services_->engine)
        return std::nullopt;
    return services_->engine->refiningRef(choosing(refineModel_.get(), refineThinking_.get()));
}

Thinking Training::thinking() const
{
    const std::optional<ModelRef> r = ref();
    if (!r || !services_->engine)
        return Thinking::none;
    return services_->engine->refiningThinking(choosing(refineModel_.get(), refineThinking_.get()), *r);
}

QList<Thinking> Training::offeredThinking() const
{
    const std::optional<ModelRef> r = ref();
    if (!r || !services_->model)
        return { Thinking::none };
    const std::optional<Provider> provider = services_->model->settings().provider(r->provider);
    if (!provider)
        return { Thinking::none };
    const std::optional<ModelEntry> entry = provider->model(r->model);
    return Thinking::offered(provider->api, entry && entry->onOff);
}

void Training::chooseRefining(const std::optional<ModelRef>& model, Thinking level)
{
    const Settings settings = services_->model ? services_->model->settings() : Settings();
    const std::optional<ModelRef>& fallback = settings.refiningDefault;
    if (model == fallback && level == settings.thinking(fallback, true)) {
        refineModel_.set(std::nullopt);
        refineThinking_.set(std::nullopt);
    } else {
        refineModel_.set(model);
        refineThinking_.set(level);
    }
    if (const std::optional<QUuid> id = mode_.behaviorID(); id && services_->model) {
        const std::optional<ModelRef> chosen = refineModel_.get();
        const std::optional<Thinking> chosenLevel = refineThinking_.get();
        services_->model->updateBehavior(*id, [&](Behavior& b) {
            b.refineModel = chosen;
            b.refineThinking = chosenLevel;
        });
    }
}

} // namespace tovanel
