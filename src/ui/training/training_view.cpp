/*
 * Builds the screen where a behavior's instructions are worked out with a model, and keeps it in
 * step with a Training object. Clicks call the training, the controller or the model; the
 * training's change signals lead back to refresh, which reads the state anew and sets the widgets.
 * Turns and input text have their own handlers and do not pass through refresh. The view's own
 * state is mainly editing_, the draft of the instructions, which reaches the training only through
 * finishEditing. The constructor has to build all parts before the first refresh, since that uses
 * their widgets.
 */
#include "ui/training/training_view.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "model/settings.h"
#include "text/l10n.h"
#include "training/training.h"
#include "ui/behavior/identification_face.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/flow.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/controls/wait_lines.h"
#include "ui/editor/chat_input.h"
#include "ui/editor/instructions_editor.h"
#include "ui/editor/reference_notes.h"
#include "ui/theme.h"
#include "ui/training/conversation.h"
#include "ui/training/steps.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tovanel {

// The snapshot looked at, boxed with what the last analysis found in it when it was this one.
class ShotBox : public QWidget {
public:
    explicit ShotBox(QWidget* parent)
        : QWidget(parent)
    {
        setMinimumHeight(90);
        setMaximumHeight(250);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The width is what the left column leaves inside its margins: 456 - 2 * 24 = 408. The height
    // is the maximum set above.
    QSize sizeHint() const override { return { 408, 250 }; }

    // Sets what is painted; unlike QWidget::show it does not make the widget visible. It runs on
    // every refresh, so the PNG is decoded only when the shot's id changes. Without a shot, or
    // with data that does not decode, the image stays null and the box says so in words.
    void show(const std::optional<Shot>& shot, const std::optional<Training::Analysis>& analysis)
    {
        const QUuid id = shot ? shot->id : QUuid();
        if (id != shotID_) {
            shotID_ = id;
            image_ = QImage();
            if (shot)
                image_.loadFromData(shot->png, "PNG");
        }
        // Worked out anew even for the same shot, because a later analysis may have arrived.
        // Results of another shot are dropped, as their boxes would not fit this picture. An empty
        // list of finds still counts as a result.
        found_.reset();
        if (shot && analysis && analysis->shot == shot->id)
            found_ = analysis->found;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Theme::chrome());
        const QRect inside = rect().adjusted(6, 6, -6, -6);
        if (image_.isNull()) {
            painter.setPen(Theme::quiet());
            painter.setFont(Theme::small());
            painter.drawText(rect(), Qt::AlignCenter, L10n::text(QStringLiteral("No snapshot")));
        } else if (found_) {
            painter.save();
            // The painter is moved because BoxedImage is given only a size, not a place; the
            // restore brings the origin back for the border below.
            painter.translate(inside.topLeft());
            // Found objects are drawn as seen, never as acted on.
            BoxedImage::paint(painter, inside.size(), image_, *found_, [](int) { return false; });
            painter.restore();
        } else {
            // Fits the whole picture and centres it. In a 408 by 250 box the inner area is 396 by
            // 238, so a 1600 by 900 shot becomes 396 by 222 with 8 pixels free above and below. A
            // small shot is enlarged the same way.
            const QSize fitted = image_.size().scaled(inside.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(), fitted);
            target.moveCenter(inside.center());
            painter.drawImage(target, image_);
        }
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QUuid shotID_;
    QImage image_;
    std::optional<QList<Found>> found_;
};

namespace {

// The primary style has no disabled look: a held-back main action is drawn at half strength here,
// so "Next" and "Save" do not seem to refuse a click for no reason.
void enableMain(QPushButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // The effect is made on the first call and reused after that; the button owns it. Setting a
    // new one each time would delete and replace the old one on every refresh.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.45);
}

QPushButton* outline(const L10n::Key& key, QWidget* parent)
{
    return OutlineButtonStyle::apply(new QPushButton(L10n::text(key), parent));
}

// The instructions box's frame: a 1-pixel rounded edge in the line colour.
class BoxFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// Under the reference notes: the surface, slightly see-through.
class NotesBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A copy of the theme's colour, so the lowered alpha stays in this block.
        QColor fill = Theme::surface();
        fill.setAlphaF(0.92);
        painter.fillRect(rect(), fill);
    }
};

} // namespace

