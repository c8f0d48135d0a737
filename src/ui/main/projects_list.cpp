/*
 * Shows projects and their behaviors as one flat list, and keeps it in step with the model and the
 * engine while repainting as little as it can. ProjectsModel turns the projects into rows and
 * works out what differs from the rows before; the delegate sizes and draws them, and the view
 * passes presses on to ProjectsList. Rows hold positions in the model's projects, so they must be
 * renewed after a change before anything reads through them. Rename mode lives in the model, and
 * the fields here follow it. The rows are therefore brought up to date first, then the fields,
 * then the layout.
 */
#include "ui/main/projects_list.h"

#include "app/app_controller.h"
#include "base/id_hash.h"
#include "engine/engine.h"
#include "exploring/explore_level.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/main/project_rows.h"
#include "ui/main/rename_field.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace tovanel {

// ---- Rows -----------------------------------------------------------------------------------

ProjectsModel::ProjectsModel(const AppModel* model, QObject* parent)
    : QAbstractListModel(parent)
    , model_(model)
{
    // The rows are filled before a view is attached, so the first layout already has them.
    refresh();
}

int ProjectsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

// Only the plain name is offered; the delegate draws the rest from the projects themselves. The
// row's positions index the model's current projects, so they are good only as long as the rows
// are in step with them.
QVariant ProjectsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || role != Qt::DisplayRole)
        return {};
    const Row& row = rows_.at(index.row());
    const Project& project = model_->projects().at(row.project);
    return row.kind == Row::Kind::project ? project.name : project.behaviors.at(row.behavior).name;
}

// Gives -1 for an id that has no row, which includes a behavior whose project is closed.
int ProjectsModel::find(Row::Kind kind, const QUuid& id) const
{
    return (kind == Row::Kind::project ? projectRows_ : behaviorRows_).value(id, -1);
}

namespace {

// A snapshot of what the project's line draws, compared later to decide whether it needs
// repainting. An open project keeps the counts at their defaults, so flipping a behavior's switch
// leaves its line unchanged. The conditions must match those of ProjectRow::closedCounts.
ProjectsModel::Row::Shown shownOf(const Project& project)
{
    ProjectsModel::Row::Shown shown;
    shown.name = project.name;
    shown.open = project.isOpen;
    // A closed project's line counts what of it watches and acts.
    if (!project.isOpen) {
        for (const Behavior& behavior : project.behaviors) {
            if (!behavior.watching)
                continue;
            ++shown.watching;
            if (behavior.kind == BehaviorKind::identification && behavior.act)
                ++shown.acting;
        }
    }
    return shown;
}

// The stored fields a behavior's row is compared by. A setting the row draws but that is missing
// here would change without the row being renewed. `watching` is the project line's counter, used
// here as 0 or 1.
ProjectsModel::Row::Shown shownOf(const Behavior& behavior)
{
    ProjectsModel::Row::Shown shown;
    shown.name = behavior.name;
    shown.identification = behavior.kind == BehaviorKind::identification;
    shown.act = behavior.act;
    shown.watching = behavior.watching ? 1 : 0;
    shown.minSeconds = behavior.minSeconds;
    shown.maxSeconds = behavior.maxSeconds;
    shown.onDemand = behavior.onDemand;
    return shown;
}

} // namespace

