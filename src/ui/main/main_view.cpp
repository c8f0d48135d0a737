#include "ui/main/main_view.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tovanel {

MainView::MainView(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    auto* layout = new QVBoxLayout(this);
    page_ = new QLabel(this);
    page_->setAlignment(Qt::AlignCenter);
    page_->setFont(Theme::small());
    QPalette palette = page_->palette();
    palette.setColor(QPalette::WindowText, Theme::dim());
    page_->setPalette(palette);
    layout->addWidget(page_);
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
        name = L10n::text(QStringLiteral("Settings"));
        break;
    case Route::Page::training:
        name = L10n::text(QStringLiteral("Training"));
        break;
    case Route::Page::schedule:
        name = L10n::text(QStringLiteral("Schedule and languages"));
        break;
    }
    page_->setText(name);
}

} // namespace tovanel
