/*
 * Builds the form pieces through which a behavior is shown and edited: its name, schedule,
 * languages, what to do when its window is not in use, and its area. Text typed by the user goes
 * out at each keystroke, through a Binding or, for the area, into the model's behavior draft. The
 * way back is refresh(), which reads the stored value again and hands it to the controls.
 * BoundField keeps the two directions apart: a field being typed in refuses refreshed text until
 * editingFinished clears its modified flag.
 */
#include "ui/behavior/behavior_forms.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "platform/windows.h"
#include "text/l10n.h"
#include "translation/translation_record.h"
#include "ui/behavior/identification_face.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/field_label.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tovanel {

namespace {

// Blanks and tabs only: a line break inside a translated sentence stays.
QString trimBlanks(const QString& text)
{
    // Text made only of blanks ends with start equal to end, so the result is an empty string,
    // which parts() then drops.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// One half of the not-in-use choice.
class Half : public QAbstractButton {
public:
    // The half holds no choice of its own: NotInUseChoice::refresh() tells it through setChosen()
    // whether it is the chosen one, and a click by itself leaves its look unchanged.
    Half(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setFont(Theme::body());
        setCursor(Qt::PointingHandCursor);
    }
    void setChosen(bool chosen)
    {
        chosen_ = chosen;
        update();
    }
    bool chosen() const { return chosen_; }
    // The 28 leaves 14 pixels on each side of the centred label.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()) + 28, 34 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), chosen_ ? Theme::watching() : Theme::surface());
        // The inset of half a pixel puts the one-pixel pen on whole pixels inside the widget;
        // drawn on rect() itself, the right and bottom edges would be cut off.
        if (!chosen_) {
            painter.setPen(QPen(Theme::line(), 1));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.setPen(chosen_ ? QColor(Qt::white) : Theme::text());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool chosen_ = false;
};

} // namespace

// ---- BoundField -----------------------------------------------------------------------------------

BoundField::BoundField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setFont(Theme::body());
    setTextMargins(8, 0, 8, 0);
    setFixedHeight(34);
    QPalette colours = palette();
    // The line edit's own background has to be see-through, or it would cover the rounded shape
    // that paintEvent() draws beneath the text.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::text());
    setPalette(colours);
}

void BoundField::showValue(const QString& shown)
{
    // Both conditions count. A focused field nobody has typed in still follows the model, and so
    // does a modified one that has lost its focus.
    if (hasFocus() && isModified())
        return;
    // setText() moves the cursor to the end and clears the undo history, so equal text is left as
    // it is. It also resets the modified flag, and it emits textChanged but not textEdited, so
    // showing a value never writes it back.
    if (text() != shown)
        setText(shown);
}

void BoundField::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints, since a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(shape, isEnabled() ? Theme::field() : Theme::field().darker(115));
    }
    QLineEdit::paintEvent(event);
}

// ---- NameField ------------------------------------------------------------------------------------

NameField::NameField(Binding<QString> name, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("NAME")), this));
    field_ = new BoundField(this);
    field_->setFixedWidth(320);
    field_->setToolTip(L10n::text(QStringLiteral("Named after its window. It can be renamed at any time.")));
    // textEdited comes from the user's edits only, so the setText() inside refresh() does not come
    // back here as a new name.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) { name_.set(typed); });
    // Return finishes the editing but leaves the focus in the field. Without clearing the flag, a
    // name changed elsewhere would stay hidden until the focus moved.
    connect(field_, &QLineEdit::editingFinished, this, [this] { field_->setModified(false); });
    column->addWidget(field_);
    refresh();
}

// A field losing its focus as the form goes would otherwise call into the half-destroyed form.
NameField::~NameField()
{
    // The field is a child, deleted by the QWidget destructor after name_ is already gone, so the
    // lambdas that use it must be cut off first.
    field_->disconnect(this);
}

void NameField::refresh()
{
    field_->showValue(name_.get());
}

// ---- ScheduleFields -------------------------------------------------------------------------------

