/*
 * Draws the two kinds of line in the projects list, says where the parts of each one lie, and
 * builds the menus those parts open. These are free functions over a rectangle and the model's
 * data, with no state kept between calls. Painting and hit testing share the same area functions,
 * so a part that is moved there moves for both. A behavior's height and its painting likewise
 * share one text width, because the state line is measured for the width it is drawn in. Menu
 * entries act through the controller when they are chosen, not when the menu is built.
 */
#include "ui/main/project_rows.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "exploring/explore_level.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/symbol.h"
#include "ui/main/state_line.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tovanel {

namespace {

// The fixed label of both manage menus; the same in every language.
const QString dots = QStringLiteral("⋮");

QFont nameFont()
{
    return Theme::font(13, QFont::DemiBold);
}

QFont dotsFont()
{
    return Theme::font(16, QFont::Bold);
}

// The glyph's advance in the current font and 8 pixels more, so the part that takes clicks is
// wider than what is drawn. The text areas of both kinds of line end left of this width.
int dotsWidth()
{
    return QFontMetrics(dotsFont()).horizontalAdvance(dots) + 8;
}

constexpr int plusWidth = 20;
// A behavior's row grows to hold a field of this height while it is renamed. The list's delegate
// gives a project's field 26 as well, by a number of its own.
constexpr int renameHeight = 26;

void paintDots(QPainter& painter, const QRect& area)
{
    painter.setFont(dotsFont());
    painter.setPen(Theme::quiet());
    painter.drawText(area, Qt::AlignCenter, dots);
}

// The kinds of behavior in the order every menu offers them.
void addKindItems(QMenu* menu, AppController* controller, const QUuid& project)
{
    const QList<std::pair<BehaviorKind, QString>> kinds {
        { BehaviorKind::translation, L10n::text(QStringLiteral("Language Translation")) },
        { BehaviorKind::identification, L10n::text(QStringLiteral("Object Identification")) },
    };
    // The menu stays open while the program goes on, so the controller is held by a guarded
    // pointer and the project by its id. The menu is each connection's context, so the connections
    // end with it.
    QPointer<AppController> owner(controller);
    for (const auto& [kind, title] : kinds) {
        QObject::connect(menu->addAction(title), &QAction::triggered, menu, [owner, kind, project] {
            if (!owner)
                return;
            if (const std::optional<Project> found = owner->model().project(project))
                owner->addBehavior(kind, *found);
        });
    }
}

} // namespace

// ---- Project line ---------------------------------------------------------------------------

