/*
 * Builds the window's content as one widget tree under content_ and shows the page of the model's
 * route from a stacked layout. build() makes the tree and ends in showRoute(), which the model's
 * route and training signals call again later. The settings, behavior settings and schedule pages
 * are made on first visit and then kept until the next build; the training page goes as soon as
 * the route leaves it. A language change queues one build, which replaces the whole tree.
 */
#include "ui/main/main_view.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/behavior/behavior_settings_view.h"
#include "ui/behavior/schedule_view.h"
#include "ui/controls/tint.h"
#include "ui/main/behavior_pane.h"
#include "ui/main/projects_list.h"
#include "ui/main/status_bar.h"
#include "ui/settings/settings_view.h"
#include "ui/theme.h"
#include "ui/training/training_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

MainView::MainView(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    // The outer layout must exist by now, as build() adds to it through layout(). The signals are
    // connected afterwards, so showRoute() finds pages_ set.
    build();
    AppModel* model = &controller_->model();
    connect(model, &AppModel::routeChanged, this, &MainView::showRoute);
    connect(model, &AppModel::trainingChanged, this, &MainView::showRoute);
    connect(model, &AppModel::settingsChanged, this, [this] {
        // Other settings leave the content alone. Two language changes before the timer fires make
        // one build, which reads the language current by then.
        if (controller_->model().settings().mainLanguage == language_ || rebuildQueued_)
            return;
        // Made anew after the change has been told to everyone: the control that changed the
        // language may be among what goes.
        rebuildQueued_ = true;
        QPointer<MainView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->build();
        });
    });
}

void MainView::build()
{
    // Cleared first, so a language change from here on can queue another build.
    rebuildQueued_ = false;
    language_ = controller_->model().settings().mainLanguage;
    if (content_) {
        // The old content stays in the layout until it is really deleted; hidden, it takes no room
        // beside the new one.
        content_->hide();
        content_->deleteLater();
        settings_ = nullptr;
    }
    // These pages are children of the old content and go with it. A pointer left set would make
    // the functions that create pages on demand hand out a widget of the old tree.
    behaviorSettings_ = nullptr;
    schedule_ = nullptr;
    training_ = nullptr;
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    // The one pixel at the top stays uncovered for the rule that paintEvent() draws.
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);

    auto* stack = new QWidget(content_);
    pages_ = new QStackedLayout(stack);
    column->addWidget(stack, 1);

    behaviors_ = new QWidget(stack);
    auto* row = new QHBoxLayout(behaviors_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    projects_ = new ProjectsList(controller_, behaviors_);
    row->addWidget(projects_);
    pane_ = new BehaviorPane(controller_, behaviors_);
    row->addWidget(pane_, 1);
    pages_->addWidget(behaviors_);

    placeholder_ = new QLabel(stack);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setFont(Theme::small());
    tint(placeholder_, QPalette::WindowText, Theme::dim());
    pages_->addWidget(placeholder_);
    empty_ = new QWidget(stack);
    pages_->addWidget(empty_);

    status_ = new StatusBar(controller_, content_);
    column->addWidget(status_);
    layout()->addWidget(content_);
    showRoute();
    // The projects list of another language may be wider: the window's least width follows it.
    controller_->fitMainWindow();
}

QWidget* MainView::page() const
{
    return pages_->currentWidget();
}

QString MainView::placeholder() const
{
    return page() == placeholder_ ? placeholder_->text() : QString();
}

void MainView::showTraining()
{
    Training* running = controller_->model().training().get();
    // The view is tied to one training: a signal about the same one keeps it and its edit, another
    // one gets a new view.
    if (!training_ || training_->training() != running) {
        dropTraining();
        training_ = new TrainingView(controller_, running, pages_->parentWidget());
        pages_->addWidget(training_);
    }
    pages_->setCurrentWidget(training_);
    training_->setFocus();
}

void MainView::dropTraining()
{
    // Leaving the page drops it with its unfinished edit.
    if (!training_)
        return;
    // removeWidget() only takes the view out of the stack; it remains a child of the stack's
    // widget, so it is hidden until its deferred deletion. The stack may move to a neighbouring
    // page here, which showRoute() then settles.
    pages_->removeWidget(training_);
    training_->hide();
    training_->deleteLater();
    training_ = nullptr;
}

void MainView::showRoute()
{
    const AppModel& model = controller_->model();
    QString name;
    if (model.route().page() != Route::Page::training)
        dropTraining();
    switch (model.route().page()) {
    case Route::Page::behaviors:
        pages_->setCurrentWidget(behaviors_);
        return;
    case Route::Page::settings:
        pages_->setCurrentWidget(settingsPage());
        return;
    case Route::Page::training:
        // Leaving the page ends no training; without one there is nothing to show.
        if (!model.training()) {
            // The training can end while its route stays, a case the check before the switch lets
            // through.
            dropTraining();
            pages_->setCurrentWidget(empty_);
            return;
        }
        showTraining();
        return;
    case Route::Page::behaviorSettings:
        pages_->setCurrentWidget(behaviorSettingsPage());
        behaviorSettings_->setFocus();
        return;
    case Route::Page::schedule:
        pages_->setCurrentWidget(schedulePage());
        return;
    }
    placeholder_->setText(name);
    pages_->setCurrentWidget(placeholder_);
}

// Adding the page does not bring it to the front; the caller does that.
BehaviorSettingsView* MainView::behaviorSettingsPage()
{
    if (!behaviorSettings_) {
        behaviorSettings_ = new BehaviorSettingsView(controller_, pages_->parentWidget());
        pages_->addWidget(behaviorSettings_);
    }
    return behaviorSettings_;
}

ScheduleView* MainView::schedulePage()
{
    if (!schedule_) {
        schedule_ = new ScheduleView(controller_, pages_->parentWidget());
        pages_->addWidget(schedule_);
    }
    return schedule_;
}

QWidget* MainView::settingsPage()
{
    if (!settings_) {
        auto* scroll = new QScrollArea(pages_->parentWidget());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(new SettingsView(controller_, scroll));
        pages_->addWidget(scroll);
        // The scroll area is the page and owns the view inside it.
        settings_ = scroll;
    }
    return settings_;
}

void MainView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::chrome());
    QColor rule = Theme::line();
    rule.setAlphaF(0.4);
    // Drawn after the ground, since at 0.4 opacity it blends with what lies beneath.
    painter.fillRect(QRect(0, 0, width(), 1), rule);
}

} // namespace tovanel