QStringList ScheduleFields::parts(const QString& sentence)
{
    // Splits the sentence at its placeholders, in whatever order a translation puts them. "Every
    // {min} to {max} seconds" has them at 6 and 15 and gives "Every", "{min}", "to", "{max}",
    // "seconds". A sentence with neither comes back as one piece.
    static const QString min = QStringLiteral("{min}");
    static const QString max = QStringLiteral("{max}");
    QStringList pieces;
    qsizetype from = 0;
    while (true) {
        const qsizetype atMin = sentence.indexOf(min, from);
        const qsizetype atMax = sentence.indexOf(max, from);
        qsizetype at = -1;
        // The nearer placeholder is taken first; indexOf() gives -1 for one that does not occur
        // again, so that case has to be ruled out before the positions are compared.
        if (atMin >= 0 && (atMax < 0 || atMin <= atMax))
            at = atMin;
        else if (atMax >= 0)
            at = atMax;
        if (at < 0)
            break;
        pieces.append(sentence.mid(from, at - from));
        // Both placeholders are 5 characters long, so one length serves for cutting and for moving
        // on.
        pieces.append(sentence.mid(at, 5));
        from = at + 5;
    }
    pieces.append(sentence.mid(from));
    QStringList kept;
    for (const QString& piece : pieces) {
        // The row's own spacing separates the pieces, so their outer blanks go. A sentence that
        // starts or ends with a placeholder leaves an empty piece there, which would otherwise
        // become an empty label.
        const QString mapped = piece.startsWith(u'{') ? piece : trimBlanks(piece);
        if (!mapped.isEmpty())
            kept.append(mapped);
    }
    return kept;
}

QString ScheduleFields::shown(double seconds)
{
    QLocale locale;
    // Without this, 1500 would be shown with a group separator in many locales.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(seconds, 'f', 2);
    const QString point = locale.decimalPoint();
    // Zeros are cut only after a decimal point, and the point itself stops the loop, so whole
    // numbers keep theirs: 100 goes from "100.00" to "100." to "100". Likewise 2.5 becomes "2.5",
    // and 0.25 stays whole.
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

ScheduleFields::ScheduleFields(Binding<double> min, Binding<double> max, QWidget* parent)
    : QWidget(parent)
    , min_(std::move(min))
    , max_(std::move(max))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("SCHEDULE")), this));
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    holder->setToolTip(
        L10n::text(QStringLiteral("A snapshot every first number, and a change reaches the model "
                                  "within the second. One that has not changed is never sent.")));
    // The fields are made in the order of the translated sentence, so a language that names the
    // maximum first also gets its field first.
    for (const QString& piece : parts(L10n::text(QStringLiteral("Every {min} to {max} seconds")))) {
        if (piece == QStringLiteral("{min}") || piece == QStringLiteral("{max}")) {
            const bool isMin = piece == QStringLiteral("{min}");
            auto* field = new BoundField(holder);
            field->setFixedWidth(64);
            // Only what the user typed is written back: the field's rounding of a stored value
            // for showing never reaches the model.
            connect(field, &QLineEdit::textEdited, this,
                [this, isMin](const QString& typed) { take(isMin, typed); });
            // The flag is cleared before refresh(), which would otherwise skip this field while it
            // still has the focus. This is where a corrected value appears: "0.1" stays as typed
            // during the edit and turns into the stored 0.25 at its end.
            connect(field, &QLineEdit::editingFinished, this, [this, field] {
                field->setModified(false);
                refresh();
            });
            row->addWidget(field);
            // The placeholder is kept beside its field because position alone does not tell which
            // bound the field shows; refresh() chooses by it.
            fields_.append({ piece, field });
        } else {
            row->addWidget(themedText(piece, Theme::body(), Theme::text(), holder));
        }
    }
    row->addStretch(1);
    column->addWidget(holder);
    refresh();
}

ScheduleFields::~ScheduleFields()
{
    // Fields are deleted after min_ and max_, and a last editingFinished on losing the focus would
    // reach refresh() without them.
    for (const auto& [piece, field] : fields_)
        field->disconnect(this);
}

