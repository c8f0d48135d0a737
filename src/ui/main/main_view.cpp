#include "ui/main/main_view.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/settings/compute_actions.h"
#include "ui/settings/compute_view.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>

namespace tovanel {

MainView::MainView(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    pages_ = new QStackedLayout(this);
    page_ = new QLabel(this);
    page_->setAlignment(Qt::AlignCenter);
    page_->setFont(Theme::small());
    tint(page_, QPalette::WindowText, Theme::dim());
    pages_->addWidget(page_);
    connect(&controller_->model(), &AppModel::routeChanged, this, &MainView::showRoute);
    showRoute();
}

void MainView::showRoute()
{
    QString name;
    switch (controller_->model().route().page()) {
    case Route::Page::behaviors:
        name = L10n::text(QStringLiteral("Projects"));
        break;
    case Route::Page::behaviorSettings:
        name = L10n::text(QStringLiteral("Behavior settings"));
        break;
    case Route::Page::settings:
        pages_->setCurrentWidget(settingsPage());
        return;
    case Route::Page::training:
        name = L10n::text(QStringLiteral("Training"));
        break;
    case Route::Page::schedule:
        name = L10n::text(QStringLiteral("Schedule and languages"));
        break;
    }
    page_->setText(name);
    pages_->setCurrentWidget(page_);
}

QWidget* MainView::settingsPage()
{
    if (!settings_) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* view = new ComputeView(
            &controller_->model(), controller_->compute(), ComputeActions::of(*controller_), scroll);
        view->setContentsMargins(24, 24, 24, 24);
        scroll->setWidget(view);
        pages_->addWidget(scroll);
        settings_ = scroll;
    }
    return settings_;
}

} // namespace tovanel
