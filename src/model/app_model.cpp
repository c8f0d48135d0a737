#include "model/app_model.h"

#include "base/id_hash.h"
#include "flags/flag_model.h"
#include "model/projects_encoder.h"
#include "store/store.h"
#include "text/l10n.h"
#include "text/names.h"
#include "text/references.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace tovanel {
namespace {

const QString projectsDocument = QStringLiteral("projects");
const QString settingsDocument = QStringLiteral("settings");

// Whether two states of a behavior are stored alike. The window number of a window area is valid
// for this run only and never stored, and the engine updates it whenever it finds the window under
// a new number: re-sealing an unchanged document for that would be a write for nothing.
bool storedAlike(const Behavior& a, const Behavior& b)
{
    if (a == b)
        return true;
    if (a.area == b.area)
        return false;
    Area strippedA = a.area;
    Area strippedB = b.area;
    if (strippedA.window)
        strippedA.window->forgetWindow();
    if (strippedB.window)
        strippedB.window->forgetWindow();
    if (!(strippedA == strippedB))
        return false;
    Behavior aligned = b;
    aligned.area = a.area;
    return aligned == a;
}

// Whether an edit only gave blank instructions their empty compiled form, which the engine makes
// again at every start without asking anyone: writing it would re-seal every such behavior of a
// large store at each start for nothing, and hold up an end during start-up while it is written.
// The form still goes out with the behavior's next write.
bool onlyDerivedForm(const Behavior& before, const Behavior& after)
{
    if (!after.instructions.trimmed().isEmpty() || after.compiled != Compiled::empty(after.instructions)
        || before.compiled == after.compiled)
        return false;
    Behavior aligned = before;
    aligned.compiled = after.compiled;
    return storedAlike(aligned, after);
}

// The compiled form of the carried instructions, made from the form of the instructions before
// the rename without asking a model again.
Compiled carriedForm(
    Compiled form, const QString& instructions, const std::function<QString(const QString&)>& rewrite)
{
    form.source = instructions;
    form.sentences = rewrite(form.sentences);
    if (form.parts)
        form.parts = rewrite(*form.parts);
    form.reads.clear();
    for (const FlagRef& ref : References::distinct(instructions)) {
        if (const auto read = ref.read())
            form.reads.append(*read);
    }
    for (Rule& rule : form.rules) {
        if (rule.onlyIf)
            rule.onlyIf = rewrite(*rule.onlyIf);
        for (Requirement& requirement : rule.requires_) {
            // An anywhere read is written without braces, so no rename ever reaches it.
            const QList<FlagRef> refs = References::all(rewrite(requirement.read.written()));
            if (refs.isEmpty())
                continue;
            if (const auto read = refs.first().read())
                requirement.read = *read;
        }
    }
    return form;
}

} // namespace

AppModel::AppModel(Store* store, QObject* parent)
    : QObject(parent)
    , store_(store)
    , encoder_(std::make_shared<ProjectsEncoder>())
{
    if (store_) {
        projects_ = store_->load(projectsDocument, QList<Project> {});
        Settings settings = store_->load(settingsDocument, Settings {});
        // Taken even when equal to the defaults: what a newer version stored takes no part in
        // equality, and an equal value given to set() would be dropped with it.
        settings_.change([&settings](Settings& held) { held = std::move(settings); });
    }
    QList<Project> fixed = fixingNames(projects());
    if (fixed != projects()) {
        projects_ = std::move(fixed);
        saveProjects();
    }
    L10n::use(settings().mainLanguage);
    // The first open project decides alone, even when it has no behaviors.
    for (const Project& project : projects()) {
        if (!project.isOpen)
            continue;
        if (!project.behaviors.isEmpty())
            selectedBehavior_.set(project.behaviors.first().id);
        break;
    }
}

AppModel::~AppModel() = default;

QList<Project> AppModel::fixingNames(QList<Project> projects)
{
    // Read through a const view and written only where a name changes: a list whose names are
    // all fine stays shared with the one given, and comparing the two costs nothing.
    const QList<Project>& read = projects;
    Names::Taken projectNames;
    for (qsizetype p = 0; p < read.size(); ++p) {
        const QString name = projectNames.give(read.at(p).name, QStringLiteral("Project"));
        if (name != read.at(p).name)
            projects[p].name = name;
        Names::Taken behaviorNames;
        for (qsizetype b = 0; b < read.at(p).behaviors.size(); ++b) {
            const QString given
                = behaviorNames.give(read.at(p).behaviors.at(b).name, QStringLiteral("Behavior"));
            if (given != read.at(p).behaviors.at(b).name)
                projects[p].behaviors[b].name = given;
        }
    }
    return projects;
}

