#include "base/id_hash.h"
#include "engine/engine.h"

#include "base/clock.h"
#include "base/sleep.h"
#include "base/uuid_text.h"
#include "flags/flag_prompts.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "text/l10n.h"
#include "text/names.h"
#include "text/references.h"
#include "text/times.h"

#include <QPointer>

#include <algorithm>

namespace tovanel {

namespace {

// The order of flag lines and link signatures: by key, so that neither depends on the order in
// which instructions happen to mention the flags.
QList<FlagRead> byKey(QList<FlagRead> reads)
{
    std::stable_sort(
        reads.begin(), reads.end(), [](const FlagRead& a, const FlagRead& b) { return a.key() < b.key(); });
    return reads;
}

} // namespace

// ---- Publishers and flag links ---------------------------------------------------------------------

std::optional<Project> Engine::project(const std::optional<QUuid>& behavior) const
{
    if (!behavior || !model_)
        return std::nullopt;
    const Project* home = model_->projectHolding(*behavior);
    return home ? std::optional<Project>(*home) : std::nullopt;
}

std::optional<Behavior> Engine::publisher(
    const FlagRead& read, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const
{
    if (!model_)
        return std::nullopt;
    // A reference to the reader's own name can only mean another behavior of that name.
    const auto named = [&](const Behavior& behavior) {
        return (!me || behavior.id != *me) && Names::same(behavior.name, read.behavior);
    };
    const QList<Project>& projects = model_->projects();
    if (read.anywhere) {
        for (const Project& candidate : projects) {
            for (const Behavior& behavior : candidate.behaviors) {
                if (named(behavior))
                    return behavior;
            }
        }
        return std::nullopt;
    }
    // A named project that does not exist is no reason to look in the reader's own.
    const Project* home = nullptr;
    for (const Project& candidate : projects) {
        const bool isHome
            = read.project ? Names::same(candidate.name, *read.project) : project && candidate.id == *project;
        if (isHome) {
            home = &candidate;
            break;
        }
    }
    if (!home)
        return std::nullopt;
    for (const Behavior& behavior : home->behaviors) {
        if (named(behavior))
            return behavior;
    }
    return std::nullopt;
}

std::optional<Behavior> Engine::publisher(const FlagRead& read, const QUuid& reader) const
{
    return publisher(read, projectId(reader), reader);
}

std::optional<QUuid> Engine::projectId(const std::optional<QUuid>& behavior) const
{
    const std::optional<Project> home = project(behavior);
    return home ? std::optional<QUuid>(home->id) : std::nullopt;
}

std::optional<FlagReading> Engine::stored(const QUuid& publisher, const QString& flag) const
{
    const auto readings = flagValues_.get().constFind(publisher);
    if (readings == flagValues_.get().cend())
        return std::nullopt;
    const auto at = readings->constFind(flag);
    if (at == readings->cend())
        return std::nullopt;
    return *at;
}

std::optional<Engine::PublishedFlag> Engine::spec(
    const FlagRead& read, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const
{
    // Only the first behavior the read means is asked: a later namesake that records the flag
    // would make the link depend on which of the two happens to record it today.
    std::optional<Behavior> found = publisher(read, project, me);
    if (!found || !found->compiled)
        return std::nullopt;
    for (const FlagSpec& flag : found->compiled->publishes) {
        if (Names::same(flag.name, read.flag))
            return PublishedFlag { std::move(*found), flag };
    }
    return std::nullopt;
}

QList<Behavior> Engine::publishers(const Behavior& reader, const Rule* rule) const
{
    QList<FlagRead> reads;
    if (rule) {
        for (const Requirement& requirement : rule->requires_) {
            if (!reads.contains(requirement.read))
                reads.append(requirement.read);
        }
    } else if (reader.compiled) {
        reads = reader.compiled->needs();
    }
    QList<Behavior> found;
    IdSet listed;
    for (const FlagRead& read : std::as_const(reads)) {
        const std::optional<Behavior> behavior = publisher(read, reader.id);
        if (!behavior || !behavior->watching || listed.contains(behavior->id))
            continue;
        listed.insert(behavior->id);
        found.append(*behavior);
    }
    return found;
}

QString Engine::linkage(
    const Compiled& compiled, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const
{
    QStringList pieces;
    for (const FlagRead& read : byKey(compiled.needs())) {
        const std::optional<PublishedFlag> found = spec(read, project, me);
        if (found)
            pieces.append(
                read.key() + u'=' + uuidText(found->publisher.id) + u':' + enumName(found->spec.kind));
        else
            pieces.append(read.key() + QStringLiteral("=stub"));
    }
    return pieces.join(u';');
}

std::optional<QString> Engine::stub(
    const FlagRef& reference, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const
{
    const std::optional<FlagRead> read = reference.read();
    if (!read || spec(*read, project, me))
        return std::nullopt;
    const L10n::Values values { { QStringLiteral("reference"), reference.written },
        { QStringLiteral("project"), read->project.value_or(QString()) },
        { QStringLiteral("behavior"), read->behavior }, { QStringLiteral("flag"), read->flag } };
    if (read->project && model_) {
        const QList<Project>& projects = model_->projects();
        const bool exists = std::any_of(projects.cbegin(), projects.cend(),
            [&](const Project& candidate) { return Names::same(candidate.name, *read->project); });
        if (!exists)
            return L10n::text(
                QStringLiteral("{reference} waits: there is no project {project} yet."), values);
    }
    if (!publisher(*read, project, me))
        return L10n::text(
            QStringLiteral("{reference} waits: there is no behavior {behavior} there yet."), values);
    return L10n::text(QStringLiteral("{reference} waits: {behavior} does not record {flag} yet."), values);
}

QStringList Engine::stubs(
    const QString& text, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const
{
    QStringList notes;
    for (const FlagRef& reference : References::distinct(text)) {
        if (std::optional<QString> note = stub(reference, project, me))
            notes.append(*note);
    }
    return notes;
}

// ---- Publishing flag values --------------------------------------------------------------------------

void Engine::publish(const QUuid& id, const QList<FlagSpec>& specs, const std::optional<QJsonObject>& values,
    const QDateTime& taken)
{
    if (specs.isEmpty())
        return;
    const QMap<QString, FlagValue> fresh = FlagPrompts::values(values, specs);
    // An answer that holds none of the flags says nothing about them: no gate opens on it.
    if (fresh.isEmpty())
        return;

    QHash<QString, FlagReading> readings = flagValues_.get().value(id);
    QStringList changed;
    for (auto value = fresh.cbegin(); value != fresh.cend(); ++value) {
        const auto old = readings.constFind(value.key());
        if (old == readings.cend() || !(old->value == value.value()))
            changed.append(value.key());
        // Also an unchanged value: the time tells readers how fresh it is.
        readings.insert(value.key(), FlagReading { value.value(), taken });
        // Only a snapshot taken well after the act shows what the act did.
        const auto gate = flagGates_.constFind(gateKey(id, value.key()));
        if (gate != flagGates_.cend() && taken >= gate->addMSecs(gateMs))
            flagGates_.erase(gate);
    }
    setFlags(readings, id);

    const std::optional<Behavior> stored = model_ ? model_->behavior(id) : std::nullopt;
    if (!changed.isEmpty() && stored && stored->kind == BehaviorKind::identification
        && (!stored->compiled || stored->compiled->rules.isEmpty())) {
        // Without rules, what it read is all there is to show for its looks.
        QStringList pieces;
        for (const FlagSpec& flag : specs) {
            const auto reading = readings.constFind(flag.name);
            if (reading != readings.cend())
                pieces.append(flag.name + QStringLiteral(" = ") + reading->value.text());
        }
        const QString read = pieces.join(QStringLiteral("; "));
        log(
            [read] {
                return L10n::text(QStringLiteral("Read {values}."), { { QStringLiteral("values"), read } });
            },
            ActEntry::Kind::plain, id);
    }

    if (!model_)
        return;
    // Readers that hold objects back for these flags look again at once. One that held them
    // because this publisher was late is woken even by unchanged values: they are current now.
    for (const Behavior& reader : model_->allBehaviors()) {
        if (reader.id == id || !reader.watching || !reader.compiled)
            continue;
        const std::shared_ptr<Watch> watch = watches_.value(reader.id);
        if (!watch || watch->held.isEmpty())
            continue;
        bool woken = watch->heldLate.contains(id);
        const QList<FlagRead> needs = reader.compiled->needs();
        for (qsizetype i = 0; !woken && i < needs.size(); ++i) {
            const std::optional<Behavior> from = publisher(needs.at(i), reader.id);
            if (!from || from->id != id)
                continue;
            woken = std::any_of(changed.cbegin(), changed.cend(),
                [&](const QString& name) { return Names::same(name, needs.at(i).flag); });
        }
        if (!woken)
            continue;
        watch->heldLate.remove(id);
        watch->forceLook = true;
    }
}

std::optional<Engine::FlagReadingOf> Engine::reading(const FlagRead& read, const QUuid& reader) const
{
    std::optional<PublishedFlag> found = spec(read, projectId(reader), reader);
    if (!found)
        return std::nullopt;
    std::optional<FlagReading> held = stored(found->publisher.id, found->spec.name);
    return FlagReadingOf { std::move(found->publisher), std::move(found->spec), std::move(held) };
}

QStringList Engine::flagLines(const Behavior& behavior, const IdSet& late) const
{
    if (!behavior.compiled)
        return {};
    QStringList lines;
    for (const FlagRead& read : byKey(behavior.compiled->needs())) {
        const QString written = QStringLiteral("- ") + read.written() + QStringLiteral(": ");
        const std::optional<FlagReadingOf> found = reading(read, behavior.id);
        if (!found) {
            lines.append(written + QStringLiteral("unknown — it is not there yet"));
            continue;
        }
        QString line = written
            + (found->reading ? found->reading->value.text() : QStringLiteral("unknown — not read yet"));
        const Behavior& from = found->publisher;
        const auto stopped = stoppedSince_.get().constFind(from.id);
        if (stopped != stoppedSince_.get().cend())
            line += QStringLiteral(" (") + from.name + QStringLiteral(" is not watching, since ")
                + Times::shortText(*stopped, clock_) + u')';
        else if (late.contains(from.id))
            line += QStringLiteral(" (not current: ") + from.name
                + QStringLiteral("'s newest reading did not come in time)");
        lines.append(line);
    }
    return lines;
}

QString Engine::asIfKey(const Behavior& publisher, const FlagSpec& spec) const
{
    return asIfKey(publisher, spec.name);
}

QString Engine::asIfKey(const Behavior& publisher, const QString& flag) const
{
    const std::optional<Project> home = project(publisher.id);
    return QStringList { Names::folded(home ? home->name : QString()), Names::folded(publisher.name),
        Names::folded(flag) }
        .join(u'|');
}

// ---- Requirements and flag gates ---------------------------------------------------------------------

QString Engine::gateKey(const QUuid& publisher, const QString& flag)
{
    return uuidText(publisher) + u'|' + Names::folded(flag);
}

std::optional<bool> Engine::requirementsMet(const Rule& rule, const std::optional<QUuid>& reader,
    const std::optional<QUuid>& project, const QHash<QString, FlagValue>& asIf) const
{
    const std::optional<QUuid> home = project ? project : projectId(reader);
    // A failing condition decides the rule even after one that cannot be judged yet.
    bool undecided = false;
    for (const Requirement& requirement : rule.requires_) {
        const std::optional<PublishedFlag> found = spec(requirement.read, home, reader);
        if (!found) {
            undecided = true;
            continue;
        }
        const FlagKind kind = found->spec.kind;
        if (!requirement.takes(kind))
            return false;

        const auto typed = asIf.constFind(asIfKey(found->publisher, found->spec));
        if (typed != asIf.cend()) {
            if (requirement.isMet(*typed, kind) != std::optional<bool>(true))
                return false;
            continue;
        }

        const std::optional<FlagReading> reading = stored(found->publisher.id, found->spec.name);
        // The value that made a rule act must not make it act again: only a reading taken after
        // the act counts.
        const auto gate = flagGates_.constFind(gateKey(found->publisher.id, found->spec.name));
        if (gate != flagGates_.cend() && (!reading || reading->taken < gate->addMSecs(gateMs))) {
            undecided = true;
            continue;
        }
        const std::optional<bool> met
            = requirement.isMet(reading ? std::optional<FlagValue>(reading->value) : std::nullopt, kind);
        if (!met) {
            undecided = true;
            continue;
        }
        if (!*met)
            return false;
    }
    if (undecided)
        return std::nullopt;
    return true;
}

void Engine::actedOnFlags(const Rule& rule, const QUuid& reader)
{
    const QDateTime now = clock_.wallNow();
    const std::optional<QUuid> home = projectId(reader);
    for (const Requirement& requirement : rule.requires_) {
        const std::optional<PublishedFlag> found = spec(requirement.read, home, reader);
        if (!found)
            continue;
        const QString key = gateKey(found->publisher.id, found->spec.name);
        flagGates_.insert(key, now);
        nudge(found->publisher.id, key);
    }
}

Detached Engine::nudge(QUuid publisher, QString gate)
{
    constexpr qint64 firstMs = 500;
    constexpr qint64 againMs = 3000;
    constexpr int nudges = 3;
    // The engine may go while this waits; the clock it was given outlives it.
    QPointer<Engine> self(this);
    Clock& clock = clock_;
    const CancelToken ending = ending_;
    co_await sleepFor(clock, firstMs, ending);
    for (int i = 0; i < nudges; ++i) {
        if (!self || ending.isCancelled() || !self->flagGates_.contains(gate))
            co_return;
        if (const std::shared_ptr<Watch> watch = self->watches_.value(publisher))
            watch->forceLook = true;
        co_await sleepFor(clock, againMs, ending);
    }
}

} // namespace tovanel
