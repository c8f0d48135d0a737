/*
 * Lists the flags a training can read, grouped by behavior, each with its live value and a field
 * for an as-if text. The training holds those texts and the fields mirror them: typing goes into
 * setAsIfText, and refresh, connected to the training's signals, reads them back. Signals of the
 * model and the engine pass through refreshSoon instead. refresh has two passes: it rebuilds the
 * rows only when the list's shape changed, then fills in the texts by position, so rowParts_,
 * fields_ and groupHeadings_ must keep the order of readable().
 */
#include "ui/flags/flags_view.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "flags/flag_value.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "text/times.h"
#include "training/training.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// A typed as-if text that counts for nothing: not blank, and not a value of the flag's kind.
bool unreadable(const QString& typed, const FlagSpec& spec)
{
    // Trimmed first, so " 5 " is judged as "5", and a field holding only spaces counts as blank,
    // not as a mistake.
    const QString trimmed = typed.trimmed();
    return !trimmed.isEmpty() && !FlagValue::typed(trimmed, spec);
}

} // namespace

FlagsView::FlagsView(
    AppController* controller, Training* training, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , training_(training)
    , close_(std::move(close))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    heading_ = new PlainLabel(this);
    heading_->setFont(Theme::heading());
    tint(heading_, QPalette::WindowText, Theme::text());
    column->addWidget(heading_);
    column->addWidget(ruleLine(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    list_->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The layout has to be set before setWidget takes the list; QScrollArea would not show it
    // properly with a layout added afterwards.
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(16);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    problem_ = new PlainLabel(this);
    problem_->setFont(Theme::small());
    problem_->setWordWrap(true);
    tint(problem_, QPalette::WindowText, Theme::trouble());
    column->addWidget(problem_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    clearAll_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Clear all")), this));
    done_ = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Done|3")), this));
    buttons->addWidget(clearAll_);
    buttons->addWidget(done_);
    column->addLayout(buttons);
    // An empty map drops the as-if texts of all flags in one change. The fields are not touched
    // here; refresh empties them when it reads the map back.
    connect(clearAll_, &QPushButton::clicked, this, [this] {
        if (training_)
            training_->setAsIfText({});
    });
    connect(done_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });

    AppModel* model = &controller_->model();
    Engine* engine = &controller_->engine();
    connect(model, &AppModel::projectsChanged, this, &FlagsView::refreshSoon);
    connect(engine, &Engine::flagValuesChanged, this, &FlagsView::refreshSoon);
    connect(engine, &Engine::stoppedSinceChanged, this, &FlagsView::refreshSoon);
    // These two redraw at once instead of through refreshSoon, so the verdict on a typed text
    // follows it directly. The training must exist here; later uses check whether it is still
    // there.
    connect(training_.data(), &Training::nameChanged, this, &FlagsView::refresh);
    connect(training_.data(), &Training::asIfTextChanged, this, &FlagsView::refresh);
    refresh();
}

QString FlagsView::heading() const
{
    return heading_->text();
}

QStringList FlagsView::rowTexts() const
{
    QStringList texts;
    // One entry per row, its two labels joined by a line break. The first part is the label's rich
    // text with its span tags, as refresh set it, not the bare words on the screen.
    for (const Row& row : rowParts_)
        texts.append(row.reference->text() + u'\n' + row.live->text());
    return texts;
}

QString FlagsView::problem() const
{
    // Asks whether the label would show if this view did, so the answer also holds while the
    // view's window is hidden.
    return problem_->isVisibleTo(this) ? problem_->text() : QString();
}

QString FlagsView::emptyText() const
{
    // The notice exists only while the last build of the rows found nothing readable.
    return empty_ ? empty_->text() : QString();
}

// Joins name, project and state into one line, such as "Door  ·  in Home  ·  watching". The
// project is found by searching the projects for the behavior's id; with no match its name stays
// empty.
QString FlagsView::header(const AppController& controller, const Behavior& behavior)
{
    QString project;
    for (const Project& each : controller.model().projects()) {
        const bool holds = std::any_of(each.behaviors.cbegin(), each.behaviors.cend(),
            [&behavior](const Behavior& b) { return b.id == behavior.id; });
        if (holds) {
            project = each.name;
            break;
        }
    }
    QString state;
    // A stop noted by the engine comes first and wins over the behavior's own setting: a behavior
    // with watching on still reads "not watching since" while it has an entry here.
    const auto stopped = controller.engine().stoppedSince().constFind(behavior.id);
    if (stopped != controller.engine().stoppedSince().constEnd())
        state = L10n::text(QStringLiteral("not watching since {time}"),
            { { QStringLiteral("time"), Times::shortText(*stopped, controller.engine().clock()) } });
    else
        state = behavior.watching ? L10n::text(QStringLiteral("watching"))
                                  : L10n::text(QStringLiteral("not watching"));
    const QString dot = QStringLiteral("  ·  ");
    return behavior.name + dot
        + L10n::text(QStringLiteral("in {project}"), { { QStringLiteral("project"), project } }) + dot
        + state;
}

void FlagsView::refreshSoon()
{
    // A publication changes several readings one after the other: one redraw for all of them.
    if (refreshQueued_)
        return;
    // A refresh called directly also clears this flag; the timer already started then still fires
    // and merely refreshes once more.
    refreshQueued_ = true;
    QPointer<FlagsView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refresh();
    });
}