void AppModel::changeNewBehavior(const std::function<void(NewBehavior&)>& edit)
{
    if (!newBehavior_.get())
        return;
    newBehavior_.change([&](std::optional<NewBehavior>& value) { edit(*value); });
}

void AppModel::changeBehaviorDraft(const std::function<void(BehaviorDraft&)>& edit)
{
    if (!behaviorDraft_.get())
        return;
    behaviorDraft_.change([&](std::optional<BehaviorDraft>& value) { edit(*value); });
}

// ---- Queries --------------------------------------------------------------------------------

QList<Behavior> AppModel::allBehaviors() const
{
    QList<Behavior> all;
    for (const Project& project : projects())
        all.append(project.behaviors);
    return all;
}

std::optional<Behavior> AppModel::behavior(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    const Place* at = place(*id);
    if (!at)
        return std::nullopt;
    return projects().at(at->project).behaviors.at(at->behavior);
}

const Project* AppModel::projectHolding(const QUuid& behavior) const
{
    const Place* at = place(behavior);
    return at ? &projects().at(at->project) : nullptr;
}

namespace {

// The names a behavior's instructions and rules use to name projects and behaviors, folded: every
// part of a reference but its flag, and the project and behavior of every read its rules make.
QStringList namesUsed(const Behavior& behavior)
{
    QSet<QString> names;
    for (const FlagRef& ref : References::all(behavior.instructions)) {
        for (qsizetype i = 0; i + 1 < ref.parts.size(); ++i)
            names.insert(Names::folded(ref.parts.at(i)));
    }
    if (behavior.compiled) {
        for (const FlagRead& read : behavior.compiled->needs()) {
            if (read.project)
                names.insert(Names::folded(*read.project));
            names.insert(Names::folded(read.behavior));
        }
    }
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    return sorted;
}

} // namespace

IdSet AppModel::naming(const QString& name) const
{
    if (!namesKnown_) {
        namesOf_.clear();
        namedBy_.clear();
        for (const Project& project : projects()) {
            for (const Behavior& behavior : project.behaviors)
                indexNames(behavior);
        }
        namesKnown_ = true;
    }
    return namedBy_.value(Names::folded(name));
}

void AppModel::indexNames(const Behavior& behavior) const
{
    const QStringList names = namesUsed(behavior);
    const QStringList before = namesOf_.value(behavior.id);
    if (names == before)
        return;
    for (const QString& name : before) {
        const auto named = namedBy_.find(name);
        if (named == namedBy_.end())
            continue;
        named->remove(behavior.id);
        if (named->isEmpty())
            namedBy_.erase(named);
    }
    for (const QString& name : names)
        namedBy_[name].insert(behavior.id);
    if (names.isEmpty())
        namesOf_.remove(behavior.id);
    else
        namesOf_.insert(behavior.id, names);
}

void AppModel::noteEdit(const Behavior& before, const Behavior& after)
{
    if (!namesKnown_)
        return;
    if (before.id != after.id) {
        // Rare enough (only a damaged document gives two behaviors one id) to make anew.
        namesKnown_ = false;
        return;
    }
    if (before.instructions != after.instructions || before.compiled != after.compiled)
        indexNames(after);
}

const AppModel::Place* AppModel::place(const QUuid& behavior) const
{
    if (!placesKnown_) {
        places_.clear();
        const QList<Project>& list = projects();
        for (qsizetype p = 0; p < list.size(); ++p) {
            const QList<Behavior>& behaviors = list.at(p).behaviors;
            for (qsizetype b = 0; b < behaviors.size(); ++b) {
                if (!places_.contains(behaviors.at(b).id))
                    places_.insert(behaviors.at(b).id, Place { p, b });
            }
        }
        placesKnown_ = true;
    }
    const auto found = places_.constFind(behavior);
    return found == places_.cend() ? nullptr : &found.value();
}

std::optional<Project> AppModel::project(const QUuid& id) const
{
    const qsizetype index = projectIndex(id);
    if (index < 0)
        return std::nullopt;
    return projects().at(index);
}

qsizetype AppModel::projectIndex(const QUuid& id) const
{
    const QList<Project>& list = projects();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id)
            return i;
    }
    return -1;
}

