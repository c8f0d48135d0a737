#include "app/status_item_controller.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/main/mark.h"
#include "update/update_controller.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tovanel {

QIcon StatusItemController::trayIcon(const QList<double>& levels)
{
    // Tray hosts draw at 16 pixels, or 32 on a dense screen.
    return Mark::icon(levels, { 16, 32 });
}

QAction* closureMenuItem(const QString& title, QObject* parent, std::function<void()> run)
{
    auto* action = new QAction(title, parent);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

StatusItemController::StatusItemController(
    AppController* controller, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , quit_(std::move(quit))
    , menu_(new QMenu())
    , tooltip_(QStringLiteral("Tovanel"))
    , shownLevels_(Mark::full())
{
    connect(menu_, &QMenu::aboutToShow, this, &StatusItemController::menuNeedsUpdate);
    menuNeedsUpdate();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    item_ = new QSystemTrayIcon(trayIcon(shownLevels_), this);
    item_->setToolTip(tooltip_);
    item_->setContextMenu(menu_);
    // A click on the icon itself opens the main window; the menu is on the other button.
    connect(item_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            controller_->showMainWindow();
    });
    item_->show();
}

StatusItemController::~StatusItemController()
{
    delete menu_;
}

void StatusItemController::show(const QList<double>& levels)
{
    // Without a tray nobody reads the tooltip: nothing to count eight times a second.
    if (!item_)
        return;
    const QString text = counts();
    // The tray host copies every icon it is given (over D-Bus for most panels): an unchanged mark,
    // as while breathing holds or rests, is not sent again.
    if (const QList<double> shown = Mark::iconLevels(levels); shown != shownLevels_) {
        shownLevels_ = shown;
        item_->setIcon(trayIcon(shown));
    }
    if (text != tooltip_) {
        tooltip_ = text;
        item_->setToolTip(text);
    }
}

QString StatusItemController::counts() const
{
    return counts(controller_->model());
}

QString StatusItemController::counts(const AppModel& model)
{
    const int watching = model.watchingCount();
    const int acting = model.actingCount();
    QString text = QStringLiteral("Tovanel — ");
    text += watching > 0 ? L10n::counted(QStringLiteral("{count} watching"), watching)
                         : L10n::text(QStringLiteral("Nothing watching"));
    if (acting >= 1)
        text += QStringLiteral(" · ") + L10n::counted(QStringLiteral("{count} acting"), acting);
    return text;
}

void StatusItemController::menuNeedsUpdate()
{
    // The rows of an earlier opening belong to the menu and go with the clear.
    menu_->clear();
    AppController* controller = controller_;
    menu_->addAction(closureMenuItem(
        L10n::text(QStringLiteral("Open Tovanel")), menu_, [controller] { controller->showMainWindow(); }));
    menu_->addAction(closureMenuItem(
        L10n::text(QStringLiteral("Settings")), menu_, [controller] { controller->openSettings(); }));
    menu_->addAction(closureMenuItem(
        L10n::text(QStringLiteral("Traffic")), menu_, [controller] { controller->showTraffic(); }));
    const AppController::ActingItem acting = controller->actingMenuItem();
    QAction* actingRow = closureMenuItem(acting.title, menu_, acting.action);
    actingRow->setEnabled(acting.enabled);
    menu_->addAction(actingRow);
    menu_->addSeparator();
    const UpdateMenuRow row
        = UpdateMenuRow::reading(controller->updates().state(), controller->updates().failedOffered());
    QAction* update
        = closureMenuItem(row.title, menu_, [controller, row] { controller->updates().choose(row); });
    update->setEnabled(row.enabled);
    menu_->addAction(update);
    menu_->addSeparator();
    menu_->addAction(closureMenuItem(L10n::text(QStringLiteral("Exit")), menu_, quit_));
}

} // namespace tovanel
