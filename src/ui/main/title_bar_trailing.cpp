/*
 * Lays out the update slot, the menu button and the close button in a row and hands their commands
 * to the app controller. The menu is emptied and filled each time it is about to open, so its
 * entries tell the state of that moment. Closing, settings, traffic and updates reach the
 * controller through a QPointer and do nothing once it is gone.
 */
#include "ui/main/title_bar_trailing.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/symbol.h"
#include "ui/main/update_slot.h"
#include "ui/theme.h"
#include "update/update_controller.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

namespace tovanel {

TitleBarClose::TitleBarClose(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    // A click here must not take the keyboard focus from what the user is working in.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TitleBarClose::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TitleBarClose::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TitleBarClose::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered_) {
        QPainterPath capsule;
        // A radius of half the height, 10 for a button 20 tall, makes the short ends fully round.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, Theme::field());
    }
    // In a button of 24 by 20 the cross spans 7.5 to 16.5 across and 5.5 to 14.5 down.
    const QRectF mark(width() / 2.0 - 4.5, height() / 2.0 - 4.5, 9, 9);
    Symbol::draw(painter, Symbol::Shape::xmark, mark, Theme::text(), 1.8);
}

TitleBarTrailing::TitleBarTrailing(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(0);
    slot_ = new UpdateSlot(&controller_->updates(), this);
    row->addWidget(slot_, 0, Qt::AlignVCenter);
    // A row of its own gives the two buttons 8 pixels between them, while the slot joins the outer
    // row without spacing.
    auto* inner = new QHBoxLayout;
    inner->setSpacing(8);
    menuButton_ = new QToolButton(this);
    menuButton_->setText(QStringLiteral("⋮"));
    menuButton_->setFont(Theme::font(16, QFont::Bold));
    menuButton_->setAutoRaise(true);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; "
                       "padding: 0 4px; } QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(Theme::text().name()));
    menu_ = new QMenu(menuButton_);
    menuButton_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &TitleBarTrailing::fillMenu);
    inner->addWidget(menuButton_);
    close_ = new TitleBarClose(this);
    QPointer<AppController> owner(controller_);
    connect(close_, &QAbstractButton::clicked, this, [owner] {
        if (owner)
            owner->closeMainWindow();
    });
    inner->addWidget(close_);
    row->addLayout(inner);
    connect(&controller_->model(), &AppModel::settingsChanged, this, &TitleBarTrailing::retranslate);
    retranslate();
}

// Only the tooltips need this; the menu takes its texts anew whenever it opens.
void TitleBarTrailing::retranslate()
{
    menuButton_->setToolTip(L10n::text(QStringLiteral("Menu")));
    close_->setToolTip(L10n::text(QStringLiteral("Close")));
}

void TitleBarTrailing::fillMenu()
{
    // Deletes the actions the menu owns together with their connections, so reopening does not
    // pile up entries.
    menu_->clear();
    QPointer<AppController> owner(controller_);
    connect(menu_->addAction(L10n::text(QStringLiteral("Settings"))), &QAction::triggered, this, [owner] {
        if (owner)
            owner->openSettings();
    });
    connect(menu_->addAction(L10n::text(QStringLiteral("Traffic"))), &QAction::triggered, this, [owner] {
        if (owner)
            owner->showTraffic();
    });
    const AppController::ActingItem acting = controller_->actingMenuItem();
    QAction* act = menu_->addAction(acting.title);
    act->setEnabled(acting.enabled);
    // The action is copied into the handler because `acting` ends with this method, long before
    // the click.
    connect(act, &QAction::triggered, this, [action = acting.action] { action(); });
    menu_->addSeparator();
    UpdateController& updates = controller_->updates();
    const UpdateMenuRow row = UpdateMenuRow::reading(updates.state(), updates.failedOffered());
    QAction* update = menu_->addAction(row.title);
    update->setEnabled(row.enabled);
    // The row is captured as it was shown, so `choose` receives what the user saw even if the
    // update state has moved on while the menu was open.
    connect(update, &QAction::triggered, this, [owner, row] {
        if (owner)
            owner->updates().choose(row);
    });
}

} // namespace tovanel