namespace ProjectRow {

// A behavior counts as acting only if it also watches and is an identification. A watching
// translation, a watching identification with act set and a paused identification with act set
// give 2 watching and 1 acting. The projects model counts by the same conditions to notice when
// this text changes, so the two must change together.
std::optional<QString> closedCounts(const Project& project)
{
    int watching = 0;
    int acting = 0;
    for (const Behavior& behavior : project.behaviors) {
        if (!behavior.watching)
            continue;
        ++watching;
        if (behavior.kind == BehaviorKind::identification && behavior.act)
            ++acting;
    }
    if (watching == 0)
        return std::nullopt;
    QString text = L10n::counted(QStringLiteral("{count} watching"), watching);
    if (acting > 0)
        text += QStringLiteral(" · ") + L10n::counted(QStringLiteral("{count} acting"), acting);
    return text;
}

// Measures with the fonts paint() draws with. In a width of 200, a name 120 wide leaves the counts
// 200 - 120 - 6 = 74 pixels.
Fitted fitted(const QString& name, const std::optional<QString>& counts, int width)
{
    // The name says which project this is; the counts are only a summary of it.
    const QFontMetrics nameMetrics(nameFont());
    Fitted fit { nameMetrics.elidedText(name, Qt::ElideRight, width), {} };
    // A name that comes back different was cut to the full width, so nothing is left for the
    // counts.
    if (!counts || fit.name != name)
        return fit;
    const int room = width - nameMetrics.horizontalAdvance(name) - 6;
    const QFontMetrics small(Theme::small());
    // The room falls below zero when the name fits but the gap after it does not: 197 of 200 gives
    // -3, which is taken as 0.
    const QString counted = small.elidedText(*counts, Qt::ElideRight, std::max(0, room));
    // A lone ellipsis says nothing.
    if (counted != QStringLiteral("\u2026"))
        fit.counts = counted;
    return fit;
}

// For a line from x 0 and 300 wide, right() is 299, so the area starts at 299 - 8 - 20 + 1 = 272
// and covers 272 to 291, leaving 8 pixels at the end.
QRect addArea(const QRect& line)
{
    return QRect(line.right() - 8 - plusWidth + 1, line.top(), plusWidth, line.height());
}

// Placed from the add area leftwards. In the same line, with dots 14 wide, it starts at 272 - 4 -
// 14 = 254 and ends 4 pixels before the add area.
QRect manageArea(const QRect& line)
{
    const int width = dotsWidth();
    return QRect(addArea(line).left() - 4 - width, line.top(), width, line.height());
}

// Takes what the other two areas leave: from 4 to 249 in that line, 246 pixels, again with a gap
// of 4.
QRect nameArea(const QRect& line)
{
    const int left = line.left() + 4;
    return QRect(left, line.top(), manageArea(line).left() - 4 - left, line.height());
}

// The gaps between the areas and the margins at the ends belong to no part, so a click there does
// nothing.
Part partAt(const QRect& line, const QPoint& point)
{
    if (addArea(line).contains(point))
        return Part::add;
    if (manageArea(line).contains(point))
        return Part::manage;
    if (nameArea(line).contains(point))
        return Part::name;
    return Part::none;
}

void paint(QPainter& painter, const QRect& line, const Project& project, bool renaming)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect name = nameArea(line);
    // The rename field covers the whole name area, so the chevron is left out along with the name
    // and the counts.
    if (!renaming) {
        const QRect chevron(name.left(), line.top(), 12, line.height());
        Symbol::draw(painter, project.isOpen ? Symbol::Shape::chevronDown : Symbol::Shape::chevronRight,
            QRectF(chevron.center().x() - 4, chevron.center().y() - 4, 9, 9), Theme::quiet(), 1.6);
        // right() is the last pixel inside, hence the + 1: the text starts 12 + 6 = 18 pixels into
        // the name area.
        const int left = chevron.right() + 1 + 6;
        const int right = name.right();
        const Fitted fit = fitted(
            project.name, project.isOpen ? std::nullopt : closedCounts(project), std::max(0, right - left));
        const QString shown = fit.name;
        if (!fit.counts.isEmpty()) {
            // The same gap and font as in fitted(). A wider gap here would push the counts past
            // the room they were cut to.
            const int countsLeft = left + QFontMetrics(nameFont()).horizontalAdvance(shown) + 6;
            painter.setFont(Theme::small());
            painter.setPen(Theme::watching());
            painter.drawText(QRect(countsLeft, line.top(), std::max(0, right - countsLeft), line.height()),
                Qt::AlignLeft | Qt::AlignVCenter, fit.counts);
        }
        painter.setFont(nameFont());
        painter.setPen(Theme::text());
        painter.drawText(QRect(left, line.top(), std::max(0, right - left), line.height()),
            Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    paintDots(painter, manageArea(line));
    const QRect add = addArea(line);
    Symbol::draw(painter, Symbol::Shape::plus, QRectF(add.center().x() - 5, add.center().y() - 5, 11, 11),
        Theme::quiet(), 1.5);
    painter.restore();
}

// Returns the menu without showing it; showing it and deleting it before `parent` goes are left to
// the caller.
QMenu* manageMenu(AppController* controller, const Project& project, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = project.id;
    QPointer<AppController> owner(controller);
    addKindItems(menu->addMenu(L10n::text(QStringLiteral("Add behavior"))), controller, id);
    QObject::connect(menu->addAction(L10n::text(QStringLiteral("Explore Project"))), &QAction::triggered,
        menu, [owner, id] {
            if (owner)
                owner->explore(ExploreLevel::project(id));
        });
    QObject::connect(
        menu->addAction(L10n::text(QStringLiteral("Rename"))), &QAction::triggered, menu, [owner, id] {
            // This only sets the model's rename target. ProjectsList hears of it by signal and
            // puts the field over the line.
            if (owner)
                owner->model().setRenaming(id);
        });
    menu->addSeparator();
    QObject::connect(menu->addAction(L10n::text(QStringLiteral("Remove project…"))), &QAction::triggered,
        menu, [owner, id] {
            if (!owner)
                return;
            if (const std::optional<Project> found = owner->model().project(id))
                owner->confirmRemove(*found);
        });
    return menu;
}

QMenu* addMenu(AppController* controller, const Project& project, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    addKindItems(menu, controller, project.id);
    return menu;
}

} // namespace ProjectRow

// ---- Behavior row ---------------------------------------------------------------------------

namespace BehaviorRow {

namespace {

constexpr int padding = 12;
constexpr int vertical = 8;

// Both height() and paint() take the first line's height from here, so the state line moves down
// by as much as the row grows.
int nameHeight(bool renaming)
{
    return renaming ? renameHeight : QFontMetrics(nameFont()).height();
}

// The text ends 4 pixels before the dots. A row 300 wide with dots 14 wide leaves 300 - 24 - 4 -
// 14 = 258.
int textWidth(int width)
{
    return width - 2 * padding - 4 - dotsWidth();
}

} // namespace

// While renaming this is 8 + 26 + 3 + 8 = 45 pixels and the state line's height. `width` must be
// the width of the row later given to paint(), or the state line may need a different height
// there.
int height(const Engine& engine, const Behavior& behavior, bool renaming, int width)
{
    return vertical + nameHeight(renaming) + 3
        + StateLine::height(StateLine::of(engine, behavior), textWidth(width)) + vertical;
}

// The place for the rename field, which is why its height is the field's even while the name is
// only drawn.
QRect nameArea(const QRect& row)
{
    return QRect(row.left() + padding, row.top() + vertical, textWidth(row.width()), renameHeight);
}

QRect manageArea(const QRect& row)
{
    const int width = dotsWidth();
    // Starts 4 pixels above the name: for a row at y 100 it covers 104 to 129.
    return QRect(row.right() - padding - width + 1, row.top() + vertical - 4, width, 26);
}

Part partAt(const QRect& row, const QPoint& point)
{
    // The manage area lies inside the row, so it has to be tested first.
    if (manageArea(row).contains(point))
        return Part::manage;
    return row.contains(point) ? Part::row : Part::none;
}

void paint(QPainter& painter, const QRect& row, const Engine& engine, const Behavior& behavior, bool selected,
    bool renaming)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath shape;
        // The pen is 2 wide and centred on the path, so the inset of 1 keeps the outline within
        // the row.
        shape.addRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 5, 5);
        painter.fillPath(shape, Theme::raised());
        painter.setPen(QPen(Theme::watching(), 2));
        painter.drawPath(shape);
    }
    const int left = row.left() + padding;
    const int width = textWidth(row.width());
    const int nameLine = nameHeight(renaming);
    if (!renaming) {
        painter.setFont(nameFont());
        painter.setPen(Theme::text());
        const QFontMetrics metrics(nameFont());
        painter.drawText(QRect(left, row.top() + vertical, width, nameLine), Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(behavior.name, Qt::ElideRight, width));
    }
    const StateLine::Look look = StateLine::of(engine, behavior);
    const int stateTop = row.top() + vertical + nameLine + 3;
    StateLine::paint(painter, QRect(left, stateTop, width, StateLine::height(look, width)), look);
    paintDots(painter, manageArea(row));
    painter.restore();
}

// An entry may be chosen after the behavior is gone. Data and Remove then find nothing and stop,
// while Rename passes the id on to the model as it is.
QMenu* manageMenu(AppController* controller, const Behavior& behavior, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = behavior.id;
    QPointer<AppController> owner(controller);
    QObject::connect(
        menu->addAction(L10n::text(QStringLiteral("Data"))), &QAction::triggered, menu, [owner, id] {
            if (!owner)
                return;
            if (const std::optional<Behavior> found = owner->model().behavior(id))
                owner->showData(*found);
        });
    QObject::connect(
        menu->addAction(L10n::text(QStringLiteral("Rename"))), &QAction::triggered, menu, [owner, id] {
            if (owner)
                owner->model().setRenamingBehavior(id);
        });
    menu->addSeparator();
    QObject::connect(menu->addAction(L10n::text(QStringLiteral("Remove behavior…"))), &QAction::triggered,
        menu, [owner, id] {
            if (!owner)
                return;
            if (const std::optional<Behavior> found = owner->model().behavior(id))
                owner->confirmRemove(*found);
        });
    return menu;
}

} // namespace BehaviorRow

} // namespace tovanel
