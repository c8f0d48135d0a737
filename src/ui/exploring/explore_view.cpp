/*
 * Lays out the exploring window as a head, a row of chips and switches, a body and a foot, and
 * keeps them in step with the exploration. Controls call the exploration, and its signals come
 * back to the `show…` methods, which redraw the part concerned. `build` makes the whole content
 * and runs again when the main language changes, so the signal handlers go through the members
 * rather than holding on to particular widgets. The body is a stack that holds the conversation
 * and, while a record is being edited, its editor. The exploration is held by a guarded pointer
 * that is checked before use, since it may go first.
 */
#include "ui/exploring/explore_view.h"

#include "engine/engine.h"
#include "exploring/exploration.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/off_on.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/exploring/explore_conversation.h"
#include "ui/exploring/explore_left.h"
#include "ui/exploring/explore_parts.h"
#include "ui/exploring/record_editor.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// A band on the chrome colour, `height` high, padded 14 left and right.
QHBoxLayout* band(QWidget* widget, int height)
{
    widget->setAutoFillBackground(true);
    tint(widget, QPalette::Window, Theme::chrome());
    widget->setFixedHeight(height);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    return row;
}

} // namespace

// The outer layout must exist before `build`, which adds the content to it, and `build` must run
// before the connections, whose handlers use the widgets it makes. `around.model` must not be
// null.
ExploreView::ExploreView(Exploration* exploration, Around around, QWidget* parent)
    : QWidget(parent)
    , exploration_(exploration)
    , around_(std::move(around))
{
    setAutoFillBackground(true);
    tint(this, QPalette::Window, Theme::surface());
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    build();

    AppModel* model = around_.model;
    connect(model, &AppModel::settingsChanged, this, [this] {
        // Texts are translated when the widgets are made, so only a new main language calls for a
        // rebuild; other settings changes return here. A second change before the timer fires
        // returns too, and `build` clears the flag.
        if (around_.model->settings().mainLanguage == language_ || rebuildQueued_)
            return;
        // Made anew after the change has been told to everyone.
        rebuildQueued_ = true;
        QTimer::singleShot(0, this, [this] { build(); });
    });
    // The head and the chips carry names of projects and behaviors, which a change of the projects
    // may alter.
    connect(model, &AppModel::projectsChanged, this, [this] {
        showName();
        showChips();
    });
    connect(exploration, &Exploration::widenedChanged, this, &ExploreView::showChips);
    // Brings the switch in line with the exploration when the value was changed from elsewhere.
    // `act_` is read when the signal arrives, so this still reaches the right switch after a
    // rebuild.
    connect(exploration, &Exploration::actChanged, this, [this] {
        if (exploration_)
            act_->setOn(exploration_->act());
    });
    connect(exploration, &Exploration::selfImproveChanged, this, [this] {
        if (exploration_)
            selfImprove_->setOn(exploration_->selfImprove());
    });
    connect(exploration, &Exploration::editingChanged, this, &ExploreView::showEditing);
    connect(exploration, &Exploration::askedChanged, this, &ExploreView::showFoot);
    connect(exploration, &Exploration::answeredChanged, this, &ExploreView::showFoot);
    connect(exploration, &Exploration::recordsChanged, this, &ExploreView::showFoot);
    connect(exploration, &Exploration::pausedChanged, this, &ExploreView::showFoot);
}

// Reads the exploration without a check, so the caller has to make sure it is still there, as
// `showChips` does.
QString ExploreView::levelTitle() const
{
    const ExploreLevel& level = exploration_->level();
    const QString name = Exploration::name(level, *around_.model);
    switch (level.kind()) {
    case ExploreLevel::Kind::project:
        return L10n::text(QStringLiteral("Project · {name}"), { { QStringLiteral("name"), name } });
    case ExploreLevel::Kind::behavior:
        return L10n::text(QStringLiteral("Behavior · {name}"), { { QStringLiteral("name"), name } });
    // Has no name to show, so it leaves the switch for the plain title below.
    case ExploreLevel::Kind::system:
        break;
    }
    return L10n::text(QStringLiteral("System"));
}

// Reads the layout rather than the child widgets, so chips already taken out and waiting for
// deletion are not counted.
QList<ExploreChip*> ExploreView::chips() const
{
    QList<ExploreChip*> list;
    for (int i = 0; i < chipsRow_->count(); ++i) {
        if (auto* chip = qobject_cast<ExploreChip*>(chipsRow_->itemAt(i)->widget()))
            list.append(chip);
    }
    return list;
}

bool ExploreView::showsConversation() const
{
    return body_->currentWidget() == conversation_;
}