int AppModel::watchingCount() const
{
    int count = 0;
    for (const Project& project : projects()) {
        for (const Behavior& behavior : project.behaviors)
            count += behavior.watching ? 1 : 0;
    }
    return count;
}

int AppModel::actingCount() const
{
    int count = 0;
    for (const Project& project : projects()) {
        for (const Behavior& behavior : project.behaviors) {
            if (behavior.kind == BehaviorKind::identification && behavior.watching && behavior.act)
                ++count;
        }
    }
    return count;
}

bool AppModel::canResumeActing() const
{
    if (actingCount() > 0)
        return false;
    const IdSet& stopped = stoppedActing();
    for (const Project& project : projects()) {
        for (const Behavior& behavior : project.behaviors) {
            if (behavior.watching && stopped.contains(behavior.id))
                return true;
        }
    }
    return false;
}

void AppModel::changeProjects(const std::function<void(QList<Project>&)>& edit, const ProjectsChange& change)
{
    edit(projects_);
    // Before anyone is told, so every observer already finds behaviors where they now stand.
    if (change.whole)
        placesKnown_ = false;
    emit projectsChanged(change);
}

// ---- Saving ---------------------------------------------------------------------------------

void AppModel::touch(const QUuid& id)
{
    revisions_.insert(id, ++lastRevision_);
}

void AppModel::saveProjects()
{
    if (!store_)
        return;
    // Copies of implicitly shared values: the writer's thread reads them while the model goes on.
    store_->saveLater(projectsDocument, [projects = projects(), revisions = revisions_, encoder = encoder_] {
        return encoder->encode(projects, revisions);
    });
}

void AppModel::saveSettings()
{
    if (store_)
        store_->save(settingsDocument, settings());
}

// ---- Settings -------------------------------------------------------------------------------

void AppModel::updateSettings(const std::function<void(Settings&)>& edit)
{
    settings_.change(edit);
    saveSettings();
}

void AppModel::setMainLanguage(const QString& name)
{
    if (settings().mainLanguage == name)
        return;
    L10n::use(name);
    settings_.change([&](Settings& settings) { settings.mainLanguage = name; });
    saveSettings();
    if (onLanguageChange_)
        onLanguageChange_();
}

// ---- One behavior ---------------------------------------------------------------------------

void AppModel::updateBehavior(const QUuid& id, const std::function<void(Behavior&)>& change)
{
    // Found through the index of places: among ten thousand behaviors a walk to the one edited
    // cost more than the edit.
    const Place* at = place(id);
    if (!at)
        return;
    const qsizetype p = at->project;
    const qsizetype b = at->behavior;
    // Edited on a copy that shares all it leaves alone, so that comparing it costs only what
    // changed, and an edit that changes nothing (a chat read again) redraws no view.
    const Behavior& current = projects().at(p).behaviors.at(b);
    Behavior edited = current;
    change(edited);
    const bool news = !(edited == current);
    const bool stored = news && !storedAlike(current, edited) && !onlyDerivedForm(current, edited);
    if (news)
        noteEdit(current, edited);
    // Before the observers are told, since what they do may save. Also for an edit its
    // equality does not see: the next save writes the behavior as it now is.
    touch(id);
    // An edit that gave the behavior another id moved it as far as any index can tell.
    ProjectsChange told = edited.id == id ? ProjectsChange::of({ id }) : ProjectsChange::everything();
    if (news) {
        changeProjects([&](QList<Project>& projects) { projects[p].behaviors[b] = std::move(edited); }, told);
    } else {
        projects_[p].behaviors[b] = std::move(edited);
    }
    if (stored)
        saveProjects();
}

void AppModel::updateBehaviors(const IdSet& ids, const std::function<void(Behavior&)>& change)
{
    if (ids.isEmpty())
        return;
    IdSet seen;
    bool stored = false;
    ProjectsChange told;
    for (Project& project : projects_) {
        for (Behavior& behavior : project.behaviors) {
            // The first behavior with an id is the one updateBehavior would edit.
            if (!ids.contains(behavior.id) || seen.contains(behavior.id))
                continue;
            seen.insert(behavior.id);
            Behavior edited = behavior;
            change(edited);
            touch(behavior.id);
            if (edited == behavior)
                continue;
            told.behaviors.insert(behavior.id);
            told.whole = told.whole || edited.id != behavior.id;
            stored = stored || (!storedAlike(behavior, edited) && !onlyDerivedForm(behavior, edited));
            noteEdit(behavior, edited);
            behavior = std::move(edited);
        }
    }
    if (!told.behaviors.isEmpty())
        changeProjects([](QList<Project>&) {}, told);
    if (stored)
        saveProjects();
}