// Builds the complete new list, then reduces the difference to at most one removal and one
// insertion. Take the rows A, A1, A2, B when A is closed: the new list is A, B, the common start
// is 1 and the ends move to 3 and 1, so rows 1 and 2 are removed, nothing is inserted, and B keeps
// its place in the view.
ProjectsModel::Change ProjectsModel::refresh()
{
    QList<Row> next;
    const QList<Project>& projects = model_->projects();
    for (qsizetype p = 0; p < projects.size(); ++p) {
        const Project& project = projects.at(p);
        next.append({ Row::Kind::project, project.id, p, -1, false, shownOf(project) });
        if (project.isOpen) {
            for (qsizetype b = 0; b < project.behaviors.size(); ++b) {
                const Behavior& behavior = project.behaviors.at(b);
                next.append({ Row::Kind::behavior, behavior.id, p, b, false, shownOf(behavior) });
            }
        }
        // The project's own row was appended just above, so there is a last row even when it is
        // closed or has no behaviors. That row carries the space below the project.
        next.last().last = true;
    }
    // Only the rows between what stayed the same at both ends are removed and inserted, so the
    // view keeps the others, and a rename field over one of them.
    qsizetype start = 0;
    while (start < rows_.size() && start < next.size() && rows_.at(start).sameItem(next.at(start)))
        ++start;
    qsizetype endOld = rows_.size();
    qsizetype endNew = next.size();
    // Stopping at `start` keeps a row from being counted at both ends. With one row X before and
    // two equal rows X now, the start takes the first and the second is inserted.
    while (endOld > start && endNew > start && rows_.at(endOld - 1).sameItem(next.at(endNew - 1))) {
        --endOld;
        --endNew;
    }
    // The rows that stay draw something else where what they show or where they end changed.
    qsizetype firstChanged = next.size();
    qsizetype lastChanged = -1;
    bool heights = false;
    // `before` is a position in the old rows and `now` one in the new; the range is gathered in
    // new positions because it is told after the rows have moved.
    const auto compare = [&](qsizetype before, qsizetype now) {
        const Row& old = rows_.at(before);
        const Row& row = next.at(now);
        if (old.shown == row.shown && old.last == row.last)
            return;
        // The old snapshot with the new name put in equals the new one only if nothing but the
        // name changed. Any other difference may change the row's height, as does gaining or
        // losing the space below a project.
        Row::Shown renamed = old.shown;
        renamed.name = row.shown.name;
        heights = heights || !(renamed == row.shown) || old.last != row.last;
        firstChanged = std::min(firstChanged, now);
        lastChanged = std::max(lastChanged, now);
    };
    for (qsizetype i = 0; i < start; ++i)
        compare(i, i);
    for (qsizetype k = 0; endOld + k < rows_.size(); ++k)
        compare(endOld + k, endNew + k);
    // The rows that stay take their new positions first, so nothing read while the rows move
    // points past the projects as they are now.
    for (qsizetype i = 0; i < start; ++i)
        rows_[i] = next.at(i);
    for (qsizetype k = 0; endOld + k < rows_.size(); ++k)
        rows_[endOld + k] = next.at(endNew + k);
    const bool moved = endOld > start || endNew > start;
    if (endOld > start) {
        // Qt takes the last row inclusively, while endOld and endNew are one past it, hence the -
        // 1. Removing first leaves `start` as the right place for the insertion too.
        beginRemoveRows({}, int(start), int(endOld - 1));
        rows_.remove(start, endOld - start);
        endRemoveRows();
    }
    if (endNew > start) {
        beginInsertRows({}, int(start), int(endNew - 1));
        for (qsizetype i = start; i < endNew; ++i)
            rows_.insert(i, next.at(i));
        endInsertRows();
    }
    // The rows already equal `next` at this point, after the copying, the removal and the
    // insertion, so views need no further notice of this.
    rows_ = std::move(next);
    projectRows_.clear();
    behaviorRows_.clear();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        IdHash<int>& rows = rows_.at(i).kind == Row::Kind::project ? projectRows_ : behaviorRows_;
        // The first row wins if an id occurs twice, so find() gives the upper one.
        if (!rows.contains(rows_.at(i).id))
            rows.insert(rows_.at(i).id, int(i));
    }
    // This covers the behaviors of closed projects as well. They have no row, yet follow() must
    // get from them to the project line that counts them.
    projectOf_.clear();
    for (qsizetype p = 0; p < projects.size(); ++p) {
        for (const Behavior& behavior : projects.at(p).behaviors) {
            if (!projectOf_.contains(behavior.id))
                projectOf_.insert(behavior.id, p);
        }
    }
    // If nothing changed, the range is still empty, with the first past the last, and nothing is
    // emitted. The lookups are rebuilt before this because listeners run during the signal.
    tell(firstChanged, lastChanged, heights);
    if (moved || heights)
        return Change::layout;
    return lastChanged >= firstChanged ? Change::names : Change::none;
}