// Replaces everything under `content_` and then fills in what changes through the four `show…`
// calls at the end. Nothing is kept from the old widgets, so text typed in an open editor does not
// survive a rebuild.
void ExploreView::build()
{
    rebuildQueued_ = false;
    if (!exploration_)
        return;
    // Remembered so that the next settings change can be compared with the language these texts
    // were made in.
    language_ = around_.model->settings().mainLanguage;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // The old editor goes with the old content. Were the pointer kept, `showEditing` would find
    // the same record name and return, leaving the new body without an editor.
    editor_ = nullptr;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* bands = new QVBoxLayout(content_);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);

    // The head.
    auto* head = new QWidget(content_);
    QHBoxLayout* headRow = band(head, 44);
    headRow->addWidget(new MarkView(16, around_.mood, head), 0, Qt::AlignVCenter);
    headRow->addWidget(themedText(
        L10n::text(QStringLiteral("Exploring")), Theme::font(13, QFont::DemiBold), Theme::text(), head));
    levelName_ = new PlainLabel(head);
    levelName_->setFont(Theme::body());
    tint(levelName_, QPalette::WindowText, Theme::quiet());
    headRow->addWidget(levelName_);
    headRow->addStretch(1);
    mainWindow_ = OutlineButtonStyle::apply(new QPushButton(head));
    mainWindow_->setIcon(Symbol::icon(Symbol::Shape::arrowUpForwardSquare, 14, Theme::text()));
    mainWindow_->setFixedSize(30, 26);
    mainWindow_->setToolTip(L10n::text(QStringLiteral("Open the main window")));
    connect(mainWindow_, &QPushButton::clicked, this, [this] {
        if (around_.showMainWindow)
            around_.showMainWindow();
    });
    headRow->addWidget(mainWindow_);
    bands->addWidget(head);
    bands->addWidget(ruleLine(content_));

    // The row of chips and switches.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(themedText(L10n::text(QStringLiteral("Sees")), Theme::small(), Theme::quiet(), content_));
    chipsRow_ = new QHBoxLayout;
    chipsRow_->setSpacing(10);
    row->addLayout(chipsRow_);
    row->addStretch(1);
    row->addWidget(themedText(L10n::text(QStringLiteral("Act")), Theme::small(), Theme::quiet(), content_));
    // Captured by the callbacks below, which may be called after the exploration is gone and then
    // do nothing.
    QPointer<Exploration> held = exploration_;
    act_ = new OffOn(exploration_->act(), [held](bool on) {
        if (held)
            held->setAct(on);
    });
    act_->setToolTip(L10n::text(QStringLiteral(
        "On, it may propose an action to learn something, done only on your yes, and an order you give is "
        "done at once — clicks, scrolls and keys only, inside the views. Ctrl+Alt+Backspace stops it.")));
    row->addWidget(act_);
    row->addSpacing(6);
    row->addWidget(
        themedText(L10n::text(QStringLiteral("Self-improve")), Theme::small(), Theme::quiet(), content_));
    selfImprove_ = new OffOn(exploration_->selfImprove(), [held](bool on) {
        if (held)
            held->setSelfImprove(on);
    });
    selfImprove_->setToolTip(L10n::text(QStringLiteral("On, it may propose a rewrite of a behavior's "
                                                       "instructions from what you explain, kept only "
                                                       "when you accept it. Off, it only records.")));
    row->addWidget(selfImprove_);
    bands->addLayout(row);
    bands->addWidget(ruleLine(content_));

    // The body.
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    left_ = new ExploreLeft(exploration_, around_.model, around_.engine, content_);
    body->addWidget(left_);
    body->addWidget(ruleLine(content_, Qt::Vertical));
    auto* right = new QWidget(content_);
    // Only one of its widgets shows at a time; `showEditing` chooses which.
    body_ = new QStackedLayout(right);
    // Waiting times run on the engine's clock when there is an engine, so both count alike, and
    // otherwise on the system's.
    conversation_ = new ExploreConversation(
        exploration_, around_.model, around_.engine ? around_.engine->clock() : Clock::system(), right);
    body_->addWidget(conversation_);
    connect(conversation_, &ExploreConversation::settingsAsked, this, [this] {
        if (around_.openSettings)
            around_.openSettings();
    });
    body->addWidget(right, 1);
    bands->addLayout(body, 1);
    bands->addWidget(ruleLine(content_));

    // The foot.
    auto* foot = new QWidget(content_);
    QHBoxLayout* footRow = band(foot, 48);
    footText_ = themedText(QString(), Theme::mono(), Theme::quiet(), foot);
    footRow->addWidget(footText_);
    footRow->addStretch(1);
    pause_ = OutlineButtonStyle::apply(new QPushButton(foot));
    connect(pause_, &QPushButton::clicked, this, [held] {
        // Reads the state at the click rather than at the build, so one handler serves both Pause
        // and Resume.
        if (held)
            held->setPaused(!held->paused());
    });
    footRow->addWidget(pause_);
    stop_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Stop exploring")), foot));
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (around_.stopExploring)
            around_.stopExploring();
    });
    footRow->addWidget(stop_);
    bands->addWidget(foot);

    // These need the labels, the chip row, the body and the foot made above, so they come last.
    showName();
    showChips();
    showEditing();
    showFoot();
}