void ScheduleFields::take(bool isMin, const QString& typed)
{
    // The text is read by the user's locale, as shown() writes it. An empty or unreadable entry
    // leaves the stored value alone, and so do "inf" and "nan", which can parse as numbers.
    bool ok = false;
    const double value = QLocale().toDouble(typed.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return;
    // A quarter of a second is the shortest interval this form stores; zero and negative entries
    // end up there too.
    const double kept = std::max(value, 0.25);
    if (isMin)
        min_.set(kept);
    else
        max_.set(kept);
    // Keeps min no greater than max by moving only max. With 5 to 8 stored, typing 10 as min gives
    // 10 to 10. Typing "12" as max with a min of 5 first stores 5 for the "1", then 12.
    if (min_.get() > max_.get())
        max_.set(min_.get());
    // Shows a max that was just raised in the other field; the one being typed in keeps its text.
    refresh();
}

void ScheduleFields::refresh()
{
    // The cast holds because the constructor puts only BoundField objects in the list.
    for (const auto& [piece, field] : fields_)
        static_cast<BoundField*>(field)->showValue(
            shown(piece == QStringLiteral("{min}") ? min_.get() : max_.get()));
}

// ---- LanguagesSummary -----------------------------------------------------------------------------

QString LanguagesSummary::listed(const QStringList& languages)
{
    // Each entry is the language's name followed by its code in brackets.
    QStringList entries;
    for (const QString& language : languages)
        entries.append(language + QStringLiteral(" (") + LanguageCode::of(language) + QStringLiteral(")"));
    return entries.join(QStringLiteral(" · "));
}

LanguagesSummary::LanguagesSummary(AppController* controller, const QStringList& languages, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("LANGUAGES")), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->addWidget(
        themedText(L10n::text(QStringLiteral("Everything is translated into {language}, your main language."),
                       { { QStringLiteral("language"),
                           L10n::languageName(controller->model().settings().mainLanguage) } }),
            Theme::body(), Theme::text(), this));
    auto* change = plainTextButton(L10n::text(QStringLiteral("Change")), this);
    // The controller is captured as a plain pointer, so it has to outlive this widget.
    connect(change, &QPushButton::clicked, this, [controller] { controller->openSettingsFromHere(); });
    row->addWidget(change);
    row->addStretch(1);
    column->addLayout(row);
    // With no languages the explaining sentence takes the place of the list, already styled by
    // themedText(). The PlainLabel gets its font and colour just below.
    QLabel* seen = languages.isEmpty()
        ? themedText(L10n::text(QStringLiteral(
                         "No other language seen yet. Each one is added here as it first appears, "
                         "and is what a reply can be written in.")),
            Theme::body(), Theme::quiet(), this)
        : new PlainLabel(listed(languages), this);
    if (!languages.isEmpty()) {
        seen->setFont(Theme::body());
        tint(seen, QPalette::WindowText, Theme::text());
    }
    seen->setWordWrap(true);
    column->addWidget(seen);
}

// ---- NotInUseChoice and ActSummary ----------------------------------------------------------------

NotInUseChoice::NotInUseChoice(Binding<NotInUse> choice, QWidget* parent)
    : QWidget(parent)
    , choice_(std::move(choice))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("WHEN ITS WINDOW IS NOT IN USE")), this));
    row_ = new QWidget(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    forward_ = new Half(L10n::text(QStringLiteral("Bring it forward")), row_);
    wait_ = new Half(L10n::text(QStringLiteral("Wait for it")), row_);
    // The click only sets the binding. Which half is painted as chosen changes when refresh()
    // reads the value back.
    connect(forward_, &QAbstractButton::clicked, this, [this] { choice_.set(NotInUse::bringForward); });
    connect(wait_, &QAbstractButton::clicked, this, [this] { choice_.set(NotInUse::waitForIt); });
    row->addWidget(forward_);
    row->addWidget(wait_);
    row->addStretch(1);
    column->addWidget(row_);
    refresh();
}

QAbstractButton* NotInUseChoice::option(NotInUse value) const
{
    // Any value other than bringForward gives the waiting half.
    return value == NotInUse::bringForward ? forward_ : wait_;
}

void NotInUseChoice::refresh()
{
    const NotInUse now = choice_.get();
    // Both buttons were created as Half in the constructor, which is what the casts rely on.
    static_cast<Half*>(forward_)->setChosen(now == NotInUse::bringForward);
    static_cast<Half*>(wait_)->setChosen(now == NotInUse::waitForIt);
    // The tooltip sits on the row and describes the present choice, so it has to change along with
    // it.
    row_->setToolTip(now == NotInUse::bringForward
            ? L10n::text(QStringLiteral("Brought in front for the moment it acts, then put back."))
            : L10n::text(QStringLiteral(
                "It acts once its window is the one in use again, on whatever is there then.")));
}