void AppModel::setWatching(const QUuid& id, bool on)
{
    updateBehavior(id, [on](Behavior& behavior) {
        behavior.watching = on;
        if (!on)
            behavior.act = false;
    });
}

void AppModel::removeParticipant(const QString& name, const QUuid& behavior)
{
    updateBehavior(behavior, [&name](Behavior& changed) {
        changed.record.participants.removeIf([&name](const Participant& p) { return p.name == name; });
    });
}

void AppModel::deleteGroup(const QString& group, const QUuid& behavior)
{
    updateBehavior(behavior, [&group](Behavior& changed) {
        changed.record.groups.removeIf([&group](const GroupRecord& g) { return g.name == group; });
        changed.record.lines.removeIf([&group](const Line& line) { return line.group == group; });
    });
}

// ---- Projects and behaviors -----------------------------------------------------------------

QString AppModel::behaviorName(
    const QString& name, const QUuid& project, const std::optional<QUuid>& except) const
{
    QStringList taken;
    const qsizetype index = projectIndex(project);
    if (index >= 0) {
        for (const Behavior& behavior : projects().at(index).behaviors) {
            if (!except || behavior.id != *except)
                taken.append(behavior.name);
        }
    }
    return Names::unique(name, taken, L10n::text(QStringLiteral("Behavior")));
}

Project AppModel::addProject()
{
    QStringList taken;
    for (const Project& project : projects())
        taken.append(project.name);
    Project created;
    created.id = QUuid::createUuid();
    created.name = Names::unique(L10n::text(QStringLiteral("New project")), taken, QStringLiteral("Project"));
    created.isOpen = true;
    changeProjects([&](QList<Project>& projects) { projects.append(created); }, ProjectsChange::everything());
    renaming_.set(created.id);
    saveProjects();
    return created;
}

void AppModel::leaveBehaviors(const IdSet& going)
{
    const auto showsGoing = [&going](const Route& route) {
        const auto behavior = route.behavior();
        return behavior && going.contains(*behavior);
    };
    // Otherwise the form would stay open on a behavior that no longer exists, and saving it
    // would write into nothing.
    const bool draftGoes = behaviorDraft() && going.contains(behaviorDraft()->id);
    if (draftGoes)
        behaviorDraft_.set(std::nullopt);
    if (draftGoes || showsGoing(route()))
        route_.set(Route::behaviors());
    if (showsGoing(settingsReturn()))
        settingsReturn_.set(Route::behaviors());
}

void AppModel::removeProject(const QUuid& id)
{
    const qsizetype index = projectIndex(id);
    if (index < 0)
        return;
    const QList<Behavior> behaviors = projects().at(index).behaviors;
    IdSet going;
    for (const Behavior& behavior : behaviors)
        going.insert(behavior.id);
    if (selectedBehavior() && going.contains(*selectedBehavior()))
        selectedBehavior_.set(std::nullopt);
    leaveBehaviors(going);
    if (store_) {
        for (const Behavior& behavior : behaviors)
            store_->removeSnapshots(behavior.id);
    }
    changeProjects(
        [&](QList<Project>& projects) {
            const qsizetype at = projectIndex(id);
            if (at >= 0)
                projects.removeAt(at);
        },
        ProjectsChange::everything());
    if (renaming() == id)
        renaming_.set(std::nullopt);
    saveProjects();
}

void AppModel::rename(const QUuid& id, const QString& name)
{
    renaming_.set(std::nullopt);
    if (Names::normal(name).isEmpty())
        return;
    const qsizetype index = projectIndex(id);
    if (index < 0)
        return;
    QStringList others;
    for (qsizetype i = 0; i < projects().size(); ++i) {
        if (i != index)
            others.append(projects().at(i).name);
    }
    const QString old = projects().at(index).name;
    const QString renamed = Names::unique(name, others, old);
    // A change of case alone is a rename: the name is shown as typed.
    if (renamed == old)
        return;
    changeProjects(
        [&](QList<Project>& projects) { projects[index].name = renamed; }, ProjectsChange::everything());
    const NameChange change { old, renamed };
    carry([&change](const QString& text,
              const QUuid&) { return References::renamed(text, std::nullopt, QString(), change, false); },
        naming(old));
    saveProjects();
    if (onNamesChange_)
        onNamesChange_(naming(old) + naming(renamed));
}