void ExploreView::showName()
{
    if (exploration_)
        levelName_->setText(Exploration::name(exploration_->level(), *around_.model));
}

// Makes the row anew: the level's own chip, fixed and on, then one for each wider level that can
// be added. A system level shows one chip, a project level adds System, and a behavior level has
// its project between the two when that project is found.
void ExploreView::showChips()
{
    if (!exploration_)
        return;
    emptyLayout(chipsRow_);
    QPointer<Exploration> held = exploration_;
    const auto add = [&](const QString& title, bool on, bool fixed, std::function<void()> press) {
        auto* chip = new ExploreChip(title, on, fixed, content_);
        // A fixed chip is given no action, and the null function is skipped here.
        if (press)
            connect(chip, &QAbstractButton::clicked, this, std::move(press));
        chipsRow_->addWidget(chip);
    };
    add(levelTitle(), true, true, nullptr);
    const ExploreLevel::Kind kind = exploration_->level().kind();
    if (kind == ExploreLevel::Kind::system)
        return;
    if (kind == ExploreLevel::Kind::behavior) {
        if (const std::optional<Project> project = exploration_->project()) {
            // Taken when the chip is drawn and kept in its handler, so a press undoes what the
            // chip shows. `widenedChanged` makes the chips again, which renews the captured value.
            const bool on = exploration_->widened() >= 1;
            add(L10n::text(QStringLiteral("Project · {name}"), { { QStringLiteral("name"), project->name } }),
                on, false, [held, on] {
                    if (!held)
                        return;
                    // The argument tells the two chips apart: true from the project's chip, false
                    // from the System chip below.
                    if (on)
                        held->narrow(true);
                    else
                        held->widen(true);
                });
        }
    }
    const bool system = exploration_->includesSystem();
    add(L10n::text(QStringLiteral("System")), system, false, [held, system] {
        if (!held)
            return;
        if (system)
            held->narrow(false);
        else
            held->widen(false);
    });
}

// Chooses between three cases: no record shows the conversation, the record already open leaves
// the editor alone, and another record replaces it. With "a" open, a signal that still names "a"
// changes nothing, while "b" discards the editor of "a" and makes a new one.
void ExploreView::showEditing()
{
    if (!exploration_)
        return;
    const std::optional<RecordFile>& editing = exploration_->editing();
    if (!editing) {
        // The conversation comes to the front before the editor leaves the stack, so the stack
        // does not have to pick a widget by itself.
        body_->setCurrentWidget(conversation_);
        if (editor_) {
            body_->removeWidget(editor_);
            editor_->hide();
            editor_->deleteLater();
            // Cleared because the widget is only scheduled for deletion; the next record opened
            // must not be compared with it.
            editor_ = nullptr;
        }
        return;
    }
    // Another record replaces the copy; the same one keeps what was typed (a refused save).
    if (editor_ && editor_->file().name == editing->name)
        return;
    if (editor_) {
        body_->removeWidget(editor_);
        editor_->hide();
        editor_->deleteLater();
    }
    QPointer<Exploration> held = exploration_;
    // The editor gets a copy of the record and two callbacks, one to save and one to close.
    // Closing only clears the record in the exploration; the editor itself is taken down by the
    // first branch above when `editingChanged` arrives.
    editor_ = new RecordEditor(
        *editing,
        [held](const RecordFile& file) {
            if (held)
                held->saveRecord(file);
        },
        [held] {
            if (held)
                held->setEditing(std::nullopt);
        });
    body_->addWidget(editor_);
    // Adding to a stack that already has a widget does not bring the new one to the front, so it
    // is chosen here.
    body_->setCurrentWidget(editor_);
}

void ExploreView::showFoot()
{
    if (!exploration_)
        return;
    footText_->setText(ExploreConversation::foot(*exploration_));
    // The button names what a press will do, not the present state: it reads Resume while paused.
    pause_->setText(
        exploration_->paused() ? L10n::text(QStringLiteral("Resume")) : L10n::text(QStringLiteral("Pause")));
}

} // namespace tovanel