ActSummary::ActSummary(QWidget* parent)
    : QWidget(parent)
{
    // A wrapping label would otherwise settle on a narrow column; the note fills its 440.
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("ACT")), this));
    column->addWidget(themedText(L10n::text(QStringLiteral("It starts with Act off.")),
        Theme::font(15, QFont::Normal), Theme::text(), this));
    QLabel* note = themedText(
        L10n::text(QStringLiteral("It watches and shows what it would do until you switch Act on. "
                                  "Ctrl+Alt+Backspace switches Act off for every behavior.")),
        Theme::small(), Theme::quiet(), this);
    note->setWordWrap(true);
    column->addWidget(note);
}

// ---- AreaFields -----------------------------------------------------------------------------------

std::optional<WindowInfo> AreaFields::live(const Area& area, const Windows* windows)
{
    // Gives the window only while it can be measured: the area must name one, it must resolve, and
    // it must be on screen. It is looked up at each call, so the frame is the current one. Callers
    // take an empty result as nothing to measure from.
    if (!area.window || !windows)
        return std::nullopt;
    std::optional<WindowInfo> found = windows->resolve(*area.window);
    if (!found || !found->isOnScreen)
        return std::nullopt;
    return found;
}

QRectF AreaFields::shown(const Area& area, const std::optional<WindowInfo>& window)
{
    // For a window area the result is relative to the window's top left corner, placed for its
    // present size. Without a live window the stored bounds stand in.
    if (area.basis == Area::Basis::window && window)
        return area.anchoredRect(window->frame.size());
    return area.bounds();
}

std::optional<Area> AreaFields::edited(
    const Area& area, const std::optional<WindowInfo>& window, int index, int value)
{
    // Normalising here, at each keystroke, would move the origin while "-50" is being typed: "-5"
    // would flip the rectangle and "-50" would then reach left from the flipped origin.
    QRectF r = shown(area, window);
    // The rectangle being shown has a positive size, so the sign of the stored one is put back
    // before the edit. If 50 to 100 is shown for a stored x of 100 and width of -50, this gives x
    // 100 and width -50 again, and the typed number applies to that origin.
    if (area.rect.width() < 0)
        r = QRectF(r.right(), r.top(), -r.width(), r.height());
    if (area.rect.height() < 0)
        r = QRectF(r.left(), r.bottom(), r.width(), -r.height());
    // The index follows the order of the fields: x, y, width, height. Moving keeps the size, and
    // setting a size keeps the origin.
    switch (index) {
    case 0:
        r.moveLeft(value);
        break;
    case 1:
        r.moveTop(value);
        break;
    case 2:
        r.setWidth(value);
        break;
    default:
        r.setHeight(value);
        break;
    }
    // A side shorter than one unit, in either direction, is refused, so a typed 0 leaves the draft
    // as it was.
    if (std::abs(r.width()) < 1 || std::abs(r.height()) < 1)
        return std::nullopt;
    Area changed = area;
    // Stored as typed: a negative size reaches the other way from the typed origin, and every use
    // of the area measures it through bounds().
    changed.rect = r;
    // The new numbers were measured at the window's present size, so that size is stored with
    // them. The anchor becomes the corner nearest the middle of the area: in an 800 by 600 window
    // a middle at (600, 100) gives topRight. A middle exactly halfway counts as left or top.
    if (area.basis == Area::Basis::window && window) {
        const QSizeF size = window->frame.size();
        changed.windowSize = size;
        const QPointF mid = changed.rect.center();
        const bool right = 0.5 * size.width() < mid.x();
        const bool bottom = 0.5 * size.height() < mid.y();
        changed.anchor = bottom ? (right ? Corner::bottomRight : Corner::bottomLeft)
                                : (right ? Corner::topRight : Corner::topLeft);
    }
    return changed;
}