// The short way for a change that names the behaviors it touched: only their rows and the lines of
// their closed projects are compared, without walking all rows. It relies on every behavior still
// being at the position the last refresh() gave it; a change of the list itself has to arrive as
// `whole`.
ProjectsModel::Change ProjectsModel::follow(const ProjectsChange& change)
{
    if (change.whole)
        return refresh();
    const QList<Project>& projects = model_->projects();
    qsizetype firstChanged = rows_.size();
    qsizetype lastChanged = -1;
    bool heights = false;
    // Takes the new snapshot into one row and widens the changed range. The test for a change of
    // height is the one refresh() uses; `last` cannot differ here, as no row comes or goes.
    const auto renew = [&](int at, const Row::Shown& shown) {
        if (at < 0)
            return;
        Row& row = rows_[at];
        if (row.shown == shown)
            return;
        Row::Shown renamed = row.shown;
        renamed.name = shown.name;
        heights = heights || !(renamed == shown);
        row.shown = shown;
        firstChanged = std::min(firstChanged, qsizetype(at));
        lastChanged = std::max(lastChanged, qsizetype(at));
    };
    QSet<qsizetype> counted;
    for (const QUuid& id : change.behaviors) {
        const qsizetype p = projectOf_.value(id, -1);
        // A behavior not known from the last refresh(), or a position past the projects, means the
        // rows are out of step, so they are rebuilt.
        if (p < 0 || p >= projects.size())
            return refresh();
        const Project& project = projects.at(p);
        // Only a closed project's line draws anything of its behaviors: its counts, once for all
        // of its behaviors the change touched.
        if (!project.isOpen && !counted.contains(p)) {
            counted.insert(p);
            renew(projectRows_.value(project.id, -1), shownOf(project));
        }
        // A behavior in a closed project has no row, and its project's line was dealt with above.
        const int at = behaviorRows_.value(id, -1);
        if (at >= 0)
            renew(at, shownOf(project.behaviors.at(rows_.at(at).behavior)));
    }
    tell(firstChanged, lastChanged, heights);
    if (heights)
        return Change::layout;
    return lastChanged >= firstChanged ? Change::names : Change::none;
}

// keptHeights_ has a meaning only during the signal: the view reads it in its dataChanged(), which
// runs before emit returns. The range may span rows that did not change.
void ProjectsModel::tell(qsizetype firstChanged, qsizetype lastChanged, bool heights)
{
    keptHeights_ = !heights;
    if (lastChanged >= firstChanged)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    keptHeights_ = true;
}

// ---- Painting -------------------------------------------------------------------------------

namespace {

constexpr int sidePadding = 12;
constexpr int rowSpacing = 2;
constexpr int belowProject = 6;

// The area of a row inside its item: the list's side padding, the spacing above every row but
// the first, and the space below the last row of a project.
QRect contentOf(const QRect& item, const ProjectsModel::Row& row, int index)
{
    // A last row at index 3 with an item of 300 by 40 at y 100 gets 276 by 32 at y 102. The
    // delegate's sizeHint() adds the same spacings, so both must change together.
    return item.adjusted(sidePadding, index > 0 ? rowSpacing : 0, -sidePadding, row.last ? -belowProject : 0);
}

} // namespace

// Works from the live model, not from stored copies: each call takes the row's positions and reads
// the project or behavior there. It needs `rows` and `view` for as long as it is used.
class ProjectsList::Delegate : public QStyledItemDelegate {
public:
    Delegate(AppController* controller, ProjectsModel* rows, QListView* view)
        : QStyledItemDelegate(view)
        , controller_(controller)
        , rows_(rows)
        , view_(view)
    {
    }

    // Painting, tooltips, clicks, menus and the rename fields all start from this rectangle, which
    // is what makes a click land on the part that is drawn there.
    QRect content(const QModelIndex& index, const QRect& item) const
    {
        return contentOf(item, rows_->row(index.row()), index.row());
    }

    const Project& project(const ProjectsModel::Row& row) const
    {
        return controller_->model().projects().at(row.project);
    }
    const Behavior& behavior(const ProjectsModel::Row& row) const
    {
        return project(row).behaviors.at(row.behavior);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ProjectsModel::Row& row = rows_->row(index.row());
        const QRect area = content(index, option.rect);
        const AppModel& model = controller_->model();
        if (row.kind == ProjectsModel::Row::Kind::project) {
            ProjectRow::paint(*painter, area, project(row), model.renaming() == row.id);
        } else {
            BehaviorRow::paint(*painter, area, controller_->engine(), behavior(row),
                model.selectedBehavior() == row.id, model.renamingBehavior() == row.id);
        }
    }

