/*
 * Edits one draft through a small form. Typing goes straight from the fields into draft_, while
 * showDraft(), showChoice() and showProblem() carry it the other way, into the controls. start()
 * swaps in a new draft, choose() settles the interface, and save() hands the fields to the
 * callback and keeps whatever problem comes back. The band never hides itself: cancelling and a
 * save without a problem only emit done(), and the listener does the rest.
 */
#include "ui/settings/provider_band.h"

#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/field_label.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/settings/compute_actions.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// Two halves side by side make 230, the width given to the box that holds them.
constexpr int choiceWidth = 115;
constexpr int choiceHeight = 30;

QLineEdit* input(bool secure, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    field->setPlaceholderText(QString());
    field->setFont(Theme::body());
    field->setFixedHeight(30);
    field->setFrame(false);
    // The colours are written into the style sheet by name when the field is made. The disabled
    // colour matters for the local provider, whose address field is switched off.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 3px;"
                       " padding: 0 8px; } QLineEdit:disabled { color: %3; }")
            .arg(Theme::field().name(), Theme::text().name(), Theme::dim().name()));
    return field;
}

// A labelled box of the fields row: the label above, the content at exactly `width`.
QWidget* box(FieldLabel* label, QWidget* content, int width, QWidget* parent)
{
    auto* made = new QWidget(parent);
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Both widgets move under the new one, which owns them from here on; the labels are made
    // without a parent and rely on this.
    label->setParent(made);
    content->setParent(made);
    content->setFixedWidth(width);
    column->addWidget(label);
    column->addWidget(content);
    return made;
}

} // namespace

// One half of the interface choice: plain, with no button chrome; the chosen one in the accent.
// The two halves share one rounded outline, so each rounds only its outer corners.
class ProviderBand::Choice : public QAbstractButton {
public:
    Choice(const QString& text, bool first, QWidget* parent)
        : QAbstractButton(parent)
        , first_(first)
    {
        setText(text);
        setFont(Theme::small());
        setFixedSize(choiceWidth, choiceHeight);
        setFocusPolicy(Qt::NoFocus);
    }

    void setChosen(bool chosen)
    {
        chosen_ = chosen;
        update();
    }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pair;
        // The outline is 230 wide for either half. The second one starts it at -115, so the
        // rounded left end falls outside the widget and its inner edge stays square.
        pair.addRoundedRect(QRectF(first_ ? 0 : -choiceWidth, 0, 2 * choiceWidth, choiceHeight), 3, 3);
        // The clip has to be set before the fill, or the plain rectangle would cover the rounded
        // corners.
        painter.setClipPath(pair);
        painter.fillRect(rect(), chosen_ ? Theme::watching() : Theme::surface());
        painter.setPen(chosen_ ? QColor(Qt::white) : Theme::text());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool first_;
    bool chosen_ = false;
};

ProviderBand::ProviderBand(const ComputeActions* actions, QWidget* parent)
    : QWidget(parent)
    , actions_(actions)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    // With no offset the shadow spreads evenly on all sides; its opacity is 0.33 * 255, rounded to
    // 84. The widget takes ownership of the effect.
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, qRound(0.33 * 255)));
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Theme::font(13, QFont::DemiBold));
    tint(title_, QPalette::WindowText, Theme::text());
    column->addWidget(title_);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    name_ = input(false, this);
    address_ = input(false, this);
    address_->setToolTip(
        L10n::text(QStringLiteral("Any address that answers the API. With no path it means /v1.")));
    key_ = input(true, this);
    key_->setToolTip(
        L10n::text(QStringLiteral("Kept encrypted on this machine and sent only to this provider.")));

    auto* choice = new QWidget(this);
    auto* pair = new QHBoxLayout(choice);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    openai_ = new Choice(L10n::text(QStringLiteral("OpenAI-style")), true, choice);
    anthropic_ = new Choice(L10n::text(QStringLiteral("Anthropic")), false, choice);
    pair->addWidget(openai_);
    pair->addWidget(anthropic_);
    choice->setFixedHeight(choiceHeight);
    // Kept as a member, unlike the other labels, because showChoice() rewrites its text.
    speaks_ = new FieldLabel;

    fields->addWidget(
        box(new FieldLabel(L10n::text(QStringLiteral("NAME"))), name_, 200, this), 0, Qt::AlignBottom);
    fields->addWidget(
        box(new FieldLabel(L10n::text(QStringLiteral("ADDRESS"))), address_, 300, this), 0, Qt::AlignBottom);
    fields->addWidget(
        box(new FieldLabel(L10n::text(QStringLiteral("KEY"))), key_, 200, this), 0, Qt::AlignBottom);
    fields->addWidget(box(speaks_, choice, 230, this), 0, Qt::AlignBottom);
    fields->addStretch(1);
    column->addLayout(fields);

    auto* commands = new QHBoxLayout;
    problemLabel_ = new PlainLabel(this);
    problemLabel_->setFont(Theme::small());
    tint(problemLabel_, QPalette::WindowText, Theme::trouble());
    commands->addWidget(problemLabel_);
    commands->addStretch(1);
    cancel_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Cancel")), this));
    save_ = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Save")), this));
    commands->addWidget(cancel_);
    commands->addWidget(save_);
    column->addLayout(commands);

    // textEdited fires for the user's typing but not for setText(), so filling the fields in
    // showDraft() neither writes back into the draft nor sets off a guess.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.name = text; });
    connect(key_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.key = text; });
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.address = text;
        // Only the user's edits guess, and only until the interface is chosen.
        if (!draft_.apiChosen) {
            // apiChosen stays false here, so the next keystroke guesses afresh from the longer or
            // shorter address.
            draft_.api = ProviderAPI::guess(text);
            showChoice();
        }
    });
    connect(openai_, &QAbstractButton::clicked, this, [this] { choose(ProviderAPI::openai); });
    connect(anthropic_, &QAbstractButton::clicked, this, [this] { choose(ProviderAPI::anthropic); });
    connect(cancel_, &QPushButton::clicked, this, &ProviderBand::cancel);
    connect(save_, &QPushButton::clicked, this, &ProviderBand::save);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape counts only while the focus is in the band or one of its children, so it does not
    // react to the key elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ProviderBand::cancel);

    // Comes last because it writes to nearly every control made above, including the problem
    // label.
    showDraft();
}