std::optional<Area> AreaFields::switched(
    const Area& area, const std::optional<WindowInfo>& window, Area::Basis to)
{
    // Converting needs the window's frame, in both directions, so without a live window there is
    // no result.
    if (to == area.basis || !window || !area.window)
        return std::nullopt;
    // Both directions go through screen coordinates; a window area gets there by adding the
    // window's top left corner.
    const QRectF global = area.basis == Area::Basis::window
        ? shown(area, window).translated(window->frame.topLeft())
        : area.bounds();
    if (to == Area::Basis::screen) {
        Area made = area;
        made.basis = Area::Basis::screen;
        // Rounded outwards so that the whole area stays covered: 10.4 to 50.2 becomes 10 to 51, a
        // width of 41.
        const double left = std::floor(global.left());
        const double top = std::floor(global.top());
        made.rect = QRectF(left, top, std::ceil(global.right()) - left, std::ceil(global.bottom()) - top);
        // Size and anchor mean something only within a window, so they are reset. The window
        // itself stays in the copy, and with it the way back to a window area.
        made.windowSize = QSizeF(0, 0);
        made.anchor = Corner::topLeft;
        return made;
    }
    return Area::inWindow(*area.window, window->frame, global);
}

AreaFields::AreaFields(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("AREA")), this));

    auto* basisRow = new QHBoxLayout;
    basisRow->setSpacing(10);
    basisRow->addWidget(
        themedText(L10n::text(QStringLiteral("Relative to")), Theme::body(), Theme::text(), this));
    basis_ = new QComboBox(this);
    basis_->setFixedWidth(240);
    // The text is left empty for refresh() to fill with the window's name. Row 0 must stay the
    // window and row 1 the screen, as refresh() addresses them by number.
    basis_->addItem(QString(), int(Area::Basis::window));
    basis_->addItem(L10n::text(QStringLiteral("The screen")), int(Area::Basis::screen));
    // activated is emitted for the user's choice only, so setCurrentIndex() in refresh() does not
    // start another switch.
    connect(basis_, &QComboBox::activated, this, [this](int index) {
        const std::optional<BehaviorDraft> draft = controller_->model().behaviorDraft();
        if (!draft)
            return;
        const auto to = Area::Basis(basis_->itemData(index).toInt());
        const std::optional<Area> made = switched(draft->area, live(draft->area, controller_->windows), to);
        // The draft is read again just before writing, so that only the area is replaced in the
        // one that is current by then.
        std::optional<BehaviorDraft> now = controller_->model().behaviorDraft();
        if (made && now) {
            now->area = *made;
            controller_->model().setBehaviorDraft(now);
        }
        // Also needed when nothing was switched: it puts the box back on the basis the draft still
        // has.
        refresh();
    });
    basisRow->addWidget(basis_);
    basisRow->addStretch(1);
    column->addLayout(basisRow);

    numberRow_ = new QWidget(this);
    auto* numbers = new QHBoxLayout(numberRow_);
    numbers->setContentsMargins(0, 0, 0, 0);
    numbers->setSpacing(8);
    const QStringList labels { L10n::text(QStringLiteral("X")), L10n::text(QStringLiteral("Y")),
        L10n::text(QStringLiteral("Width")), L10n::text(QStringLiteral("Height")) };
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(themedText(labels[i], Theme::small(), Theme::quiet(), numberRow_));
        auto* field = new BoundField(numberRow_);
        field->setFixedSize(70, 30);
        // An empty text or a lone minus is only intermediate to the validator, and QLineEdit holds
        // back editingFinished for such text.
        field->setValidator(new QIntValidator(field));
        // Left empty or holding a lone sign, a field shows the area's number again.
        finishEditingOnLeave(field);
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& typed) {
            bool ok = false;
            // A half-typed number such as "-" does not parse and leaves the draft untouched until
            // a digit follows.
            const int value = QLocale().toInt(typed.trimmed(), &ok);
            if (!ok)
                return;
            std::optional<BehaviorDraft> draft = controller_->model().behaviorDraft();
            if (!draft)
                return;
            const std::optional<Area> made
                = edited(draft->area, live(draft->area, controller_->windows), i, value);
            if (!made)
                return;
            draft->area = *made;
            controller_->model().setBehaviorDraft(draft);
        });
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // Cleared first, so that refresh() may replace the text even when Return left the
            // focus here.
            field->setModified(false);
            std::optional<BehaviorDraft> draft = controller_->model().behaviorDraft();
            // Left with a positive size, covering the same rectangle.
            if (draft && draft->area.rect != draft->area.rect.normalized()) {
                // Typing -50 as the width of an area at x 100 ends here as x 50 and width 50.
                draft->area.rect = draft->area.rect.normalized();
                controller_->model().setBehaviorDraft(draft);
            }
            refresh();
        });
        cell->addWidget(field);
        numbers->addLayout(cell);
        numbers_.append(field);
    }
    numbers->addStretch(1);
    column->addWidget(numberRow_);

    note_ = themedText(
        L10n::text(QStringLiteral("Its window is not open, so there is nothing to measure from.")),
        Theme::small(), Theme::quiet(), this);
    column->addWidget(note_);

    buttons_ = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    const std::optional<BehaviorDraft> draft = controller_->model().behaviorDraft();
    if (draft) {
        // The switch works on the stored behavior, so a draft whose id is not in the model gets
        // only the button for drawing again.
        if (const std::optional<Behavior> stored = controller_->model().behavior(draft->id)) {
            outline_ = new ShowAreaSwitch(
                stored->showArea, [controller, id = stored->id](bool on) { controller->setShowArea(id, on); },
                buttons_);
            buttonRow->addWidget(outline_);
        }
    }
    auto* again = OutlineButtonStyle::apply(
        new QPushButton(L10n::text(QStringLiteral("Draw the area again")), buttons_));
    connect(again, &QPushButton::clicked, this, [controller] { controller->drawAgain(); });
    buttonRow->addWidget(again);
    buttonRow->addStretch(1);
    column->addWidget(buttons_);
    refresh();
}

