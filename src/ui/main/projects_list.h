#pragma once

#include "base/id_hash.h"
#include "engine/behavior_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QListView;
class QMenu;
class QPushButton;

namespace tovanel {

class AppController;
class AppModel;
class RenameField;
struct ProjectsChange;

// The rows of the projects list: each project's line, and below an open project one row per
// behavior. Changes keep the rows that stayed, so a rename field over one of them stays too.
class ProjectsModel : public QAbstractListModel {
    Q_OBJECT

public:
    struct Row {
        enum class Kind { project, behavior };
        Kind kind = Kind::project;
        QUuid id;
        // Positions in AppModel::projects(), current after each refresh.
        qsizetype project = 0;
        qsizetype behavior = -1;
        // The last row of its project, which takes the space below the project.
        bool last = false;

        // What the row draws of its project or behavior, so that a change it does not draw (a
        // message kept, an instruction edited) repaints nothing.
        struct Shown {
            QString name;
            // A project's: whether it is open, and while closed how many of its behaviors watch
            // and act. A behavior's: 1 while it watches.
            bool open = false;
            int watching = 0;
            int acting = 0;
            // A behavior's.
            bool identification = false;
            bool act = false;
            double minSeconds = 0;
            double maxSeconds = 0;
            bool onDemand = false;

            bool operator==(const Shown&) const = default;
        };
        Shown shown;

        bool sameItem(const Row& other) const { return kind == other.kind && id == other.id; }
    };

    explicit ProjectsModel(const AppModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Row& row(int index) const { return rows_.at(index); }
    // The row of a project's line or a behavior's row; -1 when not shown.
    int find(Row::Kind kind, const QUuid& id) const;

    // What a refresh changed of the rows.
    enum class Change {
        none,
        // Only names, which each row draws on one line of its own: no row's height moves.
        names,
        // Rows came or went, or draw something that may change their height.
        layout,
    };
    // Follows the model's projects, all of them.
    Change refresh();
    // Follows one change of the projects: where it moved nothing, only the rows of the behaviors it
    // touched and the lines of their projects are looked at, however many behaviors there are.
    Change follow(const ProjectsChange& change);
    // Whether the rows the last refresh told as changed kept their heights.
    bool keptHeights() const { return keptHeights_; }

private:
    // Tells the view of the rows whose drawing changed; the rows are at their new state.
    void tell(qsizetype firstChanged, qsizetype lastChanged, bool heights);

    const AppModel* model_ = nullptr;
    QList<Row> rows_;
    // Where each item's row is, the first row of an id winning as a walk would find it; and each
    // behavior's project, shown or not. Made again with the rows by refresh().
    IdHash<int> projectRows_;
    IdHash<int> behaviorRows_;
    IdHash<qsizetype> projectOf_;
    bool keptHeights_ = true;
};

// The left column of the main window: the head that makes projects, the projects with their
// behaviors, and the foot with the settings and exploring the whole system. Rows are painted, not
// made of widgets; only a rename field, while one is open, is a widget over its row.
class ProjectsList : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 272;

    explicit ProjectsList(AppController* controller, QWidget* parent = nullptr);
    ~ProjectsList() override;

    ProjectsModel* rows() const { return rows_; }
    QListView* view() const;
    QPushButton* makeButton() const { return make_; }
    QPushButton* settingsButton() const { return settings_; }
    QPushButton* exploreButton() const { return explore_; }
    // The open rename fields, none while no item of that kind is renamed.
    RenameField* projectField() const;
    RenameField* behaviorField() const;

    // What a click at a point of the list does: the same as the mouse.
    void clickAt(const QPoint& viewportPoint);
    // The menu of a row's part, made and opened at the part; tests read and choose its entries.
    QMenu* openMenuAt(const QPoint& viewportPoint);

private:
    class View;
    class Delegate;
    struct Field {
        QPointer<RenameField> field;
        QUuid target;
        QPersistentModelIndex index;
    };

    void refresh();
    void projectsChanged(const ProjectsChange& change);
    // Redraws the rows when what a state line shows may have changed: not for each snapshot's
    // new time, which the line does not show.
    void engineChanged();
    // Opens, moves or closes the rename fields as the model's rename mode says.
    void syncFields();
    void syncField(Field& field, ProjectsModel::Row::Kind kind, const std::optional<QUuid>& target);

    AppController* controller_ = nullptr;
    ProjectsModel* rows_ = nullptr;
    View* view_ = nullptr;
    Delegate* delegate_ = nullptr;
    QPushButton* make_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* explore_ = nullptr;
    IdHash<BehaviorState> shownStates_;
    IdHash<QString> shownProblems_;
    Field projectField_;
    Field behaviorField_;
};

} // namespace tovanel