    // A behavior's height is asked for at the viewport's width less 24, the width contentOf()
    // leaves it. A closed project takes 30 + 6 = 36 pixels as the first row and 2 + 30 + 6 = 38
    // further down.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const ProjectsModel::Row& row = rows_->row(index.row());
        const int width = view_->viewport()->width();
        int height = row.kind == ProjectsModel::Row::Kind::project
            ? ProjectRow::lineHeight
            : BehaviorRow::height(controller_->engine(), behavior(row),
                controller_->model().renamingBehavior() == row.id, width - 2 * sidePadding);
        height += (index.row() > 0 ? rowSpacing : 0) + (row.last ? belowProject : 0);
        return { width, height };
    }

    // The view calls this for the rename field, which is set as the index's widget, whenever it
    // places its editors, so the field follows its row through scrolling and relayout.
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ProjectsModel::Row& row = rows_->row(index.row());
        const QRect area = content(index, option.rect);
        if (row.kind == ProjectsModel::Row::Kind::project) {
            const QRect name = ProjectRow::nameArea(area);
            // Centred in the line: with a height of 30 the field of 26 starts 2 pixels down.
            editor->setGeometry(name.left(), name.top() + (name.height() - 26) / 2, name.width(), 26);
        } else {
            editor->setGeometry(BehaviorRow::nameArea(area));
        }
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override
    {
        if (!index.isValid())
            return false;
        const ProjectsModel::Row& row = rows_->row(index.row());
        const QRect area = content(index, option.rect);
        QString tip;
        if (row.kind == ProjectsModel::Row::Kind::project) {
            switch (ProjectRow::partAt(area, event->pos())) {
            case ProjectRow::Part::manage:
                tip = L10n::text(QStringLiteral("Manage this project"));
                break;
            case ProjectRow::Part::add:
                tip = L10n::text(QStringLiteral("Add a behavior"));
                break;
            default:
                break;
            }
        } else if (BehaviorRow::partAt(area, event->pos()) == BehaviorRow::Part::manage) {
            tip = L10n::text(QStringLiteral("Manage this behavior"));
        }
        // Over a part without a tip, the one still showing from a neighbouring part is taken away.
        // The event counts as handled either way.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }

private:
    AppController* controller_;
    ProjectsModel* rows_;
    QListView* view_;
};

// The painted list: it never takes the keyboard focus, so a click on a row leaves an open rename
// field as it is (a click that moves rename mode to another row drops what was typed).
class ProjectsList::View : public QListView {
public:
    View(ProjectsList* owner)
        : QListView(owner)
        , owner_(owner)
    {
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Rows differ in height and a wrapped one can be tall, so scrolling goes by pixels rather
        // than by whole rows.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The view opens no editor by itself; rename fields come from syncField() alone.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setUniformItemSizes(false);
        setLayoutMode(QListView::SinglePass);
        viewport()->setAutoFillBackground(true);
        tint(viewport(), QPalette::Base, Theme::chrome());
        tint(viewport(), QPalette::Window, Theme::chrome());
    }

    // Opens a protected call of the view to ProjectsList. The layout is delayed to the event loop,
    // so several calls in a row cost one layout.
    void relayout() { scheduleDelayedItemsLayout(); }

protected:
    // The base class is not called, so its own handling of presses stays out. The action happens
    // on the press. The second press of a double click arrives as a double click event, which is
    // swallowed below, so double-clicking a name toggles the project once.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            owner_->clickAt(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void resizeEvent(QResizeEvent* event) override
    {
        QListView::resizeEvent(event);
        // Rows are as wide as the list, and wrapped state lines change height with it.
        relayout();
    }

    void dataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) override
    {
        // The list view lays out every row again after any change of data. Rows that only show a
        // new name keep their heights: repainting them is all it takes.
        const auto* rows = static_cast<const ProjectsModel*>(model());
        if (rows->keptHeights())
            QAbstractItemView::dataChanged(from, to, roles);
        else
            QListView::dataChanged(from, to, roles);
    }

private:
    ProjectsList* owner_;
};

// ---- The column -----------------------------------------------------------------------------

namespace {

// The head's square button that makes a project.
class MakeButton : public QPushButton {
public:
    // The 12 pixel plus drawn at 9 is centred in the fixed 30: 9 + 12 + 9. Another size needs both
    // numbers changed.
    explicit MakeButton(QWidget* parent)
        : QPushButton(parent)
    {
        setFixedSize(30, 30);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(square, isDown() ? Theme::watching().darker(120) : Theme::watching());
        Symbol::draw(painter, Symbol::Shape::plus, QRectF(9, 9, 12, 12), Qt::white, 2);
    }
};

// A line one pixel high, half transparent so that the column's colour shows through.
QWidget* rule(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QColor colour = Theme::line();
    colour.setAlphaF(0.5);
    tint(line, QPalette::Window, colour);
    return line;
}

} // namespace