AreaFields::~AreaFields()
{
    // A field that loses its focus during destruction would otherwise run refresh() on a form
    // already partly gone.
    for (QLineEdit* field : numbers_)
        field->disconnect(this);
}

void AreaFields::refresh()
{
    const std::optional<BehaviorDraft> draft = controller_->model().behaviorDraft();
    if (!draft)
        return;
    const Area& area = draft->area;
    const std::optional<WindowInfo> window = live(area, controller_->windows);
    QString windowName = L10n::text(QStringLiteral("Its window"));
    // A window without a title goes by its application's name, and an area without a window by the
    // general wording set above.
    if (area.window)
        windowName = area.window->title.isEmpty() ? area.window->appName : area.window->title;
    basis_->setItemText(0, windowName);
    basis_->setCurrentIndex(area.basis == Area::Basis::window ? 0 : 1);
    basis_->setEnabled(bool(window));
    // Only a window area depends on the live window. The numbers of a screen area stay editable
    // while its window is closed, though its basis cannot be changed then.
    const bool unmeasurable = area.basis == Area::Basis::window && !window;
    numberRow_->setEnabled(!unmeasurable);
    note_->setVisible(unmeasurable);
    const QRectF r = shown(area, window);
    const double values[] = { r.x(), r.y(), r.width(), r.height() };
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fractions are cut towards zero for showing, so 12.9 reads 12 and -3.7 reads -3. The draft
    // keeps them, since only typed text is written back.
    for (int i = 0; i < 4; ++i)
        static_cast<BoundField*>(numbers_[i])->showValue(locale.toString(qint64(std::trunc(values[i]))));
    // outline_ is null when no switch was made, and the cast then gives null and skips this step.
    if (auto* outline = qobject_cast<ShowAreaSwitch*>(outline_)) {
        if (const std::optional<Behavior> stored = controller_->model().behavior(draft->id);
            stored && stored->showArea != outline->on()) {
            // The switch shows the stored behavior, which it changes at once.
            auto* made = new ShowAreaSwitch(
                stored->showArea,
                [controller = controller_, id = stored->id](bool on) { controller->setShowArea(id, on); },
                buttons_);
            static_cast<QHBoxLayout*>(buttons_->layout())->replaceWidget(outline, made);
            // Once out of the layout the old switch is still a child of buttons_, so it is hidden
            // at once. Deletion waits for the event loop, in case refresh() was reached from that
            // switch's own signal.
            outline->hide();
            outline->deleteLater();
            outline_ = made;
        }
    }
}

} // namespace tovanel
