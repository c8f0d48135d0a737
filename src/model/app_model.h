#pragma once

#include "base/id_hash.h"
#include "base/observable.h"
#include "model/behavior.h"
#include "model/behavior_draft.h"
#include "model/new_behavior.h"
#include "model/project.h"
#include "model/route.h"
#include "model/settings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel {

class ProjectsEncoder;
class Store;
class Training;

// What one change of the projects touched, told with its notice: an observer of one behavior, or
// of where the behaviors stand, leaves alone what the change did not touch. A reading merged into
// one chat among thousands would otherwise have every observer work over all of them.
struct ProjectsChange {
    // The behaviors whose own fields changed; each stays where it stood.
    IdSet behaviors;
    // Projects or behaviors came, went or moved, or a project's own fields changed: observers take
    // all of the projects anew.
    bool whole = false;

    static ProjectsChange everything() { return { {}, true }; }
    static ProjectsChange of(IdSet behaviors) { return { std::move(behaviors), false }; }
    bool touches(const QUuid& behavior) const { return whole || behaviors.contains(behavior); }
};

// The one observable model of the program: the user's projects with their behaviors, the settings,
// and the state of the main window that several parts share. Every field but the store and the two
// actions has its own change signal (see Observable for when each one fires). Main thread only.
//
// The documents "projects" and "settings" are handed to the store after the model's own changes;
// without a store nothing is loaded or saved.
class AppModel : public QObject {
    Q_OBJECT

public:
    // Loads "projects" and "settings", puts the stored names right (saving "projects" only when a
    // name had to change), chooses the interface language and selects the first behavior of the
    // first open project. The store, when given, must outlive the model.
    explicit AppModel(Store* store, QObject* parent = nullptr);
    ~AppModel() override;

    // Every project and behavior name made normal and unique: projects among all projects,
    // behaviors within their project. Order and every other field stay.
    static QList<Project> fixingNames(QList<Project> projects);

    Store* store() const { return store_; }

    // ---- Observed fields --------------------------------------------------------------------

    // Changed only by the model's own operations below.
    const QList<Project>& projects() const { return projects_; }

    // Assigning or changing the settings here saves nothing: the caller hands them to the store,
    // or uses updateSettings().
    const Settings& settings() const { return settings_.get(); }
    void setSettings(Settings settings) { settings_.set(std::move(settings)); }
    void changeSettings(const std::function<void(Settings&)>& edit) { settings_.change(edit); }

    const Route& route() const { return route_.get(); }
    void setRoute(Route route) { route_.set(std::move(route)); }

    // The main window's "Show originals" switch.
    bool showOriginals() const { return showOriginals_.get(); }
    void setShowOriginals(bool on) { showOriginals_.set(on); }

    // Where the settings page's back action goes.
    const Route& settingsReturn() const { return settingsReturn_.get(); }
    void setSettingsReturn(Route route) { settingsReturn_.set(std::move(route)); }

    // The open training conversation; every assignment signals.
    const std::shared_ptr<Training>& training() const { return training_.get(); }
    void setTraining(std::shared_ptr<Training> training) { training_.set(std::move(training)); }

    // Behaviors whose Act switch "Stop acting" or the stop key turned off, for "Resume acting".
    const IdSet& stoppedActing() const { return stoppedActing_.get(); }
    void setStoppedActing(IdSet ids) { stoppedActing_.set(std::move(ids)); }

    // Every assignment signals.
    const std::optional<NewBehavior>& newBehavior() const { return newBehavior_.get(); }
    void setNewBehavior(std::optional<NewBehavior> value) { newBehavior_.set(std::move(value)); }
    // Edits the behavior being made in place; nothing happens, and nobody is told, when there is none.
    void changeNewBehavior(const std::function<void(NewBehavior&)>& edit);

    const std::optional<BehaviorDraft>& behaviorDraft() const { return behaviorDraft_.get(); }
    void setBehaviorDraft(std::optional<BehaviorDraft> draft) { behaviorDraft_.set(std::move(draft)); }
    // Edits the open draft in place; nothing happens, and nobody is told, when there is none.
    void changeBehaviorDraft(const std::function<void(BehaviorDraft&)>& edit);

    const std::optional<QUuid>& selectedBehavior() const { return selectedBehavior_.get(); }
    void setSelectedBehavior(std::optional<QUuid> id) { selectedBehavior_.set(std::move(id)); }