// Builds the column from top to bottom, then connects. The rows come before the delegate that
// reads them, and the delegate is set before the model so that the first sizes come from it. The
// signals are connected once the view and the rows their handlers use exist.
ProjectsList::ProjectsList(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setFixedWidth(width);
    setAutoFillBackground(true);
    tint(this, QPalette::Window, Theme::chrome());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 10, 12, 8);
    auto* title = new QLabel(L10n::text(QStringLiteral("PROJECTS")), this);
    title->setFont(Theme::label());
    tint(title, QPalette::WindowText, Theme::quiet());
    head->addWidget(title);
    head->addStretch(1);
    make_ = new MakeButton(this);
    make_->setToolTip(L10n::text(QStringLiteral("Make a project")));
    connect(make_, &QPushButton::clicked, this, [this] { controller_->model().addProject(); });
    head->addWidget(make_);
    column->addLayout(head);

    rows_ = new ProjectsModel(&controller_->model(), this);
    view_ = new View(this);
    delegate_ = new Delegate(controller_, rows_, view_);
    view_->setItemDelegate(delegate_);
    view_->setModel(rows_);
    column->addWidget(view_, 1);
    column->addWidget(rule(this));

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(30, 0, 12, 0);
    foot->setSpacing(8);
    settings_ = new QPushButton(
        Symbol::icon(Symbol::Shape::gear, 15, Theme::text()), L10n::text(QStringLiteral("Settings")), this);
    settings_->setFont(Theme::body());
    settings_->setFixedHeight(50);
    settings_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    settings_->setCursor(Qt::PointingHandCursor);
    settings_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                            "text-align: left; padding: 0; }")
                                 .arg(Theme::text().name()));
    connect(settings_, &QPushButton::clicked, this, [this] { controller_->openSettings(); });
    foot->addWidget(settings_, 1);
    explore_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Explore System")), this));
    explore_->setToolTip(
        L10n::text(QStringLiteral("The model looks at what every behavior sees and asks you about it, one "
                                  "question at a time, keeping what it learns.")));
    connect(explore_, &QPushButton::clicked, this, [this] { controller_->explore(ExploreLevel::system()); });
    foot->addWidget(explore_);
    column->addLayout(foot);
    // The column widens for the foot's words where a language's run longer than English.
    setFixedWidth(qMax(width, foot->sizeHint().width()));

    AppModel* model = &controller_->model();
    connect(model, &AppModel::projectsChanged, this, &ProjectsList::projectsChanged);
    connect(model, &AppModel::renamingChanged, this, &ProjectsList::refresh);
    connect(model, &AppModel::renamingBehaviorChanged, this, &ProjectsList::refresh);
    // Selection changes a row's colours but not its height, so a repaint is enough. Rename mode
    // goes through refresh(), since it changes heights and fields.
    connect(model, &AppModel::selectedBehaviorChanged, view_->viewport(), qOverload<>(&QWidget::update));
    Engine* engine = &controller_->engine();
    connect(engine, &Engine::statesChanged, this, &ProjectsList::engineChanged);
    connect(engine, &Engine::problemsChanged, this, &ProjectsList::engineChanged);
    // The starting point for engineChanged(): without it, the first signal would take every state
    // the engine already has for a change.
    shownStates_ = engine->states();
    shownProblems_ = engine->problems();
    // The model may already be in rename mode when the list is made.
    syncFields();
}

ProjectsList::~ProjectsList()
{
    // Going with the list is no outcome of an edit.
    for (Field* field : { &projectField_, &behaviorField_ }) {
        if (field->field)
            field->field->dismiss();
    }
}

QListView* ProjectsList::view() const
{
    return view_;
}