void AppModel::toggleOpen(const QUuid& id)
{
    const qsizetype index = projectIndex(id);
    if (index < 0)
        return;
    changeProjects([index](QList<Project>& projects) { projects[index].isOpen = !projects[index].isOpen; },
        ProjectsChange::everything());
    saveProjects();
}

std::optional<Behavior> AppModel::addBehavior(Behavior behavior, const QUuid& project)
{
    const qsizetype index = projectIndex(project);
    if (index < 0)
        return std::nullopt;
    behavior.name = behaviorName(behavior.name, project, std::nullopt);
    touch(behavior.id);
    if (namesKnown_)
        indexNames(behavior);
    changeProjects(
        [&](QList<Project>& projects) {
            projects[index].behaviors.append(behavior);
            // Shown at once, in a project that may have been closed.
            projects[index].isOpen = true;
        },
        ProjectsChange::everything());
    selectedBehavior_.set(behavior.id);
    saveProjects();
    return behavior;
}

void AppModel::removeBehavior(const QUuid& id)
{
    leaveBehaviors({ id });
    changeProjects(
        [&id](QList<Project>& projects) {
            for (Project& project : projects)
                project.behaviors.removeIf([&id](const Behavior& behavior) { return behavior.id == id; });
        },
        ProjectsChange::everything());
    if (selectedBehavior() == id)
        selectedBehavior_.set(std::nullopt);
    if (renamingBehavior() == id)
        renamingBehavior_.set(std::nullopt);
    // Also for an id no behavior had: a folder left behind by an earlier failure goes as well.
    if (store_) {
        store_->removeSnapshots(id);
        saveProjects();
    }
}

void AppModel::renameBehavior(const QUuid& id, const QString& name)
{
    renamingBehavior_.set(std::nullopt);
    if (Names::normal(name).isEmpty())
        return;
    const std::optional<Behavior> current = behavior(id);
    const Place* at = place(id);
    if (!current || !at)
        return;
    const qsizetype index = at->project;
    const QUuid holder = projects().at(index).id;
    const QString holderName = projects().at(index).name;
    const QString renamed = behaviorName(name, holder, id);
    if (renamed == current->name)
        return;
    updateBehavior(id, [&renamed](Behavior& behavior) { behavior.name = renamed; });
    const NameChange change { current->name, renamed };
    carry(
        [&](const QString& text, const QUuid& project) {
            return References::renamed(text, change, holderName, std::nullopt, project == holder);
        },
        naming(change.from));
    saveProjects();
    if (onNamesChange_)
        onNamesChange_(naming(change.from) + naming(renamed));
}

void AppModel::carry(const Rewrite& rewrite, const IdSet& candidates)
{
    // In the order of the projects, as a walk over all of them would take them.
    QList<Place> at;
    at.reserve(candidates.size());
    for (const QUuid& id : candidates) {
        if (const Place* found = place(id))
            at.append(*found);
    }
    std::sort(at.begin(), at.end(), [](const Place& a, const Place& b) {
        return std::pair(a.project, a.behavior) < std::pair(b.project, b.behavior);
    });
    ProjectsChange told;
    for (const Place& where : at) {
        const qsizetype p = where.project;
        const qsizetype b = where.behavior;
        // Read through a const view, so that only the behaviors whose instructions change are copied.
        const Behavior& behavior = std::as_const(projects_).at(p).behaviors.at(b);
        // A rename changes no project's id, and a behavior rename no project's name.
        const QUuid project = std::as_const(projects_).at(p).id;
        const QString old = behavior.instructions;
        const QString carried = rewrite(old, project);
        if (carried == old)
            continue;
        touch(behavior.id);
        told.behaviors.insert(behavior.id);
        const Behavior before = behavior;
        Behavior& changed = projects_[p].behaviors[b];
        changed.instructions = carried;
        // A form made from other instructions, or without braces, is left to be made anew.
        if (before.compiled && before.compiled->source == old && before.compiled->braces) {
            changed.compiled = carriedForm(
                *before.compiled, carried, [&](const QString& text) { return rewrite(text, project); });
        }
        noteEdit(before, changed);
    }
    // All the carried instructions in one notice: a name read by many behaviors would otherwise
    // have every observer work once per reader.
    if (!told.behaviors.isEmpty())
        changeProjects([](QList<Project>&) {}, told);
}

} // namespace tovanel