void FlagsView::refresh()
{
    refreshQueued_ = false;
    // Without its training the view keeps what it last showed.
    if (!training_)
        return;
    const Training& training = *training_;
    const Engine& engine = controller_->engine();
    heading_->setText(L10n::text(
        QStringLiteral("Flags · {behavior}"), { { QStringLiteral("behavior"), training.name() } }));
    // Read once for both passes, so the rows built and the rows filled come from the same list.
    const QList<Training::Readable> readable = training.readable();

    // A flat description of the rows: the behavior's id, then one tab-separated entry per flag.
    // Two behaviors with two flags and one flag give five entries. Readings are not part of it, so
    // a new value alone leaves the rows standing.
    QStringList shape;
    for (const Training::Readable& pair : readable) {
        shape.append(pair.behavior.id.toString());
        for (const FlagSpec& spec : pair.specs)
            shape.append(engine.asIfKey(pair.behavior, spec) + u'\t' + spec.name + u'\t' + spec.kindText());
    }
    // On the first run with nothing readable, both shapes are empty and equal; the second
    // condition is what gets the notice made then.
    if (shape != shape_ || (readable.isEmpty() && !empty_)) {
        // The rows are made again only when what they stand for changed, so typing keeps its field.
        shape_ = shape;
        // takeAt hands over the layout item, which is deleted here; the closing stretch is an item
        // without a widget. The widgets go by deleteLater because refresh can be running inside a
        // signal from one of these very fields.
        while (QLayoutItem* item = rows_->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // The old pointers must not outlive their widgets, and the new rows have to count from 0
        // again.
        rowParts_.clear();
        groupHeadings_.clear();
        fields_.clear();
        empty_ = nullptr;
        if (readable.isEmpty()) {
            empty_ = themedText(L10n::text(QStringLiteral("No other behavior publishes a flag yet.")),
                Theme::body(), Theme::quiet(), list_);
            rows_->addWidget(empty_);
        }
        for (const Training::Readable& pair : readable) {
            auto* group = new QWidget(list_);
            auto* groupColumn = new QVBoxLayout(group);
            groupColumn->setContentsMargins(0, 0, 0, 0);
            groupColumn->setSpacing(10);
            auto* title = new PlainLabel(group);
            title->setFont(Theme::font(13, QFont::DemiBold));
            tint(title, QPalette::WindowText, Theme::text());
            groupColumn->addWidget(title);
            groupHeadings_.append(title);
            for (const FlagSpec& spec : pair.specs) {
                auto* row = new QWidget(group);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(12, 0, 0, 0);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                auto* reference = new QLabel(row);
                reference->setTextFormat(Qt::RichText);
                reference->setFont(Theme::body());
                auto* live = new QLabel(row);
                // Plain text, so a value that contains something like <b> is shown as written.
                live->setTextFormat(Qt::PlainText);
                live->setFont(Theme::small());
                texts->addWidget(reference);
                texts->addWidget(live);
                line->addLayout(texts);
                line->addStretch(1);
                auto* field = new QLineEdit(row);
                field->setFixedSize(260, 32);
                field->setFrame(false);
                field->setTextMargins(8, 0, 8, 0);
                field->setFont(Theme::body());
                field->setPlaceholderText(FlagValue::asIfPrompt(spec));
                field->setToolTip(L10n::text(QStringLiteral("As if: empty is the live value. Set by hand for "
                                                            "the analysis only, never published or kept.")));
                QPalette palette = field->palette();
                palette.setColor(QPalette::Base, Theme::field());
                palette.setColor(QPalette::Text, Theme::text());
                palette.setColor(QPalette::PlaceholderText, Theme::dim());
                field->setPalette(palette);
                field->setStyleSheet(
                    QStringLiteral("QLineEdit { border: none; border-radius: 3px; background: %1; }")
                        .arg(Theme::field().name()));
                // Copied into the handler below, because `readable` and its specs are gone by the
                // time the user types.
                const QString key = engine.asIfKey(pair.behavior, spec);
                // textEdited comes only from the user's typing, not from setText, so the second
                // pass can fill the field without writing back into the training.
                connect(field, &QLineEdit::textEdited, this, [this, key](const QString& text) {
                    if (!training_)
                        return;
                    // The whole map is copied, changed in one place and set again, which keeps the
                    // texts of the other flags. Emptying a field stores an empty text under its
                    // key rather than removing the key.
                    QHash<QString, QString> texts = training_->asIfText();
                    texts.insert(key, text);
                    training_->setAsIfText(texts);
                });
                line->addWidget(field, 0, Qt::AlignTop);
                groupColumn->addWidget(row);
                // Appended together with the field, so one index names the same row in both lists.
                rowParts_.append({ key, reference, live });
                fields_.append(field);
            }
            rows_->addWidget(group);
        }
        // Takes the spare height, so a short list stays at the top.
        rows_->addStretch(1);
    }

    // The values change in place.
    QStringList unread;
    // Counts on across the groups: after a group of two flags, the next group's first flag is row
    // 2.
    int row = 0;
    for (qsizetype g = 0; g < readable.size(); ++g) {
        const Training::Readable& pair = readable[g];
        groupHeadings_[g]->setText(header(*controller_, pair.behavior));
        // A behavior without published values gives an empty hash here, and its flags read
        // "unknown".
        const QHash<QString, FlagReading> values = engine.flagValues().value(pair.behavior.id);
        for (const FlagSpec& spec : pair.specs) {
            Row& parts = rowParts_[row];
            QLineEdit* field = fields_[row];
            ++row;
            const QString typed = training.asIfText().value(parts.key);
            // Set only when different: setText moves the cursor to the end, which would disturb
            // someone typing in the middle. While they type, the training already holds the same
            // text and the field is left alone.
            if (field->text() != typed)
                field->setText(typed);
            // The reference and kind are outside text (names the user wrote): escaped before styling.
            parts.reference->setText(
                QStringLiteral(
                    "<span style=\"color:%1\">%2</span>&nbsp;&nbsp;<span style=\"color:%3\">(%4)</span>")
                    .arg(Theme::text().name(), training.reference(pair.behavior, spec.name).toHtmlEscaped(),
                        Theme::quiet().name(), spec.kindText().toHtmlEscaped()));
            // A text that cannot be read takes the place of the live value and puts the flag's
            // name on the problem line. With a blank or readable text the live reading stays in
            // view, even though an as-if text is set.
            if (unreadable(typed, spec)) {
                unread.append(spec.name);
                parts.live->setText(L10n::text(QStringLiteral("not understood")));
                tint(parts.live, QPalette::WindowText, Theme::trouble());
            } else {
                const auto reading = values.constFind(spec.name);
                const QString value = reading == values.constEnd() ? L10n::text(QStringLiteral("unknown"))
                                                                   : reading->value.text();
                parts.live->setText(
                    L10n::text(QStringLiteral("live: {value}"), { { QStringLiteral("value"), value } }));
                tint(parts.live, QPalette::WindowText, Theme::quiet());
            }
        }
    }
    // Two unreadable flags a and b give "Not understood: a, b." followed by the advice; with none
    // the label is hidden and takes no room in the column.
    problem_->setVisible(!unread.isEmpty());
    problem_->setText(unread.isEmpty()
            ? QString()
            : L10n::text(
                QStringLiteral("Not understood: {flags}. Change it, or empty it for the live value."),
                { { QStringLiteral("flags"), unread.join(QStringLiteral(", ")) } }));
}

void FlagsView::paintEvent(QPaintEvent*)
{
    // Fills the view's whole area before its children are drawn on top.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