// Compares the engine's states and problems with those seen at the last call, and lays out again
// only if a listed behavior differs.
void ProjectsList::engineChanged()
{
    const Engine& engine = controller_->engine();
    const auto differs = [&](const QUuid& id) {
        // A behavior without an entry counts as paused, so an entry that says paused and a missing
        // one are no difference. Failures are compared only when the state is still that it cannot
        // run.
        const BehaviorState before = shownStates_.value(id, BehaviorState::paused());
        const BehaviorState now = engine.states().value(id, BehaviorState::paused());
        if (before.kind != now.kind
            || (now.kind == BehaviorState::Kind::cannot && before.failure != now.failure))
            return true;
        // Looking up a missing problem gives a default value, so whether there is an entry at all
        // is compared as well.
        return shownProblems_.value(id) != engine.problems().value(id)
            || shownProblems_.contains(id) != engine.problems().contains(id);
    };
    // Only behaviors the engine knows of, before or now, can differ: the walk is over those, not
    // over every row, so a look of one watch among thousands of behaviors stays cheap.
    bool changed = false;
    const auto check = [&](const auto& byBehavior) {
        // A behavior without a row is passed over: its closed project's line counts stored
        // switches, not engine states. The walk ends at the first difference, as one is enough to
        // lay out again.
        for (auto it = byBehavior.cbegin(); it != byBehavior.cend() && !changed; ++it)
            changed = rows_->find(ProjectsModel::Row::Kind::behavior, it.key()) >= 0 && differs(it.key());
    };
    // Old and new are both walked, because an entry that ended is only in the old one and an entry
    // that began only in the new.
    check(shownStates_);
    check(engine.states());
    check(shownProblems_);
    check(engine.problems());
    // Kept even when nothing shown differs, so the next comparison starts from the present state.
    shownStates_ = engine.states();
    shownProblems_ = engine.problems();
    if (!changed)
        return;
    // A new state can make the state line wrap differently, so the heights are asked for again as
    // well as the rows repainted.
    view_->relayout();
    view_->viewport()->update();
}

RenameField* ProjectsList::projectField() const
{
    return projectField_.field;
}

RenameField* ProjectsList::behaviorField() const
{
    return behaviorField_.field;
}

// Used when a rename begins, moves or ends. Rows do not record rename mode, so their comparison
// would miss the new height of a renamed row; the layout is therefore renewed whatever refresh()
// found.
void ProjectsList::refresh()
{
    rows_->refresh();
    syncFields();
    view_->relayout();
    view_->viewport()->update();
}

void ProjectsList::projectsChanged(const ProjectsChange& told)
{
    // Most changes are to what no row draws, as a message merged into a chat: those repaint
    // nothing here. A rename repaints its row alone, which the list does for the changed data.
    const ProjectsModel::Change change = rows_->follow(told);
    // Needed after any change: a renamed row may have gone, or have come into the list when its
    // project was opened.
    syncFields();
    if (change != ProjectsModel::Change::layout)
        return;
    view_->relayout();
    view_->viewport()->update();
}

void ProjectsList::syncFields()
{
    const AppModel& model = controller_->model();
    syncField(projectField_, ProjectsModel::Row::Kind::project, model.renaming());
    syncField(behaviorField_, ProjectsModel::Row::Kind::behavior, model.renamingBehavior());
}

// Brings one field in line with the model's rename target: keeps the field if it still fits,
// otherwise takes it away, then makes a new one if the target has a row. Calling it again with
// nothing changed does nothing, so it can follow every refresh.
void ProjectsList::syncField(Field& field, ProjectsModel::Row::Kind kind, const std::optional<QUuid>& target)
{
    const int at = target ? rows_->find(kind, *target) : -1;
    if (field.field) {
        // The persistent index moves with its row and turns invalid when the row is removed. A row
        // taken out and put back elsewhere therefore gets a new field, even though its id is the
        // same.
        const bool stays = !field.field->finished() && target && field.target == *target && at >= 0
            && field.index.isValid() && field.index.row() == at;
        if (stays)
            return;
        // Rename mode ended or moved, or the row went: what was typed here is not an outcome.
        RenameField* going = field.field;
        // Dismissed first, so that losing the focus and being hidden happen to a field that is
        // already given up.
        going->dismiss();
        // The keyboard goes nowhere rather than to the next button, where a key meant for the
        // name could press it.
        going->clearFocus();
        going->hide();
        // Setting no widget makes the view drop the old one and delete it later. With an invalid
        // index the view would do nothing, so the field is deleted here.
        if (field.index.isValid())
            view_->setIndexWidget(field.index, nullptr);
        else
            going->deleteLater();
        field = {};
    }
    // There is no rename, or its target is not listed, as with a behavior in a closed project. A
    // later call makes the field once the row is there.
    if (at < 0)
        return;
    QPointer<AppModel> model(&controller_->model());
    const QUuid id = *target;
    QString initial;
    RenameField::Done done;
    if (kind == ProjectsModel::Row::Kind::project) {
        // A row was found for this id, so the model must have the project; this relies on the rows
        // having been renewed before the fields.
        initial = model->project(id)->name;
        done = [model, id](const std::optional<QString>& text) {
            if (!model)
                return;
            const std::optional<Project> project = model->project(id);
            // An edit that ends without a text still goes through rename(), with the name the
            // project has then, not the one the field opened with.
            model->rename(id, text.value_or(project ? project->name : QString()));
        };
    } else {
        initial = model->behavior(id)->name;
        done = [model, id](const std::optional<QString>& text) {
            if (!model)
                return;
            const std::optional<Behavior> behavior = model->behavior(id);
            model->renameBehavior(id, text.value_or(behavior ? behavior->name : QString()));
        };
    }
    field.field = new RenameField(initial, std::move(done), view_->viewport());
    field.target = id;
    field.index = QPersistentModelIndex(rows_->index(at));
    view_->setIndexWidget(field.index, field.field);
    // The row may be out of sight, as when something was just made at the end of a long list.
    view_->scrollTo(field.index);
}