void ProviderBand::start(const ProviderDraft& draft)
{
    // Compares identity, not content: handing in the same draft again must not wipe what was typed
    // since. A draft without an id would match the band's initial null id and be ignored too,
    // which is why adding() and editing() both create one.
    if (draft.id == draft_.id)
        return;
    draft_ = draft;
    // Reset before showDraft(), which also shows the problem.
    problem_.reset();
    showDraft();
}

// A returned text means the save was refused: it becomes the problem, the band stays open and the
// typed draft is kept. The provider id goes along and is empty when adding.
void ProviderBand::save()
{
    if (actions_->saveProvider)
        problem_
            = actions_->saveProvider(draft_.providerID, draft_.name, draft_.address, draft_.key, draft_.api);
    else
        problem_.reset();
    // Runs on success as well, so a message from an earlier attempt is cleared.
    showProblem();
    if (!problem_)
        emit done();
}

void ProviderBand::cancel()
{
    emit done();
}

// Clicking the half that was already guessed counts as a choice too. From then on address edits
// leave the interface alone, until start() brings another draft.
void ProviderBand::choose(ProviderAPI api)
{
    draft_.api = api;
    draft_.apiChosen = true;
    showChoice();
}

// Brings every control in line with draft_. For the local provider the address and both interface
// halves are disabled, while the name and key stay editable.
void ProviderBand::showDraft()
{
    title_->setText(draft_.providerID ? L10n::text(QStringLiteral("Edit provider"))
                                      : L10n::text(QStringLiteral("Add provider")));
    name_->setText(draft_.name);
    address_->setText(draft_.address);
    key_->setText(draft_.key);
    address_->setEnabled(!draft_.isLocal());
    openai_->setEnabled(!draft_.isLocal());
    anthropic_->setEnabled(!draft_.isLocal());
    showChoice();
    showProblem();
}

void ProviderBand::showChoice()
{
    openai_->setChosen(draft_.api == ProviderAPI::openai);
    anthropic_->setChosen(draft_.api == ProviderAPI::anthropic);
    // The local case is tested first: editing() marks its draft as chosen, so the next branch
    // would otherwise hide that the interface is fixed.
    if (draft_.isLocal())
        speaks_->setText(L10n::text(QStringLiteral("SPEAKS · FIXED")));
    else if (draft_.apiChosen)
        speaks_->setText(L10n::text(QStringLiteral("SPEAKS")));
    else
        speaks_->setText(L10n::text(QStringLiteral("SPEAKS · GUESSED")));
}

void ProviderBand::showProblem()
{
    // No problem gives an empty text; the label itself stays in its place.
    problemLabel_->setText(problem_.value_or(QString()));
}

QString ProviderBand::titleText() const
{
    return title_->text();
}

QString ProviderBand::speaksText() const
{
    return speaks_->text();
}

QAbstractButton* ProviderBand::apiButton(ProviderAPI api) const
{
    return api == ProviderAPI::anthropic ? static_cast<QAbstractButton*>(anthropic_) : openai_;
}

QString ProviderBand::problemText() const
{
    return problemLabel_->text();
}

void ProviderBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The 1-pixel border is centred on the path, so half a pixel of inset keeps it inside: at
    // width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(shape, Theme::surface());
    painter.setPen(QPen(Theme::watching(), 1));
    painter.drawPath(shape);
}

} // namespace tovanel
