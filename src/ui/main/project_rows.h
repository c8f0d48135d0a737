#pragma once

#include "model/behavior.h"
#include "model/project.h"

#include <QRect>
#include <QString>

#include <optional>

class QMenu;
class QPainter;
class QWidget;

namespace tovanel {

class AppController;
class Engine;

// One project in the projects list: its line (a chevron and the name that open and close it, the
// manage menu and the add menu), with its behaviors below while it is open.
namespace ProjectRow {

// The parts of the project line that take clicks.
enum class Part { none, name, manage, add };

constexpr int lineHeight = 30;

// "{W} watching", then " · {A} acting" when some act; none when nothing of the project watches.
// The counts come from the stored switches, not from what the engine is doing.
std::optional<QString> closedCounts(const Project& project);

// The closed project's name and counts as they fit `width` pixels side by side with 6 between
// them: the name stays whole while it fits the width alone, the counts take what is left and go
// first; a name too long for the whole width is cut and leaves no counts.
struct Fitted {
    QString name;
    QString counts;
};
Fitted fitted(const QString& name, const std::optional<QString>& counts, int width);

// Where each part lies in the line drawn in `line`.
QRect nameArea(const QRect& line);
QRect manageArea(const QRect& line);
QRect addArea(const QRect& line);
Part partAt(const QRect& line, const QPoint& point);

// Draws the line; the name is left out while the rename field covers it.
void paint(QPainter& painter, const QRect& line, const Project& project, bool renaming);

// The menus; each entry looks the project up again by its id when chosen.
QMenu* manageMenu(AppController* controller, const Project& project, QWidget* parent);
QMenu* addMenu(AppController* controller, const Project& project, QWidget* parent);

} // namespace ProjectRow

// One behavior under its open project: its name, its state line and its manage menu. A click on
// the row selects the behavior.
namespace BehaviorRow {

enum class Part { none, row, manage };

// The row's height drawn `width` wide.
int height(const Engine& engine, const Behavior& behavior, bool renaming, int width);
QRect nameArea(const QRect& row);
QRect manageArea(const QRect& row);
Part partAt(const QRect& row, const QPoint& point);

void paint(QPainter& painter, const QRect& row, const Engine& engine, const Behavior& behavior, bool selected,
    bool renaming);

QMenu* manageMenu(AppController* controller, const Behavior& behavior, QWidget* parent);

} // namespace BehaviorRow

} // namespace tovanel