    // The name of what the running exploring conversation explores.
    const std::optional<QString>& exploring() const { return exploring_.get(); }
    void setExploring(std::optional<QString> name) { exploring_.set(std::move(name)); }

    // The project whose name is being edited in place in the projects list.
    const std::optional<QUuid>& renaming() const { return renaming_.get(); }
    void setRenaming(std::optional<QUuid> id) { renaming_.set(std::move(id)); }

    // The behavior whose name is being edited in place in the projects list.
    const std::optional<QUuid>& renamingBehavior() const { return renamingBehavior_.get(); }
    void setRenamingBehavior(std::optional<QUuid> id) { renamingBehavior_.set(std::move(id)); }

    // The text of the participants column's search field.
    const QString& participantSearch() const { return participantSearch_.get(); }
    void setParticipantSearch(QString text) { participantSearch_.set(std::move(text)); }

    // ---- Actions (not observed) -------------------------------------------------------------

    // Called after the main language changed.
    void setOnLanguageChange(std::function<void()> action) { onLanguageChange_ = std::move(action); }
    // Called after a project or a behavior was renamed, with the behaviors whose instructions or
    // rules name the old or the new name: the only ones whose flag links the rename may change.
    void setOnNamesChange(std::function<void(const IdSet& named)> action)
    {
        onNamesChange_ = std::move(action);
    }

    // ---- Queries ----------------------------------------------------------------------------

    // Every behavior, projects in order and each project's behaviors in order.
    QList<Behavior> allBehaviors() const;
    // The first behavior with that id; none for none.
    std::optional<Behavior> behavior(const std::optional<QUuid>& id) const;
    // The project that holds the behavior, or none; valid until the projects next change.
    const Project* projectHolding(const QUuid& behavior) const;
    // The behaviors whose instructions or compiled rules name a project or behavior of this name
    // (compared folded), and perhaps a few that no longer exist.
    IdSet naming(const QString& name) const;
    std::optional<Project> project(const QUuid& id) const;

    int watchingCount() const;
    // Identification behaviors that watch and act; a translation behavior's Act counts for nothing.
    int actingCount() const;
    // Nothing acts, and some behavior stopped by "Stop acting" still watches.
    bool canResumeActing() const;

    // ---- Settings ---------------------------------------------------------------------------

    // Edits the settings in place and always saves "settings", changed or not.
    void updateSettings(const std::function<void(Settings&)>& edit);
    // Switches the interface language; the current name does nothing at all.
    void setMainLanguage(const QString& name);

    // ---- One behavior -----------------------------------------------------------------------

    // Lets change edit the first behavior with that id, tells the observers when it is no longer
    // equal to what it was, and saves "projects" when it changed as it is stored. An unknown id
    // calls nothing, tells nobody and saves nothing. change must touch nothing but the behavior it
    // is given.
    void updateBehavior(const QUuid& id, const std::function<void(Behavior&)>& change);
    // As updateBehavior for each of the ids, with one notice and at most one save for all of them:
    // a pass over thousands of behaviors would otherwise have every observer work over all of them
    // once per behavior.
    void updateBehaviors(const IdSet& ids, const std::function<void(Behavior&)>& change);
    // Off also turns Act off; on leaves Act as it is.
    void setWatching(const QUuid& id, bool on);
    // Participants whose name is exactly this one; their lines stay.
    void removeParticipant(const QString& name, const QUuid& behavior);
    // The group's records, then its lines.
    void deleteGroup(const QString& group, const QUuid& behavior);

    // ---- Projects and behaviors -------------------------------------------------------------

