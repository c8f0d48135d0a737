#include "exploring/exploration.h"

#include "base/clock.h"
#include "base/sleep.h"
#include "engine/engine.h"
#include "exploring/explore_host.h"
#include "model/app_model.h"
#include "text/l10n.h"

namespace tovanel {

Exploration::Exploration(std::shared_ptr<ExploreHost> host, ExploreLevel level, QObject* parent)
    : QObject(parent)
    , host_(std::move(host))
    , level_(level)
{
    // What the last exploration of this level left behind comes back as it was, even an Act that
    // this session would not allow now or a model no longer offered: ref() falls back meanwhile.
    const ExploreSettings remembered = host_->model().settings().exploring.value(level_.key());
    widened_.set(remembered.widened);
    act_.set(remembered.act);
    selfImprove_.set(remembered.selfImprove);
    modelRef_.set(remembered.model);
    thinking_.set(remembered.thinking);
}

Exploration::~Exploration()
{
    stop();
}

QString Exploration::name(const ExploreLevel& level, const AppModel& model)
{
    switch (level.kind()) {
    case ExploreLevel::Kind::project:
        if (const auto project = model.project(level.id()))
            return project->name;
        return L10n::text(QStringLiteral("a project"));
    case ExploreLevel::Kind::behavior:
        if (const auto behavior = model.behavior(level.id()))
            return behavior->name;
        return L10n::text(QStringLiteral("a behavior"));
    case ExploreLevel::Kind::system:
        break;
    }
    return QStringLiteral("Tovanel");
}

// ---- The level and the settings -------------------------------------------------------------------

QList<ExploreLevel> Exploration::levels() const
{
    switch (level_.kind()) {
    case ExploreLevel::Kind::project:
        return { level_, ExploreLevel::system() };
    case ExploreLevel::Kind::behavior:
        if (const std::optional<Project> holder = project())
            return { level_, ExploreLevel::project(holder->id), ExploreLevel::system() };
        return { level_, ExploreLevel::system() };
    case ExploreLevel::Kind::system:
        break;
    }
    return { ExploreLevel::system() };
}

std::optional<Project> Exploration::project() const
{
    switch (level_.kind()) {
    case ExploreLevel::Kind::project:
        return host_->model().project(level_.id());
    case ExploreLevel::Kind::behavior:
        return host_->engine().project(level_.id());
    case ExploreLevel::Kind::system:
        break;
    }
    return std::nullopt;
}

bool Exploration::includesSystem() const
{
    switch (level_.kind()) {
    case ExploreLevel::Kind::project:
        return widened() >= 1;
    case ExploreLevel::Kind::behavior:
        return widened() >= 2;
    case ExploreLevel::Kind::system:
        break;
    }
    return true;
}

void Exploration::widen(bool project)
{
    switch (level_.kind()) {
    case ExploreLevel::Kind::project:
        widened_.set(1);
        break;
    case ExploreLevel::Kind::behavior:
        // The project chip brings the project in and leaves the system as it was; the system
        // chip brings both.
        widened_.set(project ? std::max(widened(), 1) : 2);
        break;
    case ExploreLevel::Kind::system:
        return;
    }
    remember();
}

void Exploration::narrow(bool project)
{
    switch (level_.kind()) {
    case ExploreLevel::Kind::project:
        widened_.set(0);
        break;
    case ExploreLevel::Kind::behavior:
        // Without its project the system goes too; without the system the project stays as it was.
        widened_.set(project ? 0 : std::min(widened(), 1));
        break;
    case ExploreLevel::Kind::system:
        return;
    }
    remember();
}

void Exploration::remember()
{
    const ExploreSettings settings { widened(), act(), selfImprove(), modelRef(), thinking() };
    const QString key = level_.key();
    host_->model().updateSettings([&](Settings& stored) { stored.exploring.insert(key, settings); });
}

void Exploration::setSelfImprove(bool on)
{
    selfImprove_.set(on);
    remember();
}

void Exploration::setAct(bool on)
{
    if (on && !host_->mayAct()) {
        host_->askForAccessibility();
        return;
    }
    act_.set(on);
    remember();
}

void Exploration::setPaused(bool paused)
{
    paused_.set(paused);
    if (!paused && !waiting())
        lookIfChanged(true);
}

std::optional<ModelRef> Exploration::ref() const
{
    const Settings& settings = host_->model().settings();
    if (modelRef() && settings.offered(modelRef()))
        return modelRef();
    return settings.refiningDefault;
}

Thinking Exploration::thinkingNow() const
{
    const std::optional<ModelRef> model = ref();
    if (!model)
        return Thinking::none;
    const Settings& settings = host_->model().settings();
    const std::optional<Provider> provider = settings.provider(model->provider);
    if (!provider)
        return Thinking::none;
    const std::optional<ModelEntry> entry = provider->model(model->model);
    const QList<Thinking> offered = Thinking::offered(provider->api, entry && entry->onOff);
    if (modelRef() && thinking())
        return thinking()->fitted(offered);
    return settings.thinking(model, true);
}

void Exploration::choose(const std::optional<ModelRef>& ref, Thinking thinking)
{
    const Settings& settings = host_->model().settings();
    if (ref == settings.refiningDefault && thinking == settings.thinking(ref, true)) {
        modelRef_.set(std::nullopt);
        thinking_.set(std::nullopt);
    } else {
        modelRef_.set(ref);
        thinking_.set(thinking);
    }
    remember();
}

// ---- Starting, watching and stopping ----------------------------------------------------------------

void Exploration::start()
{
    ask(QStringLiteral(
            "(Exploring starts. Look at the views, read the records, and ask your first question.)"),
        std::nullopt, false);
    if (watcher_)
        watcher_->cancel();
    const CancelToken watcher = running_.child();
    watcher_ = watcher;
    watch(QPointer<Exploration>(this), host_, watcher);
}

Detached Exploration::watch(QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, CancelToken cancel)
{
    while (!cancel.isCancelled()) {
        // Kept in a variable: GCC mishandles the task's temporary inside a condition.
        const bool slept = co_await sleepFor(host->clock(), watchEveryMs, cancel);
        if (!slept)
            co_return;
        if (!self)
            co_return;
        self->lookIfChanged(false);
    }
}

void Exploration::lookIfChanged(bool force)
{
    if (running_.isCancelled() || busy() || paused() || waiting())
        return;
    // Without a model nothing can be asked; sending says so, once, rather than every look.
    if (!ref())
        return;
    const qint64 now = host_->clock().monotonicMs();
    if (!force && lastLookMs_ && now - *lastLookMs_ < lookGapMs)
        return;
    QStringList changed;
    for (const Behavior& view : views()) {
        if (unsentPicture(view))
            changed.append(viewName(view));
    }
    if (changed.isEmpty() && !force)
        return;
    ask(QStringLiteral("(A view changed: ") + changed.join(QStringLiteral(", "))
            + QStringLiteral(
                ". Look at it, write down what is new, and ask about what you do not understand.)"),
        std::nullopt, false);
}

void Exploration::stop()
{
    running_.cancel();
    if (work_)
        work_->cancel();
    if (watcher_)
        watcher_->cancel();
    work_.reset();
    watcher_.reset();
    busy_.set(false);
}

std::optional<Exploration::Picture> Exploration::unsentPicture(const Behavior& view) const
{
    std::optional<Picture> newest = picture(view);
    if (!newest)
        return std::nullopt;
    // A picture of the same time as the one sent is the same picture.
    const auto sent = sentPictures_.constFind(view.id);
    if (sent != sentPictures_.cend() && !(newest->time > *sent))
        return std::nullopt;
    return newest;
}

// ---- Turns ---------------------------------------------------------------------------------------

void Exploration::append(ExploreTurn turn)
{
    turns_.change([&](QList<ExploreTurn>& turns) { turns.append(std::move(turn)); });
}

void Exploration::removeTurn(const QUuid& id)
{
    if (std::none_of(
            turns().cbegin(), turns().cend(), [&](const ExploreTurn& turn) { return turn.id == id; }))
        return;
    turns_.change([&](QList<ExploreTurn>& turns) {
        turns.removeIf([&](const ExploreTurn& turn) { return turn.id == id; });
    });
}

} // namespace tovanel