// The training must exist here: header, right and footer read its mode, kind or waits directly.
// Later handlers test training_ first, because it may be gone by the time they run.
TrainingView::TrainingView(AppController* controller, Training* training, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , training_(training)
{
    // The view itself must be able to hold the focus: finishEditing gives it back here, and Escape
    // is handled in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(ruleLine(this));
    auto* middle = new QWidget(this);
    middle->setMinimumHeight(0);
    auto* middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->setSpacing(0);
    middleRow->addWidget(left());
    middleRow->addWidget(ruleLine(middle, Qt::Vertical));
    middleRow->addWidget(right(), 1);
    column->addWidget(middle, 1);
    column->addWidget(ruleLine(this));
    column->addWidget(footer());

    // All these signals end in the same full refresh, so their order does not matter. A new signal
    // whose value is shown by refresh has to be added here, or its change stays unseen until
    // another one fires.
    const auto follow
        = [this](auto signal) { connect(training_.data(), signal, this, &TrainingView::refresh); };
    follow(&Training::nameChanged);
    follow(&Training::instructionsChanged);
    follow(&Training::shotsChanged);
    follow(&Training::shownChanged);
    follow(&Training::suggestionChanged);
    follow(&Training::busyChanged);
    follow(&Training::updatingChanged);
    follow(&Training::analyzingChanged);
    follow(&Training::openingArrivedChanged);
    follow(&Training::takeProblemChanged);
    follow(&Training::refineModelChanged);
    follow(&Training::refineThinkingChanged);
    follow(&Training::analysisChanged);
    follow(&Training::asIfTextChanged);
    follow(&Training::compiledChanged);
    // Kept apart from refresh, so that a change of busy state or name does not touch the
    // transcript.
    connect(training_.data(), &Training::turnsChanged, this, [this] {
        if (training_)
            conversation_->setTurns(training_->turns());
    });
    connect(training_.data(), &Training::inputChanged, this, [this] {
        if (training_)
            input_->setText(training_->input());
    });
    AppModel* model = &controller_->model();
    // The watching flag comes from the model's behaviors and the menus from its settings, neither
    // of which the training's own signals cover.
    connect(model, &AppModel::projectsChanged, this, &TrainingView::refresh);
    connect(model, &AppModel::settingsChanged, this, &TrainingView::refresh);
    // The signals report later changes only, so the turns and input that are already there are put
    // in once by hand.
    conversation_->setTurns(training_->turns());
    input_->setText(training_->input());
    refresh();
}

Training* TrainingView::training() const
{
    return training_.data();
}

// The cast here relies on band giving its widget a horizontal layout; footer does the same. A
// fresh behavior gets its fixed title here, while for the other modes refresh fills in the name.
QWidget* TrainingView::header()
{
    QWidget* made = band(this, 28, 28, 32);
    auto* row = static_cast<QHBoxLayout*>(made->layout());
    const Training::Mode::Kind mode = training_->mode().kind;
    name_ = new PlainLabel(made);
    name_->setFont(Theme::heading());
    tint(name_, QPalette::WindowText, Theme::text());
    row->addWidget(name_);
    if (mode == Training::Mode::Kind::fresh) {
        name_->setText(L10n::text(QStringLiteral("New behavior")));
        // Training is the second of the three steps, so the marker for \"Area\" is already ticked.
        row->addWidget(new Steps(2, training_->kind(), made));
    } else {
        const QString what = mode == Training::Mode::Kind::refine
            ? L10n::text(QStringLiteral("Refine instructions"))
            : L10n::text(QStringLiteral("Refine with the model"));
        row->addWidget(themedText(what, Theme::body(), Theme::quiet(), made));
    }
    row->addStretch(1);
    return made;
}

// Builds the left column from top to bottom: tools, the line for a failed snapshot, the picture,
// the browsing row, the watching switch and the instructions. Texts and states that depend on the
// training are left to refresh.
QWidget* TrainingView::left()
{
    auto* outer = new QWidget(this);
    outer->setFixedWidth(456);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    // The tools break into a second line where their words are long rather than being cut.
    auto* tools = new Flow(8, 8);
    takeSnapshot_ = outline(QStringLiteral("Take snapshot"), outer);
    connect(takeSnapshot_, &QPushButton::clicked, this, [this] {
        if (training_)
            training_->takeSnapshot();
    });
    tools->addWidget(takeSnapshot_);
    flags_ = outline(QStringLiteral("Flags"), outer);
    flags_->setToolTip(L10n::text(
        QStringLiteral("Each flag this behavior can read, live, and as if — for the analysis only.")));
    connect(flags_, &QPushButton::clicked, this, [this] {
        if (training_)
            controller_->showFlags(*training_);
    });
    tools->addWidget(flags_);
    analyze_ = outline(QStringLiteral("AI: Analyze"), outer);
    analyze_->setToolTip(L10n::text(QStringLiteral(
        "Reads the snapshot shown exactly as watching would, under the instructions as they stand.")));
    connect(analyze_, &QPushButton::clicked, this, &TrainingView::analyzeShown);
    tools->addWidget(analyze_);
    column->addLayout(tools);

    takeProblem_ = new PlainLabel(outer);
    takeProblem_->setFont(Theme::small());
    takeProblem_->setWordWrap(true);
    tint(takeProblem_, QPalette::WindowText, Theme::trouble());
    column->addWidget(takeProblem_);

    shot_ = new ShotBox(outer);
    column->addWidget(shot_);

    auto* browse = new QHBoxLayout;
    browse->setSpacing(10);
    previous_ = outline(QStringLiteral("Previous"), outer);
    previous_->setIcon(Symbol::icon(Symbol::chevronBack(), 12, Theme::text(), Theme::dim()));
    // The index is not checked here; refresh keeps the button disabled at the first shot, and
    // \"Next\" at the last one.
    connect(previous_, &QPushButton::clicked, this, [this] {
        if (training_)
            training_->setShown(training_->shown() - 1);
    });
    browse->addWidget(previous_);
    // Wrapped rather than cut: the end says whether the shot goes with the next message.
    position_ = new QLabel(outer);
    position_->setTextFormat(Qt::PlainText);
    position_->setWordWrap(true);
    // Without a minimum of 0 a long word could push the two buttons out of the fixed column.
    position_->setMinimumWidth(0);
    position_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    position_->setFont(Theme::small());
    tint(position_, QPalette::WindowText, Theme::text());
    browse->addWidget(position_, 1);
    nextShot_ = outline(QStringLiteral("Next"), outer);
    nextShot_->setIcon(Symbol::icon(Symbol::chevronOn(), 12, Theme::text(), Theme::dim()));
    // Its chevron follows the word.
    nextShot_->setLayoutDirection(QGuiApplication::isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
    connect(nextShot_, &QPushButton::clicked, this, [this] {
        if (training_)
            training_->setShown(training_->shown() + 1);
    });
    browse->addWidget(nextShot_);
    column->addLayout(browse);

    switchRow_ = new QWidget(outer);
    auto* switchLine = new QHBoxLayout(switchRow_);
    switchLine->setContentsMargins(0, 0, 0, 0);
    switchLine->addStretch(1);
    // The false is only a starting value: refresh puts in the behavior's own flag or hides the
    // row. A click goes to setWatching of this view, and the switch moves when a later refresh
    // reads the changed flag.
    switch_ = new PausedWatching(
        false, [this](bool on) { setWatching(on); }, switchRow_);
    switchLine->addWidget(switch_);
    column->addWidget(switchRow_);

    // The only stretching item, so the instructions take the height the rest leaves over.
    column->addWidget(instructionsBox(), 1);
    return outer;
}

// The body is a stack of three pages: the editor, a note for when there is nothing to read, and
// the read-only text. Which page is up is decided in refreshInstructions alone.
QWidget* TrainingView::instructionsBox()
{
    auto* box = new BoxFrame(this);
    box->setMinimumHeight(70);
    auto* whole = new QVBoxLayout(box);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* title = themedText(L10n::text(QStringLiteral("This behavior's instructions")),
        Theme::font(13, QFont::DemiBold), Theme::text(), box);
    title->setToolTip(L10n::text(QStringLiteral("Built from the conversation. Refine it here at any time.")));
    // A long title in another language wraps rather than running under the buttons.
    title->setWordWrap(true);
    head->addWidget(title, 1);
    // The four buttons of this row work as two pairs: Regenerate and Edit while reading, Cancel
    // and Done while editing. They are all made here and shown or hidden by refreshInstructions.
    regenerate_ = plainTextButton(L10n::text(QStringLiteral("Regenerate")), box);
    connect(regenerate_, &QPushButton::clicked, this, &TrainingView::regenerateInstructions);
    head->addWidget(regenerate_);
    head->addSpacing(16);
    edit_ = plainTextButton(L10n::text(QStringLiteral("Edit")), box);
    connect(edit_, &QPushButton::clicked, this, &TrainingView::startEditing);
    head->addWidget(edit_);
    cancelEdit_ = plainTextButton(L10n::text(QStringLiteral("Cancel")), box);
    connect(cancelEdit_, &QPushButton::clicked, this, [this] { finishEditing(false); });
    head->addWidget(cancelEdit_);
    head->addSpacing(16);
    doneEdit_ = plainTextButton(L10n::text(QStringLiteral("Done|2")), box);
    tint(doneEdit_, QPalette::ButtonText, Theme::watchingDot());
    connect(doneEdit_, &QPushButton::clicked, this, [this] { finishEditing(true); });
    head->addWidget(doneEdit_);
    column->addLayout(head);

    body_ = new QStackedWidget(box);
    editor_ = new InstructionsEditor(body_);
    editor_->setAutoFillBackground(true);
    tint(editor_, QPalette::Window, Theme::field());
    // The draft follows each edit, but only while one is open: a late signal must not set editing_
    // again, since its having a value is what means edit mode.
    connect(editor_, &InstructionsEditor::textEdited, this, [this](const QString& text) {
        if (editing_)
            editing_ = text;
        refresh();
    });
    body_->addWidget(editor_);
    instructionsNote_ = new QLabel(body_);
    instructionsNote_->setTextFormat(Qt::PlainText);
    instructionsNote_->setWordWrap(true);
    instructionsNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instructionsNote_->setFont(Theme::body());
    tint(instructionsNote_, QPalette::WindowText, Theme::quiet());
    body_->addWidget(instructionsNote_);
    instructionsText_ = new QPlainTextEdit(body_);
    instructionsText_->setReadOnly(true);
    instructionsText_->setFrameShape(QFrame::NoFrame);
    instructionsText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Wrapped at the box's width: a line never needs a horizontal bar.
    instructionsText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    instructionsText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    instructionsText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    instructionsText_->setFont(Theme::font(13, QFont::Normal));
    // Removes the document's own margin, so the text starts at the same left edge as the title.
    instructionsText_->document()->setDocumentMargin(0);
    QPalette palette = instructionsText_->palette();
    // A see-through base lets the box show behind the text instead of a field of another colour.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::text());
    instructionsText_->setPalette(palette);
    body_->addWidget(instructionsText_);
    column->addWidget(body_, 1);
    whole->addLayout(column, 1);

    // Added to the outer layout and not to the padded column, so its background runs the full
    // width of the box while the notes keep the 16-pixel side margins.
    notesBlock_ = new NotesBlock(box);
    auto* notesRow = new QHBoxLayout(notesBlock_);
    notesRow->setContentsMargins(16, 0, 16, 8);
    notes_ = new ReferenceNotes(notesBlock_);
    notesRow->addWidget(notes_);
    whole->addWidget(notesBlock_);
    return box;
}

// Builds the conversation, the wait lines, the input row and the two menus. Only the conversation
// stretches; the input sits at the bottom of its row and so grows upwards.
QWidget* TrainingView::right()
{
    auto* made = new QWidget(this);
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    conversation_ = new Conversation(controller_->engine().clock(), made);
    connect(conversation_, &Conversation::settingsAsked, this, [this] { controller_->openSettings(); });
    // The failed message is back in the box (or the opening still to come): sending asks again.
    connect(conversation_, &Conversation::retryAsked, this, [this] {
        if (training_)
            training_->send();
    });
    column->addWidget(conversation_, 1);
    waitLines_ = new WaitLines(controller_->engine().clock(), training_->waits(), made);
    column->addWidget(waitLines_);
    column->addWidget(ruleLine(made));

    auto* area = new QVBoxLayout;
    area->setContentsMargins(20, 20, 20, 20);
    area->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    input_ = new ChatInput(made);
    input_->setAutoFillBackground(true);
    tint(input_, QPalette::Window, Theme::field());
    // The callback outlives any single state of the training, so it answers with an empty list
    // once the training is gone.
    input_->setOffer(
        [this](const QStringList& before) { return training_ ? training_->offered(before) : QStringList(); });
    // Input text goes both ways: typing is stored in the training here, and the training's
    // inputChanged writes it back into the box.
    connect(input_, &ChatInput::textEdited, this, [this](const QString& text) {
        if (training_)
            training_->setInput(text);
    });
    // A suggestion is dropped as soon as the input holds text of its own; a change that leaves it
    // empty keeps the suggestion.
    connect(input_, &ChatInput::changed, this, [this] {
        if (training_ && !training_->input().isEmpty())
            training_->setSuggestion(std::nullopt);
    });
    connect(input_, &ChatInput::send, this, [this] {
        if (training_)
            training_->send();
    });
    connect(input_, &ChatInput::accept, this, [this] {
        if (!training_ || !training_->suggestion())
            return;
        // Copied before anything is set: filling the input can run the handler above, which clears
        // the suggestion the text comes from.
        const QString taken = *training_->suggestion();
        training_->setInput(taken);
        training_->setSuggestion(std::nullopt);
    });
    first->addWidget(input_, 1, Qt::AlignBottom);
    // Made without a label, since sendLabel gives it one on each refresh.
    send_ = OutlineButtonStyle::apply(new QPushButton(made));
    send_->setFixedHeight(40);
    connect(send_, &QPushButton::clicked, this, [this] {
        if (training_)
            training_->send();
    });
    first->addWidget(send_, 0, Qt::AlignBottom);
    area->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    second->addWidget(
        themedText(L10n::text(QStringLiteral("Refine with")), Theme::body(), Theme::text(), made));
    modelMenu_ = new QComboBox(made);
    modelMenu_->setFixedWidth(300);
    modelMenu_->setFont(Theme::mono());
    // A menu row is an index into modelChoices_, which refreshMenus fills in the same order; an
    // index outside the list is ignored. Model and thinking level are chosen together, so each
    // menu passes on the other's present value.
    connect(modelMenu_, &QComboBox::activated, this, [this](int index) {
        if (fillingMenus_ || !training_ || index < 0 || index >= modelChoices_.size())
            return;
        training_->chooseRefining(modelChoices_[index], training_->thinking());
    });
    second->addWidget(modelMenu_);
    auto* thinking = themedText(L10n::text(QStringLiteral("Thinking")), Theme::body(), Theme::text(), made);
    thinking->setContentsMargins(10, 0, 0, 0);
    second->addWidget(thinking);
    thinkingMenu_ = new QComboBox(made);
    thinkingMenu_->setFixedWidth(110);
    connect(thinkingMenu_, &QComboBox::activated, this, [this](int index) {
        if (fillingMenus_ || !training_ || index < 0 || index >= levelChoices_.size())
            return;
        training_->chooseRefining(training_->ref(), levelChoices_[index]);
    });
    second->addWidget(thinkingMenu_);
    second->addStretch(1);
    area->addLayout(second);
    column->addLayout(area);
    return made;
}

// Makes one of two sets of buttons. A fresh behavior gets Back and Next, the other modes get
// Cancel, Compile and Save; refresh tells the sets apart by whether next_ is there.
QWidget* TrainingView::footer()
{
    QWidget* made = band(this, 24, 24, 8);
    auto* row = static_cast<QHBoxLayout*>(made->layout());
    if (training_->mode().kind == Training::Mode::Kind::fresh) {
        back_ = outline(QStringLiteral("Back"), made);
        connect(back_, &QPushButton::clicked, this, [this] { controller_->trainingBack(); });
        row->addWidget(back_);
        row->addStretch(1);
        // An identification behavior has no languages, so its label leaves them out just as
        // Steps::lastStep does.
        next_ = PrimaryButtonStyle::apply(new QPushButton(training_->kind() == BehaviorKind::identification
                ? L10n::text(QStringLiteral("Next: schedule"))
                : L10n::text(QStringLiteral("Next: schedule and languages")),
            made));
        // Leads on by changing the model's route; the footer itself saves nothing at this point.
        connect(
            next_, &QPushButton::clicked, this, [this] { controller_->model().setRoute(Route::schedule()); });
        row->addWidget(next_);
        return made;
    }
    cancel_ = outline(QStringLiteral("Cancel"), made);
    connect(cancel_, &QPushButton::clicked, this, [this] { controller_->trainingCancel(); });
    row->addWidget(cancel_);
    row->addStretch(1);
    compile_ = outline(QStringLiteral("Compile instructions"), made);
    compile_->setToolTip(L10n::text(
        QStringLiteral("Puts in what you told me that the instructions do not say yet, then compiles them "
                       "exactly as Save does and shows what they make. Nothing is saved.")));
    connect(compile_, &QPushButton::clicked, this, [this] {
        if (training_)
            training_->compileInstructions();
    });
    row->addWidget(compile_);
    // Only the label depends on this: both \"Save\" and \"Done\" end in the controller's
    // trainingSave.
    const bool refine = training_->mode().kind == Training::Mode::Kind::refine;
    save_ = PrimaryButtonStyle::apply(new QPushButton(
        refine ? L10n::text(QStringLiteral("Save")) : L10n::text(QStringLiteral("Done|1")), made));
    connect(save_, &QPushButton::clicked, this, [this] { controller_->trainingSave(); });
    row->addWidget(save_);
    return made;
}

// The order of the tests matters. While busy the button shows dots in every mode; a fresh training
// that is idle but still has no opening offers to try again; all else sends.
QString TrainingView::sendLabel(const Training& training)
{
    if (training.busy())
        return QStringLiteral("…");
    if (!training.openingArrived() && training.mode().kind == Training::Mode::Kind::fresh)
        return L10n::text(QStringLiteral("Try again"));
    return L10n::text(QStringLiteral("Send"));
}

// The current model is put first when the settings do not list it, so the menu can always show it.
// Candidates A and B with current C give C, A, B; with current B they stay A, B.
QList<ModelRef> TrainingView::refineChoices(const Settings& settings, const std::optional<ModelRef>& current)
{
    QList<ModelRef> choices = settings.defaultCandidates();
    if (current && !choices.contains(*current))
        choices.prepend(*current);
    return choices;
}

// A provider no longer in the settings shows as a question mark, so the model's own name stays
// readable.
QString TrainingView::modelText(const Settings& settings, const ModelRef& ref)
{
    const std::optional<Provider> provider = settings.provider(ref.provider);
    return ref.model + QStringLiteral(" · ") + (provider ? provider->name : QStringLiteral("?"));
}

// The levels depend on the provider's interface and on the model's on/off mark. Without a model or
// a known provider the list is empty; a model the provider does not list counts as having no such
// mark.
QList<Thinking> TrainingView::thinkingChoices(const Settings& settings, const std::optional<ModelRef>& ref)
{
    if (!ref)
        return {};
    const std::optional<Provider> provider = settings.provider(ref->provider);
    if (!provider)
        return {};
    const std::optional<ModelEntry> entry = provider->model(ref->model);
    return Thinking::offered(provider->api, entry && entry->onOff);
}

// The stored index counts from 0 and the text from 1: index 1 of three shots taken at 14:05:09
// gives \"2/3 · 14:05:09\". The closing words are added only while the shot has not been sent.
QString TrainingView::position(const Training& training)
{
    const std::optional<Shot> shot = training.shownShot();
    if (!shot)
        return QStringLiteral("0/0");
    QString text = QString::number(training.shown() + 1) + u'/' + QString::number(training.shots().size())
        + QStringLiteral(" · ") + shot->time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    if (!shot->sentHere)
        text += QStringLiteral(" · ") + L10n::text(QStringLiteral("goes with your next message"));
    return text;
}

// Sets each widget from the training's present state, whatever has changed, and may be called at
// any time. It must stay free of changes to the training, whose signals would call it again.
void TrainingView::refresh()
{
    if (!training_)
        return;
    const Training& t = *training_;
    const Training::Mode::Kind mode = t.mode().kind;
    if (mode != Training::Mode::Kind::fresh)
        name_->setText(t.name());

    takeSnapshot_->setToolTip(t.takeProblem()
            ? plainToolTip(*t.takeProblem())
            : L10n::text(
                QStringLiteral("A new snapshot of the area, shown here and sent with your next message.")));
    // A hidden label takes no room in the column, so without a problem there is no gap above the
    // picture.
    takeProblem_->setVisible(t.takeProblem().has_value());
    takeProblem_->setText(t.takeProblem().value_or(QString()));
    flags_->setVisible(!t.readable().isEmpty());
    flags_->setText(t.setByHand() ? L10n::text(QStringLiteral("Flags · set by hand"))
                                  : L10n::text(QStringLiteral("Flags")));
    analyze_->setText(t.analyzing() ? QStringLiteral("…") : L10n::text(QStringLiteral("AI: Analyze")));
    analyze_->setEnabled(!t.isWorking() && t.shownShot().has_value());

    shot_->show(t.shownShot(), t.analysis());
    previous_->setEnabled(t.shown() >= 1);
    // Without shots the right side is -1, so index 0 leaves the button disabled as well.
    nextShot_->setEnabled(t.shown() < t.shots().size() - 1);
    position_->setText(position(t));
    position_->setToolTip(position_->text());

    // Empty outside refine mode, and also when the model no longer has the behavior; in both cases
    // there is no flag to switch and the row is hidden.
    const std::optional<Behavior> refined = mode == Training::Mode::Kind::refine
        ? controller_->model().behavior(t.mode().behavior)
        : std::nullopt;
    switchRow_->setVisible(refined.has_value());
    if (refined)
        switch_->setWatching(refined->watching);

    refreshInstructions();

    send_->setText(sendLabel(t));
    // While AI: Analyze reads, a message would go without what it finds.
    send_->setEnabled(!t.busy() && !t.analyzing());
    input_->setSuggestion(t.suggestion());
    input_->setToolTip(t.suggestion()
            ? plainToolTip(*t.suggestion() + QStringLiteral("\n\n")
                + L10n::text(QStringLiteral("Tab takes the suggestion.")))
            : L10n::text(QStringLiteral(
                "Tell the model about this area… Press Return to send, Shift+Return for a new line.")));
    refreshMenus();

    if (next_) {
        // Instructions of nothing but blanks count as none. An open edit holds the button back
        // because the draft is not yet in the training and would be left behind.
        enableMain(next_,
            t.openingArrived() && !t.instructions().trimmed().isEmpty() && !editing_ && !t.analyzing());
    } else {
        // Held back during an edit for the same reason: compiling and saving would use the
        // training's text and not the draft.
        compile_->setEnabled(!t.isWorking() && !editing_);
        enableMain(save_, !editing_ && t.problems().isEmpty());
    }
}

// Picks the page of the body. The tests run from strongest to weakest: an open edit wins over a
// running update, so the editor is not pulled away while the model rewrites, and an update hides
// the old text.
void TrainingView::refreshInstructions()
{
    const Training& t = *training_;
    const bool editing = editing_.has_value();
    regenerate_->setVisible(!editing);
    edit_->setVisible(!editing);
    cancelEdit_->setVisible(editing);
    doneEdit_->setVisible(editing);
    regenerate_->setEnabled(!t.isWorking());
    // The text colour is set by hand along with the enabled state, so the button looks held back
    // too.
    tint(regenerate_, QPalette::ButtonText, t.isWorking() ? Theme::dim() : Theme::text());
    if (editing) {
        body_->setCurrentWidget(editor_);
    } else if (t.updating()) {
        instructionsNote_->setText(L10n::text(QStringLiteral("Updating…")));
        body_->setCurrentWidget(instructionsNote_);
    } else if (!t.instructions().isEmpty()) {
        // Setting the same text again would lose the reader's selection and scroll position, and
        // refresh runs often.
        if (instructionsText_->toPlainText() != t.instructions())
            instructionsText_->setPlainText(t.instructions());
        body_->setCurrentWidget(instructionsText_);
    } else {
        // The advice depends on the kind: for a translation Regenerate builds the instructions,
        // for the others the conversation is the way to them.
        instructionsNote_->setText(t.kind() == BehaviorKind::translation
                ? L10n::text(QStringLiteral(
                    "None yet. Regenerate builds them from the conversation, or Edit to write them."))
                : L10n::text(QStringLiteral(
                    "None yet. Ask in the conversation to have them written, or Edit to write them.")));
        body_->setCurrentWidget(instructionsNote_);
    }
    const QStringList problems = t.problems();
    const QStringList stubs = t.stubs();
    notes_->setNotes(problems, stubs);
    // The block goes away only when both lists are empty, so the box keeps no blank strip at its
    // foot.
    notesBlock_->setVisible(!problems.isEmpty() || !stubs.isEmpty());
}

// Brings both menus in line with the settings and the training's choice. The lists modelChoices_
// and levelChoices_ must match the menu rows one for one, as the click handlers use the row as an
// index into them.
void TrainingView::refreshMenus()
{
    const Training& t = *training_;
    const Settings& settings = controller_->model().settings();
    const std::optional<ModelRef> current = t.ref();
    // The handlers set up in right() do nothing while this is true, so filling the menus cannot
    // count as a choice by the user.
    fillingMenus_ = true;
    // Filled again only when the items change, so an open menu stays open while the training moves on.
    auto fill = [](QComboBox* menu, const QStringList& items) {
        QStringList shown;
        for (int i = 0; i < menu->count(); ++i)
            shown.append(menu->itemText(i));
        if (shown == items)
            return;
        menu->clear();
        menu->addItems(items);
    };
    modelChoices_ = refineChoices(settings, current);
    QStringList models;
    for (const ModelRef& choice : std::as_const(modelChoices_))
        models.append(modelText(settings, choice));
    fill(modelMenu_, models);
    // With no current model nothing is selected. Otherwise the index is found for certain, because
    // refineChoices has put the current model into the list.
    modelMenu_->setCurrentIndex(current ? int(modelChoices_.indexOf(*current)) : -1);
    levelChoices_ = thinkingChoices(settings, current);
    QStringList levels;
    for (const Thinking& level : std::as_const(levelChoices_))
        levels.append(level.title());
    fill(thinkingMenu_, levels);
    // A level that this model does not offer is not found and gives -1, which leaves the menu
    // without a selection.
    thinkingMenu_->setCurrentIndex(int(levelChoices_.indexOf(t.thinking())));
    fillingMenus_ = false;
}

// Runs on a click in the switch. The behavior is looked up again first, since the mode may carry
// no id and the behavior may have left the model since the switch was drawn.
void TrainingView::setWatching(bool on)
{
    if (!training_)
        return;
    const std::optional<QUuid> id = training_->mode().behaviorID();
    if (!id || !controller_->model().behavior(*id))
        return;
    controller_->model().updateBehavior(*id, [on](Behavior& behavior) {
        // Pausing also clears act, so watching again later does not bring acting back by itself;
        // switching on leaves act as it is.
        behavior.watching = on;
        if (!on)
            behavior.act = false;
    });
    // Comes after the model's update, so the engine works from the new flag.
    controller_->engine().sync();
}

void TrainingView::startEditing()
{
    if (!training_)
        return;
    // The copy is taken once: a rewrite by the model meanwhile does not reach the editor.
    editing_ = training_->instructions();
    editor_->setText(*editing_);
    // From here on editing_ has a value, so this brings up the editor's page; the focus is set
    // after it, when that page is the visible one.
    refresh();
    editor_->textView()->setFocus();
}

// Ends an edit: keep true hands the draft to the training, false drops it and leaves the training
// untouched. A call with no edit open does nothing.
void TrainingView::finishEditing(bool keep)
{
    if (!editing_)
        return;
    // The draft is taken out and edit mode ended before the training is told, because
    // setInstructions can set off a refresh, which should already find the view in reading mode.
    const QString edited = *editing_;
    editing_.reset();
    if (keep && training_) {
        training_->setInstructions(edited);
        training_->setUntold(false);
    }
    refresh();
    // The editor's page is no longer up, so the view takes the keyboard and Escape goes on
    // working.
    setFocus();
}

void TrainingView::regenerateInstructions()
{
    if (training_)
        training_->regenerate();
}

void TrainingView::analyzeShown()
{
    if (training_)
        training_->analyze();
}

// Accepting the event keeps Escape from travelling on to the parent; other keys take the base
// class's usual way.
void TrainingView::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches here only when no input inside took it.
    if (event->key() == Qt::Key_Escape) {
        controller_->trainingCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Paints the ground for the whole view; child widgets that do not fill their own background show
// this surface.
void TrainingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