    // A new open project named "New project" (made unique), opened for renaming at once.
    Project addProject();
    void removeProject(const QUuid& id);
    // Ends the in-place editing; an empty name or one that is already the project's changes nothing.
    void rename(const QUuid& id, const QString& name);
    void toggleOpen(const QUuid& id);
    // Appends the behavior, unique-named within the project, opens the project and selects it. None
    // when there is no such project.
    std::optional<Behavior> addBehavior(Behavior behavior, const QUuid& project);
    // From every project; the behavior's kept snapshots go too, even when no behavior had the id.
    void removeBehavior(const QUuid& id);
    void renameBehavior(const QUuid& id, const QString& name);
    // The name to give a behavior of that project: unique among its other behaviors.
    QString behaviorName(const QString& name, const QUuid& project, const std::optional<QUuid>& except) const;

signals:
    // Each change of the projects once, with what it touched.
    void projectsChanged(const tovanel::ProjectsChange& change);
    void settingsChanged();
    void routeChanged();
    void showOriginalsChanged();
    void settingsReturnChanged();
    void trainingChanged();
    void stoppedActingChanged();
    void newBehaviorChanged();
    void behaviorDraftChanged();
    void selectedBehaviorChanged();
    void exploringChanged();
    void renamingChanged();
    void renamingBehaviorChanged();
    void participantSearchChanged();

private:
    // A rewriting of one behavior's text, told the id of the project that holds the behavior.
    using Rewrite = std::function<QString(const QString& text, const QUuid& project)>;

    // Edits the projects and tells the observers, once, what the edit touched.
    void changeProjects(const std::function<void(QList<Project>&)>& edit, const ProjectsChange& change);
    // Rewrites the instructions of the behaviors among `candidates` (the only ones that may name
    // what was renamed) and carries their compiled forms along.
    void carry(const Rewrite& rewrite, const IdSet& candidates);
    // Keeps the index of names (naming()) up to date with the behavior as it now stands.
    void indexNames(const Behavior& behavior) const;
    void noteEdit(const Behavior& before, const Behavior& after);
    // Gives the behavior a new revision: its stored form is to be encoded again at the next save.
    void touch(const QUuid& id);
    void saveProjects();
    void saveSettings();
    // Closes the settings form and its draft when they belong to a behavior about to go.
    void leaveBehaviors(const IdSet& going);
    // The index of the first project with that id, or -1.
    qsizetype projectIndex(const QUuid& id) const;

    // Where each behavior stands, so that finding one among many thousands does not walk them all;
    // made again on first use after a change that moved behaviors (a change of a behavior's own
    // fields keeps it). The first of two equal ids wins, as a walk would find it.
    struct Place {
        qsizetype project = -1;
        qsizetype behavior = -1;
    };
    const Place* place(const QUuid& behavior) const;
    mutable IdHash<Place> places_;
    mutable bool placesKnown_ = false;

    Store* store_ = nullptr;
    QList<Project> projects_;
    Observable<Settings> settings_ { this, &AppModel::settingsChanged };
    Observable<Route> route_ { this, &AppModel::routeChanged };
    Observable<bool> showOriginals_ { this, &AppModel::showOriginalsChanged, true };
    Observable<Route> settingsReturn_ { this, &AppModel::settingsReturnChanged };
    Observable<std::shared_ptr<Training>, Comparing::never> training_ { this, &AppModel::trainingChanged };
    Observable<IdSet> stoppedActing_ { this, &AppModel::stoppedActingChanged };
    Observable<std::optional<NewBehavior>, Comparing::never> newBehavior_ { this,
        &AppModel::newBehaviorChanged };
    Observable<std::optional<BehaviorDraft>> behaviorDraft_ { this, &AppModel::behaviorDraftChanged };
    Observable<std::optional<QUuid>> selectedBehavior_ { this, &AppModel::selectedBehaviorChanged };
    Observable<std::optional<QString>> exploring_ { this, &AppModel::exploringChanged };
    Observable<std::optional<QUuid>> renaming_ { this, &AppModel::renamingChanged };
    Observable<std::optional<QUuid>> renamingBehavior_ { this, &AppModel::renamingBehaviorChanged };
    Observable<QString> participantSearch_ { this, &AppModel::participantSearchChanged };
    std::function<void()> onLanguageChange_;
    std::function<void(const IdSet&)> onNamesChange_;
    // Which names each behavior's instructions and rules use, and the reverse, so that a rename
    // looks only at the behaviors that name what it renames; made on first use, then kept up to
    // date by every edit.
    mutable IdHash<QStringList> namesOf_;
    mutable QHash<QString, IdSet> namedBy_;
    mutable bool namesKnown_ = false;
    // The saved "projects" document is spliced from each behavior's bytes kept at its revision.
    IdHash<quint64> revisions_;
    quint64 lastRevision_ = 0;
    std::shared_ptr<ProjectsEncoder> encoder_;
};

} // namespace tovanel