// `point` is in the viewport's coordinates, as are the rectangles it is tested against. Parts with
// a menu are passed on to openMenuAt(), which finds the part again by itself.
void ProjectsList::clickAt(const QPoint& point)
{
    const QModelIndex index = view_->indexAt(point);
    if (!index.isValid())
        return;
    // A copy, not a reference: toggling a project renews the rows by signal while this function is
    // still running.
    const ProjectsModel::Row row = rows_->row(index.row());
    const QRect area = delegate_->content(index, view_->visualRect(index));
    AppModel& model = controller_->model();
    if (row.kind == ProjectsModel::Row::Kind::project) {
        switch (ProjectRow::partAt(area, point)) {
        case ProjectRow::Part::name:
            // While the name is being edited, a press on its line does not open or close the
            // project.
            if (model.renaming() != row.id)
                model.toggleOpen(row.id);
            return;
        case ProjectRow::Part::manage:
        case ProjectRow::Part::add:
            openMenuAt(point);
            return;
        case ProjectRow::Part::none:
            return;
        }
    }
    switch (BehaviorRow::partAt(area, point)) {
    case BehaviorRow::Part::manage:
        openMenuAt(point);
        return;
    case BehaviorRow::Part::row:
        model.setSelectedBehavior(row.id);
        return;
    case BehaviorRow::Part::none:
        return;
    }
}

// Returns the menu it opened, or null when the point is on no row or on a part without a menu.
QMenu* ProjectsList::openMenuAt(const QPoint& point)
{
    const QModelIndex index = view_->indexAt(point);
    if (!index.isValid())
        return nullptr;
    const ProjectsModel::Row row = rows_->row(index.row());
    const QRect area = delegate_->content(index, view_->visualRect(index));
    // Used only to build the menu, which keeps the id; the reference may not outlast a change to
    // the projects.
    const Project& project = controller_->model().projects().at(row.project);
    QMenu* menu = nullptr;
    QRect under;
    if (row.kind == ProjectsModel::Row::Kind::project) {
        const ProjectRow::Part part = ProjectRow::partAt(area, point);
        if (part == ProjectRow::Part::manage) {
            menu = ProjectRow::manageMenu(controller_, project, this);
            under = ProjectRow::manageArea(area);
        } else if (part == ProjectRow::Part::add) {
            menu = ProjectRow::addMenu(controller_, project, this);
            under = ProjectRow::addArea(area);
        }
    } else if (BehaviorRow::partAt(area, point) == BehaviorRow::Part::manage) {
        menu = BehaviorRow::manageMenu(controller_, project.behaviors.at(row.behavior), this);
        under = BehaviorRow::manageArea(area);
    }
    if (!menu)
        return nullptr;
    // The menu's parent is the list, so without this each opened menu would stay until the list
    // goes. The returned pointer is good only until the menu closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once while the menu stays open, so the entries run later, from the event
    // loop.
    menu->popup(view_->viewport()->mapToGlobal(under.bottomLeft()));
    return menu;
}

} // namespace tovanel
