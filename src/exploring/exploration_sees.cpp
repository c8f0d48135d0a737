#include "exploring/exploration.h"

#include "base/clock.h"
#include "engine/engine.h"
#include "exploring/explore_host.h"
#include "model/app_model.h"
#include "store/sealed_file.h"
#include "store/store.h"
#include "text/l10n.h"
#include "text/names.h"
#include "text/times.h"

#include <QFileInfo>

namespace tovanel {

QList<Behavior> Exploration::views() const
{
    const AppModel& model = host_->model();
    if (includesSystem())
        return model.allBehaviors();
    const bool wholeProject = level_.kind() == ExploreLevel::Kind::project
        || (level_.kind() == ExploreLevel::Kind::behavior && widened() >= 1);
    if (wholeProject) {
        if (const std::optional<Project> holder = project()) {
            const std::optional<Project> current = model.project(holder->id);
            return current ? current->behaviors : QList<Behavior>();
        }
    }
    if (level_.kind() != ExploreLevel::Kind::behavior)
        return {};
    if (const std::optional<Behavior> alone = model.behavior(level_.id()))
        return { *alone };
    return {};
}

std::optional<Exploration::Picture> Exploration::picture(const Behavior& behavior) const
{
    const auto latest = host_->engine().latestPictures().constFind(behavior.id);
    if (latest != host_->engine().latestPictures().cend())
        return Picture { latest->png, latest->time };
    const Store* store = host_->model().store();
    if (!store)
        return std::nullopt;
    const QStringList files = store->keptSnapshotFiles(behavior.id);
    if (files.isEmpty())
        return std::nullopt;
    const QString& newest = files.last();
    const auto cached = kept_.constFind(behavior.id);
    if (cached != kept_.cend() && cached->path == newest)
        return cached->picture;

    // A file that cannot be read or opened, now, stays so: its failure is kept like a picture.
    std::optional<Picture> opened;
    if (QFileInfo::exists(newest)) {
        Result<QByteArray, SealedFile::Failure> plain = SealedFile { newest }.read(store->key());
        if (plain) {
            // Named by its milliseconds since 1970; any other name stands for 1970 itself.
            bool number = false;
            const qint64 ms = QFileInfo(newest).completeBaseName().toLongLong(&number);
            opened = Picture { std::move(plain).value(),
                QDateTime::fromMSecsSinceEpoch(number ? ms : 0, Qt::UTC) };
        }
    }
    kept_.insert(behavior.id, Kept { newest, opened });
    return opened;
}

QString Exploration::liveness(const Behavior& behavior) const
{
    // No state counts as paused: a behavior that watches but cannot take snapshots is not live.
    const auto state = host_->engine().states().constFind(behavior.id);
    if (behavior.watching && state != host_->engine().states().cend()
        && state->kind == BehaviorState::Kind::watching)
        return L10n::text(QStringLiteral("Live"));
    if (const std::optional<Picture> newest = picture(behavior))
        return L10n::text(QStringLiteral("Last seen {time}"),
            { { QStringLiteral("time"), Times::shortText(newest->time, host_->clock()) } });
    return L10n::text(QStringLiteral("Not seen yet"));
}

QList<RecordFile> Exploration::records() const
{
    return host_->records().byLevel().value(level_.key());
}

QString Exploration::viewName(const Behavior& view) const
{
    if (!includesSystem())
        return view.name;
    const std::optional<Project> holder = host_->engine().project(view.id);
    return holder ? holder->name + QStringLiteral(" / ") + view.name : view.name;
}

std::optional<Behavior> Exploration::view(const QString& name) const
{
    std::variant<Behavior, QString> found = named(name);
    if (auto* behavior = std::get_if<Behavior>(&found))
        return std::move(*behavior);
    return std::nullopt;
}

std::variant<Behavior, QString> Exploration::named(const QString& name) const
{
    const QList<Behavior> inView = views();
    const auto answering = [&](const auto& nameOf) {
        QList<Behavior> found;
        for (const Behavior& behavior : inView) {
            if (Names::same(nameOf(behavior), name))
                found.append(behavior);
        }
        return found;
    };
    QList<Behavior> found = answering([this](const Behavior& behavior) { return viewName(behavior); });
    if (found.isEmpty() && includesSystem())
        found = answering([](const Behavior& behavior) { return behavior.name; });
    if (found.size() == 1)
        return found.first();
    // Either of two views could be meant, and acting on the wrong one is worse than on none.
    const L10n::Values values { { QStringLiteral("view"), name } };
    if (found.isEmpty())
        return L10n::text(QStringLiteral("Not done: {view} is not a view here."), values);
    return L10n::text(QStringLiteral("Not done: two views are named {view}."), values);
}

std::optional<Behavior> Exploration::viewWithId(const QUuid& id) const
{
    for (const Behavior& behavior : views()) {
        if (behavior.id == id)
            return behavior;
    }
    return std::nullopt;
}

QString Exploration::asker() const
{
    return name(level_, host_->model()) + QStringLiteral(" (") + L10n::text(QStringLiteral("exploring"))
        + u')';
}

// Made while English texts are made: every catalogue text in it is English.
QString Exploration::englishPrompt() const
{
    const AppModel& model = host_->model();
    Engine& engine = host_->engine();
    ExplorePrompts::Subject subject;

    for (const Behavior& behavior : views()) {
        ExplorePrompts::View view;
        view.behavior = behavior;
        view.name = viewName(behavior);
        if (const std::optional<Project> holder = engine.project(behavior.id))
            view.project = holder->name;
        QString state = QStringLiteral("paused");
        if (behavior.watching) {
            state = behavior.kind == BehaviorKind::identification && behavior.act
                ? QStringLiteral("watching, Act on")
                : QStringLiteral("watching");
        }
        view.state = state + QStringLiteral(", ") + liveness(behavior).toLower();

        // Rules and recorded flags count only while made from the instructions as they stand.
        const bool usable = behavior.compiled && behavior.compiled->source == behavior.instructions;
        if (usable) {
            const QHash<QString, FlagReading> values = engine.flagValues().value(behavior.id);
            for (const FlagSpec& flag : behavior.compiled->publishes) {
                const auto value = values.constFind(flag.name);
                view.flags.append(QStringLiteral("records {{") + flag.name + QStringLiteral("}} (")
                    + flag.kindText() + QStringLiteral("): ")
                    + (value != values.cend() ? value->value.text() : QStringLiteral("not read yet")));
            }
        }
        for (const QString& line : engine.flagLines(behavior, {}))
            view.flags.append(QStringLiteral("reads ") + line.mid(2));
        if (usable && behavior.kind == BehaviorKind::identification) {
            int number = 0;
            for (const Rule& rule : behavior.compiled->rules)
                view.rules.append(QString::number(++number) + QStringLiteral(". ") + rule.description());
        }
        subject.views.append(view);
    }

    const QString own = name(level_, model);
    switch (level_.kind()) {
    case ExploreLevel::Kind::project:
        subject.what = QStringLiteral("the project ") + own;
        if (includesSystem())
            subject.what += QStringLiteral(", widened to the whole system");
        break;
    case ExploreLevel::Kind::behavior:
        subject.what = QStringLiteral("the behavior ") + own;
        if (includesSystem()) {
            subject.what += QStringLiteral(", widened to the whole system");
        } else if (widened() >= 1) {
            const std::optional<Project> holder = project();
            subject.what += QStringLiteral(", widened to its project ") + (holder ? holder->name : QString());
        }
        break;
    case ExploreLevel::Kind::system:
        subject.what = QStringLiteral("the whole system: every project and behavior");
        break;
    }

    QList<std::pair<ExploreLevel, QString>> labelled;
    for (const ExploreLevel& level : levels()) {
        QString label = name(level, model);
        if (level == level_ && level.kind() != ExploreLevel::Kind::system)
            label += QStringLiteral(" (written here)");
        labelled.append({ level, label });
    }
    subject.records = host_->records().sent(labelled);
    subject.writesTo = own;
    subject.main = model.settings().mainLanguage;
    subject.act = act();
    subject.improve = selfImprove();
    subject.today = host_->clock().wallNow().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return ExplorePrompts::system(subject);
}

} // namespace tovanel
